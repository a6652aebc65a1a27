// One device's configuration as a technician writes it (on the command line or in a batch
// row), checked by the pages' own rules before anything is sent.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/wan_config.h"

struct JobInput {
    std::string mode;  // "dhcp", "pppoe" or "static"
    std::string user;  // PPPoE, UTF-8 as typed
    std::string password;
    std::string address;  // static: dotted text; an empty mask (or "-") gets the class default
    std::string mask;
    std::string gateway;
};

// The configuration the device is sent, and what the check noticed on the way.
struct CheckedJob : WanConfig {
    bool maskProposed = false;  // the mask was blank and the class default was taken
};

enum class InputField { None, Mode, User, Password, Address, Mask, Gateway };

struct InputRefusal {
    int message;  // the string-table message the page would show; 0 for none
    InputField field = InputField::None;
    // What exactly was wrong, in English, without the value: "has a field above 255".
    std::string problem;
    // The value that was refused, for a caller that may show it (never a password).
    std::string value;
};

// "the address", "the PPPoE password"...
const char* FieldName(InputField field);

// The page's checks in the page's order. The static address page corrects an impossible
// first field while the user types; here such a field is refused with the page's message and
// the value the page would have put in its place, so that nothing but what was written is sent.
std::variant<CheckedJob, InputRefusal> CheckJobInput(const JobInput& input);
