// The static address page's rules on arbitrary values: the verdict must be the one the seven
// tests in their order give, the class and first-field rules must hold for every first field,
// and the text form must be the four fields in dotted decimal.
//
// Input: for each of address, mask and gateway a byte (low bit: blank) and a u32 value; then
// a byte used as a first field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "pages/static_rules.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool PlainContiguous(uint32_t mask) {
    for (int k = 0; k < 32; ++k)
        if (mask == (0xFFFFFFFFu << k))
            return true;
    return false;
}

std::optional<InputVerdict> PlainCheck(Ipv4Input a, Ipv4Input m, Ipv4Input g) {
    using namespace staticip;
    if (a.blank)
        return InputVerdict{124, kAddressCtrl};
    if (m.blank || m.value == 0 || !PlainContiguous(m.value))
        return InputVerdict{125, kMaskCtrl};
    if (g.blank)
        return InputVerdict{126, kGatewayCtrl};
    if ((a.value & m.value) == a.value)
        return InputVerdict{128, kMaskCtrl};
    if ((a.value & m.value) != (g.value & m.value))
        return InputVerdict{151, kGatewayCtrl};
    return std::nullopt;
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

    Check(CheckStaticInput(address, mask, gateway) == PlainCheck(address, mask, gateway));
    Check(IsContiguousMask(mask.value) == PlainContiguous(mask.value));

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
        Check(fix == FirstFieldFix{223, 127});
    else if (field == 127)
        Check(fix == FirstFieldFix{1, 149});
    else if (field == 0)
        Check(fix == FirstFieldFix{1, 150});
    else
        Check(!fix);
    Check(FixNonZeroFirstField(field) ==
          (field == 0 ? std::optional<FirstFieldFix>(FirstFieldFix{1, 150}) : std::nullopt));

    const uint32_t v = address.value;
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF,
                  v & 0xFF);
    Check(FormatIpv4(v) == dotted);
    Check(Ipv4Value(Ipv4Field(v, 0), Ipv4Field(v, 1), Ipv4Field(v, 2), Ipv4Field(v, 3)) == v);
    return 0;
}
