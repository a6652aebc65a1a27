#include "cli/interrupts.h"

#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/cli_status.h"
#include "cli/duration_words.h"
#include "cli/journal_stream.h"

namespace {

constexpr int kRepeatWindowSeconds = 5;

// The device run's state, read by its handlers.
std::atomic<int> g_applying{0};
std::atomic<int> g_held{0};
std::atomic<long long> g_heldAt{0};
std::atomic<long long> g_applyDeadline{0};
static_assert(std::atomic<long long>::is_always_lock_free, "read in a signal handler");
bool g_inBatch = false;
bool g_deviceQuiet = false;
void (*g_lastWord)() = nullptr;

// The batch's state.
std::atomic<int> g_stopAsked{0};
std::atomic<int> g_stopNow{0};
std::atomic<pid_t> g_devices[kDeviceSlots];
std::atomic<long long> g_firstStopAt{0};
bool g_batchQuiet = false;
int g_wakeFd = -1;

// One line in one write(2), its journal priority first: the processes of a batch share the
// stream. The prefix is a literal chosen at the start (StderrPrefix), as a handler needs.
void Say(JournalPriority priority, const char* text) {
    char line[512];
    size_t length = 0;
    for (const char* part : {StderrPrefix(priority), text}) {
        for (; *part && length < sizeof line; ++part)
            line[length++] = *part;
    }
    if (write(STDERR_FILENO, line, length) < 0) {
        // Nobody to tell: the terminal may be the one that went away.
    }
}

long long MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

[[noreturn]] void EndDeviceNow(int signal, bool applying) {
    if (!g_deviceQuiet) {
        if (applying)
            Say(JournalPriority::Warning,
                "tarnvex-mini-cli: stopped at once: the device may be half-configured\n");
        else
            Say(JournalPriority::Notice,
                "tarnvex-mini-cli: stopped before the configuration was sent\n");
    }
    if (g_inBatch) {
        if (g_lastWord)
            g_lastWord();
        _exit(cli_status::kStopped);
    }
    // As if the signal had not been caught: the caller sees how the program ended.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// "interrupted during the configuration: ... (at most 12 min 30 s more); ...", made here
// from the deadline the sequence keeps: no allocation, no stdio.
void SayHeld() {
    char line[200] = "tarnvex-mini-cli: interrupted during the configuration: it is finished first";
    size_t length = strlen(line);
    const auto add = [&](const char* text) {
        for (; *text && length + 1 < sizeof line; ++text)
            line[length++] = *text;
    };
    if (const long long deadline = g_applyDeadline.load(); deadline > 0) {
        char words[48];
        WriteDurationWords((deadline - MonotonicMs() + 999) / 1000, words, sizeof words);
        add(" (at most ");
        add(words);
        add(" more)");
    }
    add("; interrupt again to stop at once\n");
    line[length] = '\0';
    Say(JournalPriority::Notice, line);
}

void OnDeviceSignal(int signal) {
    if (signal == SIGUSR1 || !g_applying.load())
        EndDeviceNow(signal, g_applying.load() != 0);
    if (g_held.exchange(1) == 0) {
        const int saved = errno;
        g_heldAt = MonotonicMs();  // after g_held: a reader that sees 0 here waits a moment
        if (!g_deviceQuiet)
            SayHeld();
        errno = saved;
        return;
    }
    EndDeviceNow(signal, true);
}

void Wake() {
    const char byte = 's';
    if (g_wakeFd >= 0 && write(g_wakeFd, &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
}

void OnBatchSignal(int) {
    const int saved = errno;
    const long long now = MonotonicSeconds();
    if (g_stopAsked.exchange(1) == 0 || now - g_firstStopAt.load() > kRepeatWindowSeconds) {
        g_firstStopAt = now;
        if (!g_batchQuiet && g_devices[0].load() > 0)
            Say(JournalPriority::Notice,
                "tarnvex-mini-cli: stopping after the current device; interrupt again within "
                "5 s to stop now (the device may then be half-configured)\n");
        Wake();
        errno = saved;
        return;
    }
    g_stopNow = 1;
    for (auto& slot : g_devices) {
        const pid_t device = slot.load();
        if (device <= 0)
            continue;
        if (!g_batchQuiet)
            Say(JournalPriority::Warning,
                "tarnvex-mini-cli: stopping now: the current device may be half-configured\n");
        kill(device, SIGUSR1);
    }
    Wake();
    errno = saved;
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait ends at once and looks at the flags
    sigaction(signal, &action, nullptr);
}

}  // namespace

void GuardDeviceRun(bool inBatch, bool quiet) {
    g_inBatch = inBatch;
    g_deviceQuiet = quiet;
    g_applying = 0;
    g_held = 0;
    g_heldAt = 0;
    g_applyDeadline = 0;
    if (inBatch) {
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        Catch(SIGUSR1, OnDeviceSignal);
    } else {
        Catch(SIGINT, OnDeviceSignal);
        Catch(SIGHUP, OnDeviceSignal);
    }
    Catch(SIGTERM, OnDeviceSignal);
}

void SetApplying(bool applying) {
    g_applying = applying ? 1 : 0;
}

bool InterruptHeld() {
    return g_held.load() != 0;
}

long long InterruptHeldAtMs() {
    return g_heldAt.load();
}

void SetApplyDeadline(long long monotonicMs) {
    g_applyDeadline = monotonicMs;
}

long long ApplyDeadlineMs() {
    return g_applyDeadline.load();
}

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SetStopAtOnce(void (*lastWord)()) {
    g_lastWord = lastWord;
}

void GuardBatch(bool quiet, int wakeFd) {
    g_batchQuiet = quiet;
    g_wakeFd = wakeFd;
    Catch(SIGINT, OnBatchSignal);
    Catch(SIGTERM, OnBatchSignal);
    Catch(SIGHUP, OnBatchSignal);
}

bool StopAsked() {
    return g_stopAsked.load() != 0;
}

bool StopNow() {
    return g_stopNow.load() != 0;
}

void SetDeviceProcess(pid_t pid, int slot) {
    if (slot >= 0 && slot < kDeviceSlots)
        g_devices[slot] = pid;
}

void ResetBatchStop() {
    g_stopAsked = 0;
    g_stopNow = 0;
    g_firstStopAt = 0;
}
