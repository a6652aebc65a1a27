// The core's own lines speak for the program that runs them: each begins with its name, and
// the ICMP advice leads to its own manual page.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "base/login_settings.h"
#include "base/program_name.h"
#include "monitor/socket_check.h"

namespace {

// Only text that ends in a newline counts as a line, so "a\nb" gives just "a" and an unfinished
// tail is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

class ProgramNameTest : public ::testing::TestWithParam<const char*> {
  protected:
    // The program name outlives a test, so it is put back for whatever runs next in this process.
    void TearDown() override { SetProgramName("tarnvex-mini"); }
};

}  // namespace

TEST_P(ProgramNameTest, BeginsTheCoresLinesAndNamesItsManualPage) {
    const std::string name = GetParam();
    SetProgramName(GetParam());
    EXPECT_EQ(ProgramName(), name);

    std::string warnings;
    ParseLoginSettings("[other]\nnonsense\n[login]\ncolour=blue\nuser=a\x01\n", "f", warnings);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/tarnvex-mini.conf"));  // a folder, not a file
    ReadLoginSettings(dir.path() + "/tarnvex-mini.conf", warnings);
    // The advice gets its newline here because Lines would otherwise drop it.
    warnings += MonitorSocketAdvice(13) + "\n";
    const std::vector<std::string> lines = Lines(warnings);
    // The loop below would pass on no lines at all, and back() needs at least one, so a wrong
    // count stops the test here.
    ASSERT_EQ(lines.size(), 6u) << warnings;
    // rfind with position 0 matches only at the start of the line. The ": " after the name keeps
    // "tarnvex-mini-cli: " from passing for "tarnvex-mini".
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind(name + ": ", 0), 0u) << line;
    EXPECT_NE(lines.back().find("(see man " + name + ", ICMP PERMISSION)"), std::string::npos)
        << lines.back();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramNameTest,
                         ::testing::Values("tarnvex-mini", "tarnvex-mini-cli"),
                         [](const auto& info) {
                             // The parameters hold hyphens, which googletest does not allow in
                             // test names, so the position in the list picks the name.
                             return std::string(info.index == 0 ? "Wizard" : "CommandLine");
                         });
