// fake-iad: plays a scenario on a TCP port as the IAD's command line would, and writes what
// every client sent to a transcript file.
//
//   fake-iad --scenario FILE [--listen ADDR:PORT] [--transcript FILE] [--nodelay]
//   fake-iad --scenario FILE --stdio [--transcript FILE]
//
// Prints "listening on ADDR:PORT" once connections are accepted. Exits 0 when the scenario is
// done without failures, 1 on scenario failures, 2 when stopped (SIGTERM, SIGINT) before the
// scenario was done, 64 on bad usage. The transcript is rewritten whenever a connection ends
// and at exit.
//
// With --stdio it is a telnet daemon's login program: it plays the scenario's first connection
// on its standard input and output (see stdio_relay.h) and prints nothing else there; its own
// messages go to the transcript's path with ".errors" added, or nowhere.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/fake_iad/fake_iad.h"
#include "tools/fake_iad/fake_iad_options.h"
#include "tools/fake_iad/stdio_relay.h"
#include "tools/fake_iad/transcript.h"

namespace {

int Usage(const std::string& why) {
    std::fprintf(stderr, "fake-iad: %s\n%s\n", why.c_str(), fakeiad::kFakeIadUsage);
    return 64;
}

void SaveTranscript(const std::string& path, const fakeiad::FakeIad& iad) {
    std::string error;
    if (!path.empty() && !fakeiad::WriteTranscriptFile(path, iad.Transcript(), &error))
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
}

// Takes the stop signals through a descriptor; blocking them first makes the server thread
// inherit the mask.
int StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

// Saves the transcript whenever a connection ends, until the scenario is done (true) or a
// stop signal comes (false).
bool ServeUntilDone(fakeiad::FakeIad& iad, int signalFd, int eventFd,
                    const std::string& transcriptPath) {
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {eventFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("fake-iad: poll");
            return false;
        }
        if (fds[0].revents & POLLIN)
            return false;
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(eventFd, &count, sizeof count);
        SaveTranscript(transcriptPath, iad);
        if (iad.WaitDone(std::chrono::milliseconds(0)))
            return true;
    }
}

// One connection on the standard input and output, until the scenario or the daemon ends it.
int PlayOnStdio(fakeiad::Scenario scenario, const std::string& transcriptPath) {
    // The daemon's hang-up when the client goes ends the relay through its input, after
    // which the transcript is written; a write to a gone daemon is an error, not a signal.
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    fakeiad::FakeIad iad(std::move(scenario), "127.0.0.1", 0);
    iad.SetNoDelay(true);  // the hop to the terminal adds no delay; the daemon's socket may
    std::string error;
    if (!iad.Start(&error)) {
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
        return 1;
    }
    const bool played = fakeiad::RelayStdio(iad, &error);
    if (!error.empty())
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
    const bool done = iad.WaitDone(std::chrono::seconds(2));
    iad.Stop();
    SaveTranscript(transcriptPath, iad);
    for (const auto& f : iad.Failures())
        std::fprintf(stderr, "fake-iad: %s\n", f.c_str());
    if (!iad.Failures().empty())
        return 1;
    return played && done ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = fakeiad::ParseFakeIadOptions(argc, argv, &error);
    if (!options)
        return Usage(error);
    if (options->help) {
        std::printf("%s\n", fakeiad::kFakeIadUsage);
        return 0;
    }
    auto scenario = fakeiad::LoadScenario(options->scenarioPath, &error);
    if (!scenario) {
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
        return 64;
    }
    if (options->stdio) {
        const std::string errors =
            options->transcriptPath.empty() ? "/dev/null" : options->transcriptPath + ".errors";
        if (!std::freopen(errors.c_str(), "w", stderr))
            return 1;
        return PlayOnStdio(std::move(*scenario), options->transcriptPath);
    }
    const int signalFd = StopSignals();
    const int eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd < 0 || eventFd < 0) {
        std::perror("fake-iad");
        return 1;
    }

    fakeiad::FakeIad iad(std::move(*scenario), options->address, options->port);
    iad.SetNoDelay(options->noDelay);
    iad.SetObserver([eventFd] {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
    });
    if (!iad.Start(&error)) {
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%u\n", options->address.c_str(), iad.Port());
    std::fflush(stdout);

    const bool done = ServeUntilDone(iad, signalFd, eventFd, options->transcriptPath);
    iad.Stop();
    SaveTranscript(options->transcriptPath, iad);
    auto failures = iad.Failures();
    for (const auto& f : failures)
        std::fprintf(stderr, "fake-iad: %s\n", f.c_str());
    if (!failures.empty())
        return 1;
    return done ? 0 : 2;
}
