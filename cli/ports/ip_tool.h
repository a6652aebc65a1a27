// iproute2's `ip`, the tool Debian always has for network namespaces, run with its arguments
// as separate words: no shell ever reads them, so a name cannot become a command.
#pragma once

#include <string>
#include <vector>

struct IpRun {
    bool ran = false;    // the program could be started at all
    int status = -1;     // its exit status; 0 is success
    std::string output;  // what it wrote, both streams
};

// Runs `ip` with `args`: the first of /usr/sbin/ip, /sbin/ip, /usr/bin/ip and /bin/ip that
// exists (never one from PATH), with the environment of a plain C locale.
IpRun RunIp(const std::vector<std::string>& args);

// "ip netns add usb0", for what a failure says.
std::string IpLine(const std::vector<std::string>& args);
