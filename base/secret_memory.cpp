#include "base/secret_memory.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

void KeepSecretsOutOfCoreDumps() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Also for a core handler that ignores the dumpable flag's meaning (a pipe in
    // core_pattern with suid_dumpable 2); the hard limit stays as it was.
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
}

void WipeSecret(std::string& text) {
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

void WipeSecret(QString& text) {
    // Only an unshared buffer is ours to overwrite; writing to a shared one would detach
    // and wipe a fresh copy instead.
    if (!text.isEmpty() && !text.isDetached()) {
        text.clear();
        return;
    }
    if (!text.isEmpty())
        explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}
