// The command line's own output lost on its way (a full disk, a reader that went away): the
// exit status says so, and so does stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/output_end.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The status stays -1 until the child has been reaped. After that it is the exit code, or 128 plus
// the signal number, so a child killed by SIGPIPE (13) reads as 141 and can't pass for an exit of
// 1.
struct ChildRun {
    int status = -1;
    std::string err;
};

// Runs the command line with `args`, its stdout on `out`, and collects its stderr.
ChildRun RunWithStdout(int out, std::vector<std::string> args) {
    int errPipe[2];
    EXPECT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps its stdout although
    // the callers open `out` with O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    args.insert(args.begin(), CLI_PATH);
    // These pointers lead into the strings of `args`, so the program name has to be inserted
    // before they are taken.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the loop below, or read would never see the end of the
    // stream.
    close(errPipe[1]);
    ChildRun run;
    char buf[512];
    // Reading to the end comes before waitpid, because a child blocked on a full pipe would never
    // exit.
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) > 0;)
        run.err.append(buf, static_cast<size_t>(n));
    close(errPipe[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct LostOutputCase {
    const char* name;
    std::vector<std::string> args;
};

class CliLostOutput : public ::testing::TestWithParam<LostOutputCase> {};

TEST_P(CliLostOutput, OnAFullDiskIsAFailure) {
    // Writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const ChildRun run = RunWithStdout(full, GetParam().args);
    close(full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarnvex-mini-cli: the output could not be written: No space left on device\n");
}

TEST_P(CliLostOutput, ToAReaderThatLeftIsAFailure) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    // With the read end closed before the child starts, its first write already finds no reader.
    close(p[0]);
    const ChildRun run = RunWithStdout(p[1], GetParam().args);
    close(p[1]);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarnvex-mini-cli: the output could not be written: Broken pipe\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, CliLostOutput,
                         ::testing::Values(LostOutputCase{"Version", {"--version"}},
                                           LostOutputCase{"Help", {"--help"}},
                                           LostOutputCase{"Agreement", {"agreement"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that failed already keeps its own status, which says more than the lost output.
TEST(CliLostOutput, KeepsAFailureStatusOfItsOwn) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    // So short a text normally stays in stdio's buffer, so the device's refusal shows when the
    // stream is flushed, not here.
    std::fputs("{\"result\":\"no IAD found\"}\n", full);
    EXPECT_EQ(EndOutput(3, full, err), 3);
    std::rewind(err);
    char line[160] = {};
    EXPECT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line,
                 "tarnvex-mini-cli: the output could not be written: No space left on device\n");
    std::fclose(err);
    std::fclose(full);
}

}  // namespace
