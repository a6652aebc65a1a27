#include "cli/apply_deadline.h"

#include "channel/sequence_bound.h"
#include "cli/interrupts.h"

ApplyDeadline::~ApplyDeadline() {
    SetApplyDeadline(0);
}

void ApplyDeadline::Begin() {
    m_begun = true;
    SetApplyDeadline(MonotonicMs() + SequenceCeilingMs(m_config));
}

void ApplyDeadline::Exchanging(std::string_view command) {
    if (!m_begun)
        return;
    // The wait's ceiling counts from its first send, which follows at once.
    if (const long long ceiling = SequenceCeilingFromMs(m_config, command))
        SetApplyDeadline(MonotonicMs() + ceiling);
}
