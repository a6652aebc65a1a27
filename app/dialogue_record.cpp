#include "app/dialogue_record.h"

#include <array>

#include "base/string_table.h"
#include "pages/show_message.h"
#include "pages/system_box.h"

namespace {

// The messages that tell of a failed dialogue with the IAD. A page's input messages are
// captioned "ERROR" too, but the transcript has nothing to say about them.
bool TellsOfAFailedDialogue(const QString& text) {
    constexpr std::array kFailures{string_id::kChannelFailed, string_id::kIadBusy,
                                   string_id::kNoIad, string_id::kLoginRefused};
    for (int id : kFailures) {
        if (text == LoadResString(id))
            return true;
    }
    return false;
}

}  // namespace

WizardDialogueRecord::WizardDialogueRecord(std::FILE* notes)
    : m_notes(notes),
      m_transcript([this](const std::string& line) { m_file.WriteLine(line); }),
      m_registration(m_transcript) {
    // A failure box is one of the channel's failure messages, or a system box captioned
    // "Error" (the channel's system error box, the link monitor's fatal one).
    SetMessageShownHook([this](const ShownMessage& m) {
        if (TellsOfAFailedDialogue(m.text))
            OnFailureShown();
    });
    SetSystemMessageShownHook([this](const SystemMessage& m) {
        if (m.caption == QStringLiteral("Error"))
            OnFailureShown();
    });
}

WizardDialogueRecord::~WizardDialogueRecord() {
    SetMessageShownHook({});
    SetSystemMessageShownHook({});
}

void WizardDialogueRecord::OnFailureShown() {
    m_transcript.Flush();
    if (Path().empty())
        return;  // the channel was never used: the record has nothing to tell
    std::fprintf(m_notes, "tarnvex-mini: the dialogue with the IAD is recorded in %s\n",
                 Path().c_str());
    std::fflush(m_notes);
}
