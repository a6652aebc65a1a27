/*
 * Runs `ip` as a child process and gathers its output and exit status. RunIp finds the program,
 * starts it with both output streams on one pipe, reads that to its end and only then waits for
 * the child.
 */
#include "cli/ports/ip_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char* IpProgram() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return nullptr;
}

}  // namespace

std::string IpLine(const std::vector<std::string>& args) {
    std::string line = "ip";
    for (const std::string& a : args)
        line += " " + a;
    return line;
}

IpRun RunIp(const std::vector<std::string>& args) {
    IpRun run;
    const char* program = IpProgram();
    if (!program) {
        run.output = "no ip program (iproute2) in /usr/sbin, /sbin, /usr/bin or /bin";
        return run;
    }
    // These pointers borrow from `args`, which must stay unchanged until the spawn.
    std::vector<char*> argv{const_cast<char*>("ip")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale[] = "LC_ALL=C";
    char* environment[] = {path, locale, nullptr};

    int ends[2];
    // Close-on-exec keeps the pipe's own ends out of the child; the copies made by dup2 stay open
    // there.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        run.output = "no pipe for ip's output";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    // Our write end must go before the reading starts: while it is open, read would never report
    // the end.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        run.output = std::string("cannot start ") + program;
        return run;
    }
    run.ran = true;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n > 0)
            run.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gets 128 plus its number, as in a shell: signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    while (!run.output.empty() && run.output.back() == '\n')
        run.output.pop_back();
    return run;
}
