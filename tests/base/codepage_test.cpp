/*
 * Checks how many bytes a UTF-8 text takes on the device, and the conversion to GBK and back. A
 * length is given even for text that GBK cannot hold, whereas the conversion to GBK refuses such
 * text as a whole.
 */
#include "base/codepage.h"

#include <gtest/gtest.h>

struct LengthCase {
    const char* text;
    int gbkBytes;
};

// GoogleTest finds this by the argument's type and shows the text instead of the struct's raw
// bytes.
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class GbkLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(GbkLength, CountsDeviceBytes) {
    EXPECT_EQ(GbkByteLength(GetParam().text), GetParam().gbkBytes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkLength,
                         ::testing::Values(LengthCase{"", 0}, LengthCase{"dhcp", 4},
                                           LengthCase{"請輸入PPPoE使用者名稱",
                                                      21},                      // 8 CJK + 5 ASCII
                                           LengthCase{"開始設定DHCP連接", 16},  // 6 CJK + 4 ASCII
                                           LengthCase{"確定，", 6},  // full-width comma counts 2
                                           LengthCase{"a\xF0\x9F\x98\x80"
                                                      "b",
                                                      4},                // emoji: not GBK, counts 2
                                           LengthCase{"x\xFFy", 3},      // stray byte counts 1
                                           LengthCase{"\xE7\xA2", 2}));  // cut sequence: 1 per byte

TEST(GbkConversion, RoundTripsChineseAndRefusesWhatGbkCannotHold) {
    std::optional<std::string> gbk = Utf8ToGbk("確定");
    ASSERT_TRUE(gbk);
    EXPECT_EQ(gbk->size(), 4u);
    EXPECT_EQ(GbkToUtf8(*gbk), "確定");
    EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(Utf8ToGbk("bad\xFF"));
    // On the way back a stray byte does not refuse the text: it becomes U+FFFD, the three bytes EF
    // BF BD.
    EXPECT_EQ(GbkToUtf8("ok\xFF"), "ok\xEF\xBF\xBD");
}
