/*
 * Turns a technician's text for one connection into either a configuration ready to send or a
 * single refusal. CheckJobInput picks a branch by mode: DHCP needs no further input, PPPoE goes
 * through CheckPppoeInput, and static goes through CheckStatic. The static path parses each text
 * to a number, tests the first fields, fills in a blank mask and then checks the three values
 * together. The first problem found ends the check, so a caller learns of one fault at a time and
 * never gets a partly filled job.
 */
#include "cli/job_input.h"

#include "base/codepage.h"
#include "base/iad_constants.h"
#include "base/string_table.h"
#include "input/pppoe_rules.h"
#include "input/static_rules.h"

namespace {

struct AddressField {
    InputField field;
    int message;  // the control's "enter a valid ..." message
};

// An address control holds four fields of 0 to 255, or nothing at all.
std::variant<Ipv4Input, InputRefusal> ReadAddress(const std::string& text, AddressField field,
                                                  bool blankAllowed) {
    if (blankAllowed && (text.empty() || text == "-"))
        return Ipv4Input{true, 0};
    auto fields = ParseDottedFields(text);
    if (!fields)
        return InputRefusal{field.message, field.field, "is not a dotted address like 192.168.1.10",
                            text};
    for (int f : *fields) {
        if (f > 255)
            return InputRefusal{field.message, field.field, "has a field above 255", text};
    }
    return Ipv4Input{false, Ipv4Value((*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3])};
}

// Turns a proposed correction into a refusal. Callers work out the fix even for a blank control,
// from its filler 0, so blank has to be tested before the fix counts.
std::optional<InputRefusal> FirstFieldRefusal(InputField field, Ipv4Input value,
                                              std::optional<FirstFieldFix> fix) {
    if (value.blank || !fix)
        return std::nullopt;
    return InputRefusal{fix->message, field,
                        "starts with " + std::to_string(Ipv4Field(value.value, 0)) +
                            "; the page would make that " + std::to_string(fix->field),
                        FormatIpv4(value.value)};
}

// The rules' field as the command line names it.
InputField FieldOf(InputVerdict::Field field) {
    switch (field) {
        case InputVerdict::Field::PppoeUser:
            return InputField::User;
        case InputVerdict::Field::PppoePassword:
            return InputField::Password;
        case InputVerdict::Field::Address:
            return InputField::Address;
        case InputVerdict::Field::Mask:
            return InputField::Mask;
        case InputVerdict::Field::Gateway:
            break;
    }
    // Gateway leaves the switch to reach this return, which also gives a result for a value
    // outside the enumerators.
    return InputField::Gateway;
}

std::variant<CheckedJob, InputRefusal> CheckStatic(const JobInput& input) {
    auto address = ReadAddress(input.address, {InputField::Address, string_id::kBadAddress}, false);
    if (auto* refusal = std::get_if<InputRefusal>(&address))
        return *refusal;
    auto mask = ReadAddress(input.mask, {InputField::Mask, string_id::kBadMask}, true);
    if (auto* refusal = std::get_if<InputRefusal>(&mask))
        return *refusal;
    auto gateway = ReadAddress(input.gateway, {InputField::Gateway, string_id::kBadGateway}, false);
    if (auto* refusal = std::get_if<InputRefusal>(&gateway))
        return *refusal;
    Ipv4Input a = std::get<Ipv4Input>(address);
    Ipv4Input m = std::get<Ipv4Input>(mask);
    Ipv4Input g = std::get<Ipv4Input>(gateway);

    // The fixes the page makes as each field is typed, in the order of its fields.
    if (auto r =
            FirstFieldRefusal(InputField::Address, a, FixAddressFirstField(Ipv4Field(a.value, 0))))
        return *r;
    if (auto r =
            FirstFieldRefusal(InputField::Mask, m, FixNonZeroFirstField(Ipv4Field(m.value, 0))))
        return *r;
    if (auto r =
            FirstFieldRefusal(InputField::Gateway, g, FixNonZeroFirstField(Ipv4Field(g.value, 0))))
        return *r;

    CheckedJob job;
    job.mode = conn_mode::kStatic;
    // The page proposes the class default when the user enters the empty mask control.
    if (m.blank) {
        // The class follows from the address's first field, 192 for 192.168.1.10. The proposal
        // replaces the blank before CheckStaticInput, so it is checked like a typed mask; without
        // a proposal the mask goes on blank.
        if (auto proposed = ClassDefaultMask(Ipv4Field(a.value, 0))) {
            m = {false, *proposed};
            job.maskProposed = true;
        }
    }
    // The verdict concerns values that parsed, so the refusal carries just the message and the
    // field; problem and value stay empty.
    if (auto verdict = CheckStaticInput(a, m, g))
        return InputRefusal{verdict->message, FieldOf(verdict->field), "", ""};
    // The texts are rebuilt from the parsed numbers, so what is sent is the formatter's spelling
    // and not the typed one.
    job.staticIp = FormatIpv4(a.value);
    job.staticMask = FormatIpv4(m.value);
    job.staticGateway = FormatIpv4(g.value);
    return job;
}

}  // namespace

// Each phrase is worded to stand before InputRefusal's problem, as in "the address" and "has a
// field above 255".
const char* FieldName(InputField field) {
    switch (field) {
        case InputField::None:
            return "the input";
        case InputField::Mode:
            return "the mode";
        case InputField::User:
            return "the PPPoE user name";
        case InputField::Password:
            return "the PPPoE password";
        case InputField::Address:
            return "the address";
        case InputField::Mask:
            return "the mask";
        case InputField::Gateway:
            return "the gateway";
    }
    return "the input";
}

// Only the chosen mode's fields are looked at; an address given along with dhcp is ignored, not
// refused.
std::variant<CheckedJob, InputRefusal> CheckJobInput(const JobInput& input) {
    if (input.mode == conn_mode::kDhcp) {
        CheckedJob job;
        job.mode = conn_mode::kDhcp;
        return job;
    }
    if (input.mode == conn_mode::kPppoe) {
        if (auto verdict = CheckPppoeInput(input.user, input.password)) {
            const InputField field = FieldOf(verdict->field);
            // The value is filled in for the user name alone, which keeps a refused password out
            // of whatever the caller prints.
            return InputRefusal{verdict->message, field, "",
                                field == InputField::User ? input.user : ""};
        }
        CheckedJob job;
        job.mode = conn_mode::kPppoe;
        // Accepted text is safe device text, so it has a code page form.
        job.pppoeUser = Utf8ToGbk(input.user).value_or("");
        job.pppoePassword = Utf8ToGbk(input.password).value_or("");
        return job;
    }
    if (input.mode == conn_mode::kStatic)
        return CheckStatic(input);
    // Message 0 tells the caller there is no page message to show, so the problem text and the
    // mode as written must explain the refusal.
    return InputRefusal{0, InputField::Mode, "is none of dhcp, pppoe and static", input.mode};
}
