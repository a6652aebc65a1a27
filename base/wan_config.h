// The WAN configuration of one device, as the configuration sequence sends it: the mode and
// its values, texts in the device's code page (GBK) and addresses as "%d.%d.%d.%d". The
// wizard's apply page makes it from what the pages stored, the command line from its options
// or a batch row.
#pragma once

#include <string>

struct WanConfig {
    std::string mode{};  // conn_mode's "pppoe", "dhcp" or "static", compared and sent as written
    std::string pppoeUser{};
    std::string pppoePassword{};
    std::string staticIp{};
    std::string staticMask{};
    std::string staticGateway{};

    ~WanConfig();  // the password is wiped, not just let go
};
