// The PPPoE page's rule on arbitrary user names and passwords (any bytes, valid UTF-8 or
// not): the first failing test decides with its own message and focus, and whatever it
// accepts becomes a command line for the IAD that holds exactly one line and fits the
// device's limits.
//
// Input: u16 user length % 257, the user name, then the password.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/string_table.h"
#include "channel/config_commands.h"
#include "fuzz/fuzz_input.h"
#include "input/pppoe_rules.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// What reaches the device: the GBK bytes, no control characters, within the length.
bool DeviceReady(std::string_view utf8, int maxBytes) {
    auto gbk = Utf8ToGbk(utf8);
    if (!gbk || gbk->empty() || static_cast<int>(gbk->size()) > maxBytes)
        return false;
    for (unsigned char c : *gbk)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const std::string user(in.Bytes(in.Le16() % 257));
    const std::string password(in.Rest());

    const auto verdict = CheckPppoeInput(user, password);
    Check(verdict == CheckPppoeInput(user, password));
    if (!verdict) {
        Check(DeviceReady(user, pppoe::kUserMaxBytes));
        Check(DeviceReady(password, pppoe::kPasswordMaxBytes));
        Check(IsSafeDeviceText(user) && IsSafeDeviceText(password));
        const std::string line = PppoeCommand(*Utf8ToGbk(user), *Utf8ToGbk(password));
        Check(line.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    switch (verdict->message) {
        case string_id::kNoPppoeUser:
        case string_id::kPppoeUserTooLong:
        case string_id::kUnsafePppoeUser:
            Check(verdict->field == InputVerdict::Field::PppoeUser);
            break;
        case string_id::kNoPppoePassword:
        case string_id::kPppoePasswordTooLong:
        case string_id::kUnsafePppoePassword:
            Check(verdict->field == InputVerdict::Field::PppoePassword);
            // The user name passed on its own.
            Check(!CheckPppoeInput(user, "p"));
            break;
        default:
            Check(false);
    }
    // The user name is tested first and the empty test before the others.
    Check((verdict->message == 120) == user.empty());
    if (!user.empty())
        Check((verdict->message == 121) == (password.empty() && !CheckPppoeInput(user, "p")));
    if (verdict->message == 152 || verdict->message == 153)
        Check(!IsSafeDeviceText(verdict->message == 152 ? user : password));
    return 0;
}
