#include "base/string_table.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/version.h"

namespace {

std::string Utf8(int id) {
    return LoadResString(id).toStdString();
}

}  // namespace

TEST(StringTable, HoldsEveryEntryTheWizardLoads) {
    std::vector<int> wanted = {103};
    for (int id = 105; id <= 116; ++id)
        wanted.push_back(id);
    for (int id = 120; id <= 128; ++id)
        wanted.push_back(id);
    for (int id : {133, 134, 135})
        wanted.push_back(id);
    for (int id = 137; id <= 154; ++id)
        wanted.push_back(id);
    // Vector equality compares order too: the 43 ids must come back ascending, and an extra entry
    // fails as surely as a missing one.
    EXPECT_EQ(ResStringIds(), wanted);
    for (int id : wanted) {
        EXPECT_FALSE(LoadResString(id).isEmpty()) << id;
        // Every text travels as a code page 936 byte string.
        EXPECT_TRUE(Utf8ToGbk(Utf8(id))) << id;
    }
    // An id without an entry gives a null string, which isNull tells apart from an entry that is
    // merely empty.
    EXPECT_TRUE(LoadResString(104).isNull());
    EXPECT_TRUE(LoadResString(0).isNull());
}

// Lengths that windows are sized by; the quoted spaces of 128, 134 and 135 count.
struct ByteLength {
    int id;
    int bytes;
};

void PrintTo(const ByteLength& c, std::ostream* os) {
    *os << "string " << c.id;
}

class StringBytes : public ::testing::TestWithParam<ByteLength> {};

TEST_P(StringBytes, HasTheLengthItsWindowIsSizedBy) {
    EXPECT_EQ(GbkByteLength(Utf8(GetParam().id)), GetParam().bytes) << GetParam().id;
}

INSTANTIATE_TEST_SUITE_P(Entries, StringBytes,
                         ::testing::Values(ByteLength{120, 21}, ByteLength{128, 54},
                                           ByteLength{134, 54}, ByteLength{135, 48},
                                           ByteLength{137, 17}, ByteLength{138, 16},
                                           ByteLength{139, 18}, ByteLength{110, 4}),
                         [](const auto& info) { return "entry" + std::to_string(info.param.id); });

TEST(StringTable, AgreementHasItsTitleClausesAndLineFeeds) {
    const std::string title = Utf8(141);
    ASSERT_GT(title.size(), 31u);
    // Thirty leading spaces: the first other character is at index 30.
    EXPECT_EQ(title.find_first_not_of(' '), 30u);
    for (int id : {141, 142, 143, 144, 146})
        EXPECT_TRUE(Utf8(id).ends_with("\n\n")) << id;
    EXPECT_FALSE(Utf8(147).ends_with("\n"));
    EXPECT_EQ(Utf8(148), "\n");

    // Clauses 1 to 9 stand in the entries the page joins, in order.
    const std::vector<std::pair<int, std::vector<int>>> clauses = {
        {142, {1, 2, 3}}, {143, {4, 5}}, {144, {6}}, {146, {7, 8}}, {147, {9}}};
    for (const auto& [id, numbers] : clauses) {
        const std::string entry = Utf8(id);
        size_t from = 0;
        for (int n : numbers) {
            // The search starts one past the previous clause's number, so in 142 a "2. " standing
            // only before "1. " is not found. After a miss, from stays put and the remaining
            // clauses are still looked for.
            size_t at = entry.find(std::to_string(n) + ". ", from);
            EXPECT_NE(at, std::string::npos) << "clause " << n << " in " << id;
            from = at == std::string::npos ? from : at + 1;
        }
    }

    const QString agreement = LoadAgreementText();
    EXPECT_EQ(agreement, LoadResString(141) + LoadResString(142) + LoadResString(143) +
                             LoadResString(144) + LoadResString(146) + LoadResString(147) + "\n");
    EXPECT_FALSE(agreement.contains(LoadResString(145)));
}

// The page shows the label it has always shown, "版本 1.0", the release line it belongs to;
// the program's own version (--version, the manual pages, the package) is of that line.
TEST(StringTable, VersionLabelIsTheProgramsReleaseLine) {
    const std::string version = kTarnvexVersion;
    EXPECT_EQ(Utf8(145), "版本 1.0");
    EXPECT_EQ(version.substr(0, version.find('.')), "1") << version;
}
