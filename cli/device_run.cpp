/*
 * Configures one device from end to end and turns what happened into progress lines and a
 * DeviceOutcome. ConfigureDevice drives the run: it opens the channel, trying a refused connection
 * again for a while, then runs the sequence with hooks that start the link monitor and mark the
 * apply as begun, and hands the end to Report. Meanwhile StillWaiting hangs on the channel's
 * keep-alive and speaks up during silent waits, or counts the time since a held interrupt. The
 * address and the socket in use are globals shared with the channel code.
 */
#include "cli/device_run.h"

#include <QJsonArray>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "base/codepage.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "base/system_message.h"
#include "channel/channel_keep_alive.h"
#include "channel/channel_observer.h"
#include "channel/channel_outcome.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/config_commands.h"
#include "channel/config_sequence.h"
#include "channel/link_monitor_thread.h"
#include "channel/wait_policy.h"
#include "cli/apply_deadline.h"
#include "cli/channel_progress.h"
#include "cli/cli_messages.h"
#include "cli/duration_words.h"
#include "cli/interrupts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notices are counted in whole steps of this length, so 11 s of waiting is 11 / 5 = 2 steps and is
// told as 10 s.
constexpr int kStillWaitingSeconds = 5;
// How often a wait looks whether such a line is due; the waits sleep in between.
constexpr int kStillWaitingTickMs = 250;
// A refusal comes back at once, so without a pause the retry loop would spin.
constexpr auto kRefusedPause = std::chrono::milliseconds(200);

// Tells what the wizard would show for the device's outcome, with its English line, and
// takes the outcome's status, message and cause. A refused login names where it came from.
void Report(Progress& progress, ChannelOutcome channel, Cause cause, DeviceOutcome& outcome,
            const LoginAccount& login, const DeviceRunOptions& options) {
    const OutcomeReport& report = ReportOf(channel);
    outcome.status = report.status;
    outcome.message = report.message;
    outcome.cause = cause;
    std::string english = EnglishLine(channel, outcome.address);
    // Only the English line is replaced in these two cases; the message number stays the table's.
    if (channel == ChannelOutcome::LoginRefused)
        english = LoginRefusedEnglish(login);
    else if (channel == ChannelOutcome::NoIad && !options.noIadEnglish.empty())
        english = options.noIadEnglish;
    outcome.english = english;
    // In the journal the message is what went wrong, unless the device took its configuration.
    const JournalPriority priority = ResultPriority(CauseWord(cause));
    // An outcome with neither a message nor the box prints nothing here; its status and cause are
    // still set for the caller.
    if (report.message) {
        progress.Message(report.message, english, "message", {}, Progress::Weight::Step, priority);
    } else if (report.systemErrorBox) {
        // The wizard's "System error,please try again!" box, as a terminal shows it.
        const SystemMessage box = SystemErrorMessage();
        progress.Notice(box.text.toStdString(), english, "message", {{"caption", box.caption}},
                        Progress::Weight::Step, priority);
    }
}

// What the reply of the failed step had to hold.
const char* AwaitedOf(SequenceStep step) {
    switch (step) {
        case SequenceStep::PppoeLine:
            return "the user name or the password";
        case SequenceStep::AddressMode:
            return "\"[Y|N]:\"";
        // Leaves the switch for the text after it, so the function returns a string whatever the
        // value.
        case SequenceStep::Confirmation:
            break;
    }
    return "\"Network status changed,please wait...\"";
}

// Why the IAD did not take the configuration: the reply that said no, or how the wait for it
// ended (a lost link said as such).
void ReportFailedStep(Progress& progress, const SequenceResult& result, const WanConfig& config) {
    // The answer sent at the confirmation, the one step that neither branch below handles.
    std::string command = "y";
    if (result.step == SequenceStep::PppoeLine) {
        // This line holds the password in clear, so it is wiped as soon as the masked copy is
        // made; only that copy reaches the progress output.
        std::string line = PppoeCommand(config.pppoeUser, config.pppoePassword);
        command = ShownCommandLine(line, config);  // the password masked
        WipeSecret(line);
    } else if (result.step == SequenceStep::AddressMode) {
        command = ShownCommandLine(AddressModeCommand(config.mode, config.staticIp,
                                                      config.staticMask, config.staticGateway),
                                   config);
    }
    const std::string reply = "reply to \"" + command + "\"";
    const std::string awaited = AwaitedOf(result.step);
    std::string line;
    switch (result.end) {
        // A failure all the same: the reply came, but without the text that lets the sequence go
        // on.
        case ExchangeEnd::Found:
            line = "the " + reply + " came without " + awaited;
            break;
        case ExchangeEnd::Silent:
            line = "the IAD fell silent before its " + reply + " held " + awaited;
            break;
        case ExchangeEnd::Ceiling:
            line = "the " + reply + " did not hold " + awaited + " within " +
                   std::to_string(waits::kExchange.ceilingMs / 1000) + " s";
            break;
        case ExchangeEnd::Closed:
            line = "the IAD closed the connection before its " + reply + " held " + awaited;
            break;
        case ExchangeEnd::LinkLost:
            line =
                "the link to the IAD was lost (it stopped answering the link monitor's pings) "
                "before its " +
                reply + " held " + awaited;
            break;
        case ExchangeEnd::TooLarge:
            line = "the " + reply + " reached its limit of 16 MiB without " + awaited;
            break;
    }
    progress.Step(
        "not-taken", line,
        {{"command", QString::fromStdString(command)}, {"end", ExchangeEndCode(result.end)}});
}

// A line every few seconds of a wait, so a silent device does not look like a hung program.
// A wait is the time since the last step, or since the login moved to the next address.
class StillWaiting {
  public:
    // The keep-alive callback holds `this`, so the object must stay where it is while registered;
    // that is why copying is deleted.
    explicit StillWaiting(Progress& progress)
        : m_progress(progress),
          m_previous(SetChannelKeepAlive({[this] { Tick(); }, kStillWaitingTickMs})),
          m_base(progress.LastStepAt()) {}
    // Puts the earlier keep-alive back, so that no later wait calls into an object that is gone.
    ~StillWaiting() { SetChannelKeepAlive(std::move(m_previous)); }
    StillWaiting(const StillWaiting&) = delete;
    StillWaiting& operator=(const StillWaiting&) = delete;

  private:
    // Runs at each keep-alive and prints at most one line per 5 s step. The count starts again at
    // a new address or at a step reported by someone else; once an interrupt is held, the
    // finishing notices take over.
    void Tick() {
        if (InterruptHeld()) {
            TickFinishing();
            return;
        }
        const auto now = Clock::now();
        const auto lastStep = m_progress.LastStepAt();
        // The move to another address need not come with a step of its own, so the new wait is
        // timed from this tick.
        if (g_iadAddress != m_address) {
            m_address = g_iadAddress;
            m_base = now;
            m_notices = 0;
        } else if (lastStep != m_printedAt && lastStep > m_base) {
            // Only a step later than the base gets here, so after a change of address an older
            // step cannot pull the start of the wait back.
            m_base = lastStep;
            m_notices = 0;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - m_base);
        const int due = static_cast<int>(waited.count()) / kStillWaitingSeconds;
        // Ticks come far more often than steps are due. If some are missed, the count jumps: a
        // tick at 16 s after one at 4 s prints the 15 s line alone.
        if (due <= m_notices)
            return;
        m_notices = due;
        const int seconds = due * kStillWaitingSeconds;
        m_progress.Step("still-waiting",
                        "still waiting for " + m_address + " (" + std::to_string(seconds) + " s)",
                        {{"address", QString::fromStdString(m_address)}, {"seconds", seconds}});
        // The notice is itself a step and moves LastStepAt. Remembering its time keeps the next
        // tick from taking it for progress; otherwise every notice would restart the count and say
        // 5 s again.
        m_printedAt = m_progress.LastStepAt();
    }

    // An interrupt held until the sequence has finished: every 5 s after it, how long the
    // device may still take at most.
    void TickFinishing() {
        const long long heldAt = InterruptHeldAtMs();
        // The handler raises the held flag before it stores the time, so 0 can be seen for a
        // moment. Counting from 0 would tell the clock's whole value as the wait; the next tick
        // tries again.
        if (heldAt == 0)
            return;
        const long long now = MonotonicMs();
        const int due = static_cast<int>((now - heldAt) / (kStillWaitingSeconds * 1000));
        if (due <= m_finishingNotices)
            return;
        m_finishingNotices = due;
        const int seconds = due * kStillWaitingSeconds;
        std::string line =
            "still finishing the configuration before stopping (" + std::to_string(seconds) + " s";
        QJsonObject fields{{"seconds", seconds}};
        if (const long long deadline = ApplyDeadlineMs(); deadline > 0) {
            // Rounded up, so that 12,300 ms left is told as 13 s and 1 ms as 1 s; a deadline
            // already past gives 0, not a negative time.
            const long long left = std::max(0LL, (deadline - now + 999) / 1000);
            line += "; at most " + DurationWords(left) + " more";
            fields["at_most_seconds"] = left;
        }
        m_progress.Step("finishing", line + ")", fields);
    }

    Progress& m_progress;
    ChannelKeepAlive m_previous;
    Clock::time_point m_base;
    // The clock's epoch until the first notice, which no real step matches.
    Clock::time_point m_printedAt{};
    std::string m_address = g_iadAddress;
    // How many 5 s steps of the present wait have been told.
    int m_notices = 0;
    // Kept apart from m_notices because it counts from the signal, and later steps do not reset
    // it.
    int m_finishingNotices = 0;
};

}  // namespace

// The outcome's own English goes before the table's; when both are empty the cause word stands
// alone, without a colon.
std::string ResultLine(const DeviceOutcome& outcome) {
    const std::string english =
        outcome.english.empty() ? EnglishMessage(outcome.message) : outcome.english;
    return CauseWord(outcome.cause) + (english.empty() ? "" : ": " + english);
}

DeviceOutcome ConfigureDevice(const WanConfig& config, const LoginAccount& login,
                              Progress& progress, const DeviceRunOptions& options) {
    DeviceOutcome outcome;
    ChannelProgress steps(progress, config, login);
    // Declared after `steps` so that it is destroyed first: the observer is unregistered while it
    // still exists.
    ScopedChannelObserver registration(steps);
    // In place before the channel opens, so that waits during the login are told too.
    StillWaiting stillWaiting(progress);

    ChannelOpening opened;
    // With retryRefusedMs at 0 this moment has already come by the check below, so there is
    // exactly one attempt.
    const auto retryUntil = Clock::now() + std::chrono::milliseconds(options.retryRefusedMs);
    bool retried = false;
    for (;;) {
        opened = OpenCommandChannel(login);
        // Only a refused connection is worth repeating: the host answers but nothing listens yet.
        // A timeout or a rejected login leaves the loop at once.
        const bool refused = opened.result == ChannelOpenResult::LoginFailed &&
                             opened.login == LoginFailure::NoIad &&
                             opened.lastSocketError == ECONNREFUSED;
        // The time is looked at only after an attempt, so a last one may end later than
        // retryUntil.
        if (!refused || Clock::now() >= retryUntil)
            break;
        // Announced once, before the first pause, however many tries follow.
        if (!retried) {
            QJsonArray addresses;
            std::string list;
            for (const std::string& a : ChannelSeam().addresses) {
                addresses.append(QString::fromStdString(a));
                list += (list.empty() ? "" : ", then ") + a;
            }
            progress.Step("refused-connect",
                          "the telnet connection is refused at " + list +
                              " (a telnet service may still be starting): trying again for up "
                              "to " +
                              std::to_string(options.retryRefusedMs / 1000) + " s",
                          {{"addresses", addresses}});
        }
        retried = true;
        std::this_thread::sleep_for(kRefusedPause);
        // This sleep is outside the channel's own waits, so the keep-alive is called by hand to
        // let StillWaiting tick.
        KeepChannelAlive();
    }

    outcome.address = g_iadAddress;
    if (const std::optional<ChannelOutcome> failed = OutcomeOf(opened)) {
        if (*failed == ChannelOutcome::NoIad)
            outcome.address.clear();  // none answered
        Report(progress, *failed, CauseOf(*failed), outcome, login, options);
        return outcome;
    }
    progress.Step("sent", "sent \"undo alarm output all\" (no answer awaited)",
                  {{"command", "undo alarm output all"}});

    SequenceHooks hooks;
    // The hooks hold references to locals of this function, which outlive the sequence run below.
    hooks.startMonitor = [&progress] {
        if (StartLinkMonitorThread())
            progress.Step("monitor", "link monitor started");
        else
            progress.Step("monitor", "link monitor could not start", {{"started", false}});
    };
    ApplyDeadline deadline(config);
    // Registered only now, so the deadline does not observe the login that came before.
    ScopedChannelObserver deadlineRegistration(deadline);
    hooks.commandsBegin = [&progress, &deadline] {
        progress.Step("resync", "the command line answers in configuration mode at " + g_iadAddress,
                      {{"address", QString::fromStdString(g_iadAddress)}});
        // Begun before the apply is marked, so that a signal held from then on finds a deadline to
        // tell.
        deadline.Begin();
        SetApplying(true);
    };

    const SequenceResult sequence = RunConfigurationSequence(*g_iadSocket, config, login, hooks);
    // From here a signal ends the process at once again. The held flag is not cleared by this, so
    // the check below still sees an interrupt that came during the apply.
    SetApplying(false);
    if (InterruptHeld())
        progress.Step("interrupted", "the configuration was finished before stopping");
    const ChannelOutcome channel = OutcomeOf(sequence);
    if (sequence.outcome == SequenceOutcome::Failed)
        ReportFailedStep(progress, sequence, config);
    if (channel == ChannelOutcome::Configured)
        g_errorCaption = 0;
    Report(progress, channel, CauseOf(sequence), outcome, login, options);
    if (sequence.outcome == SequenceOutcome::NoChannel)
        progress.Step("resync-failed", "the command line no longer answers, nor a new login");
    return outcome;
}
