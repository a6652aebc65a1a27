#include "channel/sequence_bound.h"

#include <string>
#include <vector>

#include "base/iad_constants.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "channel/config_commands.h"
#include "channel/wait_policy.h"

namespace {

struct Exchange {
    std::string command;
    long long ceilingMs;
};

// The sequence's exchanges for `config`; the PPPoE line, which holds the password, is wiped by
// the caller.
std::vector<Exchange> ExchangesOf(const WanConfig& config) {
    std::vector<Exchange> exchanges;
    if (config.mode == conn_mode::kPppoe)
        exchanges.push_back(
            {PppoeCommand(config.pppoeUser, config.pppoePassword), waits::kExchange.ceilingMs});
    exchanges.push_back(
        {AddressModeCommand(config.mode, config.staticIp, config.staticMask, config.staticGateway),
         waits::kExchange.ceilingMs});
    exchanges.push_back({std::string(command::kYes), waits::kExchange.ceilingMs});
    for (std::string_view closing : {marker::kLineEnd, command::kExit, command::kExitLine})
        exchanges.push_back({std::string(closing), waits::kClosingLine.ceilingMs});
    return exchanges;
}

long long CeilingFrom(const WanConfig& config, std::string_view command, bool whole) {
    std::vector<Exchange> exchanges = ExchangesOf(config);
    long long total = 0;
    bool counting = whole;
    for (Exchange& e : exchanges) {
        counting = counting || e.command == command;
        if (counting)
            total += e.ceilingMs;
        WipeSecret(e.command);
    }
    return total;
}

}  // namespace

long long SequenceCeilingFromMs(const WanConfig& config, std::string_view command) {
    return CeilingFrom(config, command, false);
}

long long SequenceCeilingMs(const WanConfig& config) {
    return CeilingFrom(config, {}, true);
}
