// A private PostgreSQL server for one test: its own cluster in a temporary folder, a Unix
// socket there and no TCP port unless the settings ask for one. Run as root, the server runs
// as the "postgres" user (initdb refuses root), in a folder of that user's that sits outside
// the clone, so a clone in a private home folder works. A keeper process in a session of its
// own holds it: when the test ends, however it ends, the keeper stops the server and removes
// the folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class PrivatePgServer {
  public:
    // `settings`: "name=value" for the server's command line (-c).
    explicit PrivatePgServer(std::vector<std::string> settings = {});
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;

    // Why no server can be run here at all (a user namespace without the server's user), or
    // empty: for a skip.
    static std::string CannotRun();

    // Makes the folder and the cluster; false, with the reason in `why`.
    bool Init(std::string* why);
    // A file in the server's folder, the server user's own, readable by it alone.
    bool PutFile(const std::string& name, const std::string& content, std::string* why);
    // Starts the server and waits until it accepts connections; false, with the reason.
    bool Start(std::string* why);
    // A fast shutdown; the cluster stays for another Start.
    bool Stop(std::string* why);

    const std::string& Dir() const { return m_dir; }
    // Words for libpq to reach it over its socket as `user` (the cluster's superuser by
    // default).
    std::string Conninfo(const std::string& user = "tarnvex") const;
    // What the server has logged so far.
    std::string Log() const;

  private:
    bool Command(const char* command, const char* answer, std::string* why);
    bool ReadLine(std::string* line, int timeoutMs);

    std::vector<std::string> m_settings;
    std::string m_dir;
    pid_t m_keeper = -1;
    int m_toKeeper = -1;
    int m_fromKeeper = -1;
    std::string m_pending;  // read from the keeper, not yet a whole line
};

// Moves the calling thread (and the processes it starts from then on) into a network
// namespace of its own with only loopback up; false, with the reason.
bool EnterPrivateNetwork(std::string* why);

// Starts `server` or ends the test: skipped where no server can run, failed otherwise.
#define START_PRIVATE_PG(server)                                                      \
    do {                                                                              \
        if (const std::string cannot = PrivatePgServer::CannotRun(); !cannot.empty()) \
            GTEST_SKIP() << cannot;                                                   \
        std::string why_;                                                             \
        ASSERT_TRUE((server).Init(&why_) && (server).Start(&why_)) << why_;           \
    } while (0)
