#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "input/pppoe_rules.h"
#include "input/static_rules.h"
#include "named_rows.h"

void PrintTo(const InputVerdict& v, std::ostream* os) {
    *os << "message " << v.message << " field " << static_cast<int>(v.field);
}
void PrintTo(const FirstFieldFix& f, std::ostream* os) {
    *os << "field " << f.field << " message " << f.message;
}

namespace {

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// In UTF-8 this character takes three bytes, so a length rule that counted the bytes of the
// std::string would give other results than the rows expect.
const std::string kHan = "中";  // two code page 936 bytes

constexpr InputVerdict::Field kUser = InputVerdict::Field::PppoeUser;
constexpr InputVerdict::Field kPassword = InputVerdict::Field::PppoePassword;

struct PppoeCase {
    const char* name;
    // A std::string and not a const char*, so that a row can carry a NUL: std::string("a\0b", 3)
    // keeps all three bytes, where a plain literal would end after "a".
    std::string user;
    std::string password;
    std::optional<InputVerdict> verdict;
};

using named_rows::PrintTo;

class PppoeRule : public ::testing::TestWithParam<PppoeCase> {};

// The user is judged before the password, and length before characters: 65 letters plus a line
// feed make 66 bytes and give 122, not the 152 of a forbidden character.
TEST_P(PppoeRule, Judges) {
    EXPECT_EQ(CheckPppoeInput(GetParam().user, GetParam().password), GetParam().verdict);
}

// A user name may take 65 bytes and a password 31, counted in the code page. 33 double-byte
// characters are 66 bytes and fail with 122, while 32 of them plus one letter are 65 and pass. For
// the password, 16 double-byte characters make 32 and fail with 123. Spaces are not trimmed: 1 +
// 64 + 1 is 66.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PppoeRule,
    ::testing::Values(
        PppoeCase{"BothEmptyNamesTheUserFirst", "", "", InputVerdict{120, kUser}},
        PppoeCase{"User65BytesPasses", std::string(65, 'u'), "p", std::nullopt},
        PppoeCase{"User66Bytes", std::string(66, 'u'), "p", InputVerdict{122, kUser}},
        PppoeCase{"User33DoubleByteCharacters", Repeat(kHan, 33), "p", InputVerdict{122, kUser}},
        PppoeCase{"User32DoubleBytePlusOne", Repeat(kHan, 32) + "u", "p", std::nullopt},
        PppoeCase{"LongUserBeforeEmptyPassword", std::string(66, 'u'), "",
                  InputVerdict{122, kUser}},
        PppoeCase{"PasswordEmpty", "u", "", InputVerdict{121, kPassword}},
        PppoeCase{"Password31BytesPasses", "u", std::string(31, 'p'), std::nullopt},
        PppoeCase{"Password32Bytes", "u", std::string(32, 'p'), InputVerdict{123, kPassword}},
        PppoeCase{"Password16DoubleByteCharacters", "u", Repeat(kHan, 16),
                  InputVerdict{123, kPassword}},
        PppoeCase{"OneSpaceIsAUserName", " ", "p", std::nullopt},
        PppoeCase{"SpacesCountInTheLength", " " + std::string(64, 'u') + " ", "p",
                  InputVerdict{122, kUser}},
        PppoeCase{"TraditionalChinesePasses", "測試用戶", "密碼 1", std::nullopt}),
    RowName);

// Texts that would add commands of their own to the IAD's command line, or that the code page
// cannot carry.
INSTANTIATE_TEST_SUITE_P(
    UnsafeText, PppoeRule,
    ::testing::Values(
        PppoeCase{"LineBreakInUser", "user\r\nreboot", "p", InputVerdict{152, kUser}},
        PppoeCase{"LineFeedInPassword", "u", "p\nsave", InputVerdict{153, kPassword}},
        PppoeCase{"TabInUser", "a\tb", "p", InputVerdict{152, kUser}},
        PppoeCase{"EscapeInPassword", "u", "p\x1b[A", InputVerdict{153, kPassword}},
        PppoeCase{"NulInUser", std::string("a\0b", 3), "p", InputVerdict{152, kUser}},
        PppoeCase{"DeleteInUser", "a\x7f", "p", InputVerdict{152, kUser}},
        PppoeCase{"NextLineC1InPassword", "u", "p\xc2\x85", InputVerdict{153, kPassword}},
        PppoeCase{"CharacterOutsideTheCodePage", "user\xf0\x9f\x98\x80", "p",
                  InputVerdict{152, kUser}},
        PppoeCase{"NotUtf8", "u", "p\xff", InputVerdict{153, kPassword}},
        PppoeCase{"UserJudgedBeforePassword", "a\nb", "", InputVerdict{152, kUser}},
        PppoeCase{"LengthJudgedFirst", std::string(65, 'u') + "\n", "p", InputVerdict{122, kUser}},
        PppoeCase{"EmptyPasswordBeforeItsCharacters", "u", "", InputVerdict{121, kPassword}}),
    RowName);

uint32_t Ip(int a, int b, int c, int d) {
    return Ipv4Value(a, b, c, d);
}
Ipv4Input Set(int a, int b, int c, int d) {
    return {false, Ip(a, b, c, d)};
}
constexpr Ipv4Input kBlank{true, 0};
constexpr InputVerdict::Field kAddress = InputVerdict::Field::Address;
constexpr InputVerdict::Field kMask = InputVerdict::Field::Mask;
constexpr InputVerdict::Field kGateway = InputVerdict::Field::Gateway;

struct StaticCase {
    const char* name;
    // In the order CheckStaticInput takes them. All three have the same type, so the compiler
    // would not notice a swap.
    Ipv4Input address, mask, gateway;
    std::optional<InputVerdict> verdict;
};

class StaticRule : public ::testing::TestWithParam<StaticCase> {};

TEST_P(StaticRule, Judges) {
    const StaticCase& c = GetParam();
    EXPECT_EQ(CheckStaticInput(c.address, c.mask, c.gateway), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, StaticRule,
    ::testing::Values(
        StaticCase{"Accepted", Set(192, 168, 1, 10), Set(255, 255, 255, 0), Set(192, 168, 1, 1),
                   std::nullopt},
        StaticCase{"AddressTestedFirst", kBlank, kBlank, kBlank, InputVerdict{124, kAddress}},
        StaticCase{"MaskBlank", Set(10, 0, 0, 1), kBlank, Set(10, 0, 0, 2),
                   InputVerdict{125, kMask}},
        StaticCase{"MaskZeroButNotBlank", Set(10, 0, 0, 1), Set(0, 0, 0, 0), Set(10, 0, 0, 2),
                   InputVerdict{125, kMask}},
        StaticCase{"MaskWithAHole", Set(10, 0, 0, 1), Set(255, 0, 255, 0), Set(10, 0, 0, 2),
                   InputVerdict{125, kMask}},
        StaticCase{"MaskFromTheWrongEnd", Set(10, 0, 0, 1), Set(0, 0, 0, 255), Set(10, 0, 0, 2),
                   InputVerdict{125, kMask}},
        StaticCase{"InvalidMaskBeforeBlankGateway", Set(10, 0, 0, 1), Set(255, 0, 255, 0), kBlank,
                   InputVerdict{125, kMask}},
        StaticCase{"GatewayBlank", Set(192, 168, 1, 10), Set(255, 255, 255, 0), kBlank,
                   InputVerdict{126, kGateway}},
        StaticCase{"HostMaskLeavesNoHost", Set(10, 0, 0, 1), Set(255, 255, 255, 255),
                   Set(10, 0, 0, 2), InputVerdict{128, kMask}},
        StaticCase{"NetworkAddress", Set(192, 168, 1, 0), Set(255, 255, 255, 0),
                   Set(192, 168, 1, 1), InputVerdict{128, kMask}},
        StaticCase{"BroadcastAddressPasses", Set(192, 168, 1, 255), Set(255, 255, 255, 0),
                   Set(192, 168, 1, 1), std::nullopt},
        StaticCase{"GatewayInAnotherNetwork", Set(192, 168, 1, 10), Set(255, 255, 255, 0),
                   Set(192, 168, 2, 1), InputVerdict{151, kGateway}},
        StaticCase{"ShortestMask", Set(10, 0, 0, 1), Set(128, 0, 0, 0), Set(1, 2, 3, 4),
                   std::nullopt},
        StaticCase{"GatewayEqualToTheAddressPasses", Set(10, 1, 1, 1), Set(255, 0, 0, 0),
                   Set(10, 1, 1, 1), std::nullopt},
        StaticCase{"PartlyBlankCountsAsZeros", Set(10, 1, 2, 0), Set(255, 0, 0, 0),
                   Set(10, 0, 0, 1), std::nullopt},
        StaticCase{"FirstFieldRangeIsNotTestedHere", Set(230, 1, 1, 1), Set(255, 0, 0, 0),
                   Set(230, 0, 0, 1), std::nullopt}),
    RowName);

TEST(MaskShape, OnlyTheThirtyTwoContiguousMasks) {
    int accepted = 0;
    for (int k = 0; k < 32; ++k) {
        EXPECT_TRUE(IsContiguousMask(0xFFFFFFFFu << k)) << k;
        ++accepted;
    }
    // Each value breaks the run of ones in its own way: 0x7FFFFFFF lacks the top bit, 0xFFFFFFFD
    // has a hole at bit 1, and 0xFE000001 has a stray bit at the low end.
    for (uint32_t mask : {0u, 0x7FFFFFFFu, 0xFF00FF00u, 0xFFFFFFFDu, 0x000000FFu, 0xFE000001u})
        EXPECT_FALSE(IsContiguousMask(mask)) << std::hex << mask;
    EXPECT_EQ(accepted, 32);
}

// The rows hold both ends of each class. 127 still gets the class A mask, although
// FixAddressFirstField would correct it; 0 and the values from 224 up have no default.
TEST(ClassDefaultMask, FollowsTheAddressClass) {
    const struct {
        int first;
        std::optional<uint32_t> mask;
    } cases[] = {
        {0, std::nullopt},           {1, Ip(255, 0, 0, 0)},       {127, Ip(255, 0, 0, 0)},
        {128, Ip(255, 255, 0, 0)},   {172, Ip(255, 255, 0, 0)},   {191, Ip(255, 255, 0, 0)},
        {192, Ip(255, 255, 255, 0)}, {223, Ip(255, 255, 255, 0)}, {224, std::nullopt},
        {255, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassDefaultMask(c.first), c.mask) << c.first;
}

TEST(FirstFieldRules, CorrectOnlyImpossibleFirstFields) {
    // In a fix, the first number is the corrected field and the second the message.
    // FirstFieldFix{223, 127} thus means "set to 223 and show message 127", and has nothing to do
    // with the address 127.
    const struct {
        int first;
        std::optional<FirstFieldFix> address;
        std::optional<FirstFieldFix> nonZero;
    } cases[] = {
        {0, FirstFieldFix{1, 150}, FirstFieldFix{1, 150}},
        {1, std::nullopt, std::nullopt},
        {126, std::nullopt, std::nullopt},
        {127, FirstFieldFix{1, 149}, std::nullopt},
        {128, std::nullopt, std::nullopt},
        {223, std::nullopt, std::nullopt},
        {224, FirstFieldFix{223, 127}, std::nullopt},
        {230, FirstFieldFix{223, 127}, std::nullopt},
        {255, FirstFieldFix{223, 127}, std::nullopt},
    };
    // The two functions differ from 127 on: the address rule turns 127 into 1 and 224 into 223,
    // while the non-zero rule leaves both alone and corrects just 0.
    for (const auto& c : cases) {
        EXPECT_EQ(FixAddressFirstField(c.first), c.address) << c.first;
        EXPECT_EQ(FixNonZeroFirstField(c.first), c.nonZero) << c.first;
    }
}

TEST(Ipv4Text, LeftmostFieldIsTheTopByte) {
    // 192 is C0, 168 is A8, 1 is 01 and 10 is 0A, read from the top byte down.
    EXPECT_EQ(Ip(192, 168, 1, 10), 0xC0A8010Au);
    EXPECT_EQ(FormatIpv4(0xC0A8010Au), "192.168.1.10");
    EXPECT_EQ(FormatIpv4(Ip(10, 1, 2, 0)), "10.1.2.0");
    EXPECT_EQ(FormatIpv4(0xFFFFFFFFu), "255.255.255.255");
    // Field indexes count from the left, so 0 is the top byte and 3 the lowest.
    EXPECT_EQ(Ipv4Field(Ip(1, 2, 3, 4), 0), 1);
    EXPECT_EQ(Ipv4Field(Ip(1, 2, 3, 4), 3), 4);
}

TEST(Ipv4Text, DottedAddressesAsCopied) {
    using Fields = std::array<int, 4>;
    // White space is accepted around the address but not inside it. A field has one to three
    // digits read as decimal, so "010" is 10 and not octal 8. "300" gets through because the
    // parser does not test the range; a caller must limit the value itself.
    const struct {
        const char* text;
        std::optional<Fields> fields;
    } cases[] = {
        {"192.168.1.10", Fields{192, 168, 1, 10}},
        {"10.0.0.1", Fields{10, 0, 0, 1}},
        {" 172.16.0.5\r\n", Fields{172, 16, 0, 5}},
        {"010.001.000.300", Fields{10, 1, 0, 300}},
        {"192", std::nullopt},
        {"10.1.2", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {"1.2.3.4/24", std::nullopt},
        {"1. 2.3.4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDottedFields(c.text), c.fields) << c.text;
}

TEST(Ipv4Text, PastedAddressesWithOrWithoutTheirPrefix) {
    using Fields = std::array<int, 4>;
    // Two kinds of nothing appear here: an empty pasted means the text is refused, while an empty
    // prefix inside it means an address without "/". A prefix of 0 is a third case and is kept as
    // 0. Unlike an address field, a prefix may not have a leading zero, so "/024" is refused.
    const struct {
        const char* text;
        std::optional<PastedAddress> pasted;
    } cases[] = {
        {"192.168.1.10", PastedAddress{Fields{192, 168, 1, 10}, std::nullopt}},
        {"192.168.1.10/24", PastedAddress{Fields{192, 168, 1, 10}, 24}},
        {" 10.0.0.1/8\r\n", PastedAddress{Fields{10, 0, 0, 1}, 8}},
        {"10.0.0.1/0", PastedAddress{Fields{10, 0, 0, 1}, 0}},
        {"10.0.0.1/32", PastedAddress{Fields{10, 0, 0, 1}, 32}},
        {"10.0.0.1/024", std::nullopt},
        {"10.0.0.1/33", std::nullopt},
        {"10.0.0.1/", std::nullopt},
        {"10.0.0.1/2a", std::nullopt},
        {"10.0.0.1 /24", std::nullopt},
        {"10.0.0.1/ 24", std::nullopt},
        {"10.0.0/24", std::nullopt},
        {"/24", std::nullopt},
        {"10.0.0.1/24/8", std::nullopt},
        {"24", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePastedAddress(c.text), c.pasted) << c.text;
}

TEST(Ipv4Text, PrefixMasksLeaveHostAndNetworkBits) {
    EXPECT_EQ(PrefixMask(24), 0xFFFFFF00u);
    EXPECT_EQ(PrefixMask(1), 0x80000000u);
    EXPECT_EQ(PrefixMask(31), 0xFFFFFFFEu);
    EXPECT_EQ(PrefixMask(19), 0xFFFFE000u);
    // 0 and 32 are valid when pasted but have no mask here, so whoever takes a prefix from
    // ParsePastedAddress must handle the empty result.
    for (int prefix : {0, 32, -1, 33})
        EXPECT_EQ(PrefixMask(prefix), std::nullopt) << prefix;
    // The dereference relies on a mask existing for the whole range from 1 to 31.
    for (int prefix = 1; prefix <= 31; ++prefix)
        EXPECT_TRUE(IsContiguousMask(*PrefixMask(prefix))) << prefix;
}

}  // namespace
