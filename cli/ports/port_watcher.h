// What a batch knows of the cable of one port: a process of its own inside the port's network
// namespace (or in the machine's own network) asks the device by ICMP echo and hears the
// kernel on the cable's carrier and neighbour (device_watch.h), and tells the batch what it
// saw. It does one thing when asked: look for a device, or wait for the device to go away. Being a
// process, it waits in its own time and opens its sockets in its port, while the batch's own
// process stays in one network and one thread. It ends with the batch, however the batch ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "cli/ports/port_namespace.h"

class PortWatcher {
  public:
    PortWatcher() = default;
    PortWatcher(PortWatcher&& other) noexcept : m_pid(other.m_pid), m_fd(other.m_fd) {
        other.m_pid = -1;
        other.m_fd = -1;
    }
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;
    PortWatcher& operator=(PortWatcher&&) = delete;
    ~PortWatcher() { Stop(); }

    // The process, in `port`'s namespace (null: the network the batch is in); `batchFds` are
    // the descriptors of the batch that it must not hold. False, with *error set, when it could
    // not be started.
    bool Start(const PortNamespace* port, const std::vector<int>& batchFds, std::string* error);
    // Its end of the conversation, readable when it has something to say.
    int Fd() const { return m_fd; }
    bool Running() const { return m_pid > 0; }

    void Find();                            // look for a device
    void WaitGone(const std::string& mac);  // wait until the device `mac` has gone away

    struct Said {
        enum class Kind { Ready, NoSocket, Found, Gone, Ended } kind = Kind::Ended;
        int error = 0;  // NoSocket: why
        std::string mac{};
        std::string address{};
    };
    // What it said; Ended when it has ended (or said something nobody asked for).
    Said Read();

    // Ends it (nothing it does is worth finishing) and waits for its end.
    void Stop();

  private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// What a watcher says, as the bytes between the processes, and back. Pure.
std::string EncodeSaid(const PortWatcher::Said& said);
PortWatcher::Said DecodeSaid(const std::string& message);
