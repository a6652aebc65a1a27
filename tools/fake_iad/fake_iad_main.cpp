// fake-iad: plays a scenario on a TCP port as the IAD's command line would, and writes what
// every client sent to a transcript file.
//
//   fake-iad --scenario FILE [--listen ADDR:PORT] [--transcript FILE]
//
// Prints "listening on ADDR:PORT" once connections are accepted. Exits 0 when the scenario is
// done without failures, 1 on scenario failures, 2 when stopped (SIGTERM, SIGINT) before the
// scenario was done, 64 on bad usage. The transcript is rewritten whenever a connection ends
// and at exit.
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
#include "tools/fake_iad/transcript.h"

namespace {

int Usage(const char* why) {
    std::fprintf(stderr,
                 "fake-iad: %s\nusage: fake-iad --scenario FILE [--listen ADDR:PORT] "
                 "[--transcript FILE]\n",
                 why);
    return 64;
}

void SaveTranscript(const std::string& path, const fakeiad::FakeIad& iad) {
    std::string error;
    if (!path.empty() && !fakeiad::WriteTranscriptFile(path, iad.Transcript(), &error))
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenarioPath, transcriptPath, listen = "0.0.0.0:23";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::printf(
                "usage: fake-iad --scenario FILE [--listen ADDR:PORT] [--transcript FILE]\n");
            return 0;
        }
        if (i + 1 >= argc)
            return Usage(("missing value after " + arg).c_str());
        if (arg == "--scenario")
            scenarioPath = argv[++i];
        else if (arg == "--listen")
            listen = argv[++i];
        else if (arg == "--transcript")
            transcriptPath = argv[++i];
        else
            return Usage(("unknown option " + arg).c_str());
    }
    if (scenarioPath.empty())
        return Usage("--scenario is required");
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos)
        return Usage("--listen takes ADDR:PORT");
    std::string address = listen.substr(0, colon);
    char* end = nullptr;
    unsigned long port = std::strtoul(listen.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || end == listen.c_str() + colon + 1 || port > 65535)
        return Usage("--listen takes ADDR:PORT");

    std::string error;
    auto scenario = fakeiad::LoadScenario(scenarioPath, &error);
    if (!scenario) {
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
        return 64;
    }

    // Signals are taken through a descriptor; blocking them first makes the server thread
    // inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    int eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd < 0 || eventFd < 0) {
        std::perror("fake-iad");
        return 1;
    }

    fakeiad::FakeIad iad(std::move(*scenario), address, static_cast<uint16_t>(port));
    iad.SetObserver([eventFd] {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
    });
    if (!iad.Start(&error)) {
        std::fprintf(stderr, "fake-iad: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%u\n", address.c_str(), iad.Port());
    std::fflush(stdout);

    bool done = false;
    while (!done) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {eventFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("fake-iad: poll");
            break;
        }
        if (fds[0].revents & POLLIN)
            break;
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(eventFd, &count, sizeof count);
        SaveTranscript(transcriptPath, iad);
        done = iad.WaitDone(std::chrono::milliseconds(0));
    }
    iad.Stop();
    SaveTranscript(transcriptPath, iad);
    auto failures = iad.Failures();
    for (const auto& f : failures)
        std::fprintf(stderr, "fake-iad: %s\n", f.c_str());
    if (!failures.empty())
        return 1;
    return done ? 0 : 2;
}
