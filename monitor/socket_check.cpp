#include "monitor/socket_check.h"

#include <unistd.h>

#include <cstring>

#include "base/program_name.h"
#include "monitor/icmp_socket.h"
#include "monitor/monitor_seams.h"

int MonitorSocketError() {
    const auto identifier = static_cast<uint16_t>(getpid());
    const MonitorSeams& seams = MonitorSeam();
    IcmpSocketResult opened =
        seams.openSocket ? seams.openSocket(identifier) : OpenIcmpSocket(identifier);
    // `opened` still owns the socket, so returning releases it; the monitor has to open its own
    // later.
    return opened.socket ? 0 : opened.error;
}

std::string MonitorSocketAdvice(int error) {
    const std::string program = ProgramName();
    return program +
           ": the link monitor cannot open an ICMP socket (socket error: " + std::to_string(error) +
           ", " + std::strerror(error) +
           "): as a normal user it needs your group inside net.ipv4.ping_group_range; allow "
           "it with: sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\" (see man " +
           program + ", ICMP PERMISSION)";
}
