// The static address page's rules on arbitrary values: an accepted input has all three
// values, a contiguous mask, a non-zero host part and its gateway in the address's network,
// and every refusal names a control whose value is at fault while the ones before it are
// sound; the class and first-field rules must hold for every first field, and the text form
// must be the four fields in dotted decimal.
//
// Input: for each of address, mask and gateway a byte (low bit: blank) and a u32 value; then
// a byte used as a first field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/string_table.h"
#include "fuzz/fuzz_input.h"
#include "input/static_rules.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// A mask is its ones followed by its zeros: its complement is one less than a power of two.
bool Contiguous(uint32_t mask) {
    return mask != 0 && (~mask & (~mask + 1)) == 0;
}

// What each verdict says of the input, and that a sound input is accepted.
void CheckVerdict(Ipv4Input a, Ipv4Input m, Ipv4Input g, std::optional<InputVerdict> verdict) {
    using Field = InputVerdict::Field;
    const bool maskSound = !m.blank && Contiguous(m.value);
    const bool hostPart = (a.value & ~m.value) != 0;
    const bool sameNetwork = (a.value & m.value) == (g.value & m.value);
    const bool sound = !a.blank && maskSound && !g.blank && hostPart && sameNetwork;
    Check(sound == !verdict);
    if (!verdict)
        return;
    switch (verdict->message) {
        case string_id::kBadAddress:
            Check(a.blank && verdict->field == Field::Address);
            break;
        case string_id::kBadMask:
            Check(!a.blank && !maskSound && verdict->field == Field::Mask);
            break;
        case string_id::kBadGateway:
            Check(!a.blank && maskSound && g.blank && verdict->field == Field::Gateway);
            break;
        case string_id::kHostPartZero:
            Check(!a.blank && maskSound && !g.blank && !hostPart && verdict->field == Field::Mask);
            break;
        case string_id::kDifferentNetworks:
            Check(!a.blank && maskSound && !g.blank && hostPart && !sameNetwork &&
                  verdict->field == Field::Gateway);
            break;
        default:
            Check(false);
    }
}

Ipv4Input ReadInput(fuzzinput::Reader& in) {
    Ipv4Input input;
    input.blank = in.Byte() & 1;
    input.value = in.Le32();
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const Ipv4Input address = ReadInput(in);
    const Ipv4Input mask = ReadInput(in);
    const Ipv4Input gateway = ReadInput(in);
    const int field = in.Byte();

    CheckVerdict(address, mask, gateway, CheckStaticInput(address, mask, gateway));
    Check(IsContiguousMask(mask.value) == Contiguous(mask.value));

    const auto classMask = ClassDefaultMask(field);
    if (field >= 1 && field <= 127)
        Check(classMask == 0xFF000000u);
    else if (field >= 128 && field <= 191)
        Check(classMask == 0xFFFF0000u);
    else if (field >= 192 && field <= 223)
        Check(classMask == 0xFFFFFF00u);
    else
        Check(!classMask);

    const auto fix = FixAddressFirstField(field);
    if (field >= 224)
        Check(fix == FirstFieldFix{223, string_id::kFirstFieldTo223});
    else if (field == 127)
        Check(fix == FirstFieldFix{1, string_id::kLoopbackAddress});
    else if (field == 0)
        Check(fix == FirstFieldFix{1, string_id::kFirstFieldFrom1});
    else
        Check(!fix);
    Check(FixNonZeroFirstField(field) ==
          (field == 0 ? std::optional<FirstFieldFix>(FirstFieldFix{1, string_id::kFirstFieldFrom1})
                      : std::nullopt));

    const uint32_t v = address.value;
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF,
                  v & 0xFF);
    Check(FormatIpv4(v) == dotted);
    Check(Ipv4Value(Ipv4Field(v, 0), Ipv4Field(v, 1), Ipv4Field(v, 2), Ipv4Field(v, 3)) == v);
    return 0;
}
