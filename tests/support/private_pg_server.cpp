/*
 * Runs PostgreSQL through a keeper, a shell script that Init forks with a pipe on its stdin and
 * another on its stdout. Start and Stop each write one word to it and read one line back, and
 * Start then pings the server until it answers. Init has to succeed before these calls, since it
 * makes the folder and both pipes they use. Closing the command pipe is what ends the keeper, so
 * the end of the test process has the same effect as the destructor. EnterPrivateNetwork stands
 * apart and shares no state with the class.
 */
#include "private_pg_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <net/if.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kServerUser = "postgres";

// Root only where root is the machine's: in a user namespace mapped from one user, no other
// user exists to run the server as.
bool IsMachineRoot() {
    // The line reads "inside outside count". The machine's own namespace gives 0 0 4294967295, the
    // whole range; a namespace mapped from one user gives something like 0 1000 1. An unreadable
    // map leaves the -1s and counts as not the machine's root.
    std::ifstream map("/proc/self/uid_map");
    long inside = -1, outside = -1, count = 0;
    map >> inside >> outside >> count;
    return inside == 0 && outside == 0 && count == 4294967295L;
}

}  // namespace

PrivatePgServer::PrivatePgServer(std::vector<std::string> settings)
    : m_settings(std::move(settings)) {}

PrivatePgServer::~PrivatePgServer() {
    // Has to come before the wait: the keeper sees end of file on its stdin only once this end is
    // closed, and waitpid would block until then.
    if (m_toKeeper >= 0)
        close(m_toKeeper);  // the keeper stops the server and removes the folder
    if (m_keeper > 0) {
        int status = 0;
        // A signal may interrupt the wait; retrying keeps the destructor from returning while the
        // keeper is still at work.
        while (waitpid(m_keeper, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!m_dir.empty())
        rmdir(m_dir.c_str());  // left only by a keeper that never ran
    if (m_fromKeeper >= 0)
        close(m_fromKeeper);
}

std::string PrivatePgServer::CannotRun() {
    if (access(PG_BIN_DIR "/postgres", X_OK) != 0)
        return "";  // Init says what is missing: the tests must not skip for that
    if (geteuid() == 0 && !IsMachineRoot())
        return "a private PostgreSQL server runs as another user, which this user namespace "
               "has not";
    if (geteuid() == 0 && !getpwnam(kServerUser))
        return "a private PostgreSQL server runs as the user postgres, which is missing";
    return "";
}

bool PrivatePgServer::Init(std::string* why) {
    if (access(PG_BIN_DIR "/postgres", X_OK) != 0) {
        *why = PG_BIN_DIR "/postgres is missing: tools/install-deps.sh installs it";
        return false;
    }
    // A writable array, because mkdtemp puts the final name over the X's.
    char dir[] = "/tmp/tarnvex-pg-XXXXXX";
    if (!mkdtemp(dir)) {
        *why = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_dir = dir;
    int in[2], out[2];
    // Close-on-exec keeps the keeper from inheriting the write end of its own stdin, which would
    // hide the end of file from it. The dup2 copies below lose the flag and so survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        *why = std::string("pipe: ") + std::strerror(errno);
        rmdir(dir);
        return false;
    }
    // The script's arguments by position: folder, user to run as (empty when not root), folder of
    // the binaries, then the settings.
    std::vector<std::string> args = {"/bin/sh", PG_KEEPER, m_dir, geteuid() == 0 ? kServerUser : "",
                                     PG_BIN_DIR};
    args.insert(args.end(), m_settings.begin(), m_settings.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must stay unchanged until execv.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_keeper = fork();
    if (m_keeper == 0) {
        // A session of its own keeps the terminal's signals, such as Ctrl-C, from ending the
        // keeper along with the test.
        setsid();
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // Not the test's own output: a test runner waits for everyone who holds it.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Leaves without running the exit handlers copied from the test process; Init then reads
        // end of file and reports a silent keeper.
        _exit(127);
    }
    // Were the parent to keep out[1], a dead keeper would never show as end of file in ReadLine.
    close(in[0]);
    close(out[1]);
    m_toKeeper = in[1];
    m_fromKeeper = out[0];
    if (m_keeper < 0) {
        *why = std::string("fork: ") + std::strerror(errno);
        rmdir(dir);
        return false;
    }
    std::string line;
    if (!ReadLine(&line, 60000)) {
        *why = "the keeper of the server said nothing";
        return false;
    }
    // Any first line other than "ready" is passed on as the reason.
    if (line != "ready") {
        *why = line;
        return false;
    }
    return true;
}

// Takes one line, without its newline, from the keeper. Bytes past it wait in m_pending: after
// reading "ready\nsta" the line is "ready" and "sta" stays for the next call. The deadline is
// fixed at entry, so output arriving in pieces does not extend it.
bool PrivatePgServer::ReadLine(std::string* line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            *line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fromKeeper, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the time left decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(m_fromKeeper, buffer, sizeof buffer);
        // Zero means the keeper has closed its end, so no further line can come.
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

bool PrivatePgServer::Command(const char* command, const char* answer, std::string* why) {
    const std::string text = std::string(command) + "\n";
    std::string line;
    // A failed write skips the wait for an answer; `line` is then empty in the message, as it is
    // after a timeout.
    if (write(m_toKeeper, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        !ReadLine(&line, 30000) || line != answer) {
        *why = std::string("the keeper did not ") + command + " the server: " + line;
        return false;
    }
    return true;
}

bool PrivatePgServer::PutFile(const std::string& name, const std::string& content,
                              std::string* why) {
    const std::string path = m_dir + "/" + name;
    // An existing file is emptied and rewritten; the mode 0600 applies only to one created here.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 &&
              write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // A file made by root would be closed to the server, which runs as kServerUser, so it is
    // handed over.
    if (ok && geteuid() == 0) {
        const passwd* user = getpwnam(kServerUser);
        ok = user && fchown(fd, user->pw_uid, user->pw_gid) == 0;
    }
    if (fd >= 0)
        close(fd);
    if (!ok)
        *why = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

bool PrivatePgServer::Start(std::string* why) {
    if (!Command("start", "started", why))
        return false;
    const std::string conninfo = Conninfo() + " connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The keeper's "started" does not yet mean that connections are accepted. Each ping is bounded
    // by connect_timeout, and the 60 s are checked between pings.
    while (PQping(conninfo.c_str()) != PQPING_OK) {
        if (std::chrono::steady_clock::now() > deadline) {
            *why = "the server did not accept connections: " + Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server's start-up
    }
    return true;
}

bool PrivatePgServer::Stop(std::string* why) {
    return Command("stop", "stopped", why);
}

// libpq takes a host that begins with "/" as the folder of a Unix socket. The values go in
// unquoted, so `user` must hold no spaces.
std::string PrivatePgServer::Conninfo(const std::string& user) const {
    return "host=" + m_dir + " user=" + user + " dbname=postgres";
}

// Reads the file afresh on each call; a missing one gives an empty string.
std::string PrivatePgServer::Log() const {
    std::ifstream file(m_dir + "/server.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A new network namespace starts with its loopback down, so it is brought up here. When only that
// step fails, the thread is already in the new namespace and stays there.
bool EnterPrivateNetwork(std::string* why) {
    if (unshare(CLONE_NEWNET) != 0) {
        *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting IFF_UP keeps the others.
    bool ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!ok)
        *why = std::string("cannot bring loopback up: ") + std::strerror(errno);
    if (fd >= 0)
        close(fd);
    return ok;
}
