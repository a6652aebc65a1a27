// The fake-iad program's command line: what each form gives, and the reason for each refusal.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "named_rows.h"
#include "tools/fake_iad/fake_iad_options.h"

namespace {

using fakeiad::ParseFakeIadOptions;

// One command line and its outcome. With `why` set, the refusal text must match it exactly; with
// `why` null, the address, port and noDelay below are compared. Refusal rows leave those three at
// their defaults, since nothing looks at them.
struct OptionsCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    const char* why;                     // null: accepted
    const char* address = "";
    int port = 0;
    bool noDelay = false;
};

using named_rows::PrintTo;

class FakeIadOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(FakeIadOptionsTest, ParsesOrSaysWhy) {
    const OptionsCase& c = GetParam();
    // The parser gets what main would get, program name first, so the count passed is one more
    // than the row's arguments.
    std::vector<const char*> argv{"fake-iad"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string why;
    const auto options = ParseFakeIadOptions(static_cast<int>(argv.size()), argv.data(), &why);
    if (c.why) {
        EXPECT_FALSE(options);
        EXPECT_EQ(why, c.why);
        // Leaves before the checks below, which dereference the options.
        return;
    }
    ASSERT_TRUE(options) << why;
    EXPECT_EQ(options->address, c.address);
    EXPECT_EQ(options->port, c.port);
    EXPECT_EQ(options->noDelay, c.noDelay);
}

// Rows without --listen expect port 23. The --listen refusals cover a missing port, an empty one,
// trailing letters, and 65536, one above the highest TCP port, 65535; port 0 is accepted. The
// --stdio row also names a scenario, so its clash with --listen is the reason left for refusing
// it.
INSTANTIATE_TEST_SUITE_P(
    FakeIad, FakeIadOptionsTest,
    ::testing::Values(
        OptionsCase{
            "TelnetOnEveryAddressByDefault", {"--scenario", "a.scn"}, nullptr, "0.0.0.0", 23},
        OptionsCase{"ListenSplitsAtTheLastColon",
                    {"--listen", "127.0.0.2:2323", "--scenario", "a.scn"},
                    nullptr,
                    "127.0.0.2",
                    2323},
        OptionsCase{"NoDelayOnlyWhenAsked",
                    {"--nodelay", "--scenario", "a.scn"},
                    nullptr,
                    "0.0.0.0",
                    23,
                    true},
        OptionsCase{"StdioTakesNoPort",
                    {"--stdio", "--scenario", "a.scn", "--listen", "127.0.0.1:23"},
                    "--stdio plays on the standard input and output, not on a port"},
        OptionsCase{"PortZeroLetsTheKernelChoose",
                    {"--scenario", "a.scn", "--listen", "127.0.0.1:0"},
                    nullptr,
                    "127.0.0.1",
                    0},
        OptionsCase{"ScenarioIsRequired", {"--transcript", "t"}, "--scenario is required"},
        OptionsCase{"OptionWithoutValue", {"--scenario"}, "missing value after --scenario"},
        OptionsCase{"UnknownOption", {"--port", "23"}, "unknown option --port"},
        OptionsCase{"ListenWithoutPort",
                    {"--scenario", "a.scn", "--listen", "127.0.0.1"},
                    "--listen takes ADDR:PORT"},
        OptionsCase{"ListenWithEmptyPort",
                    {"--scenario", "a.scn", "--listen", "127.0.0.1:"},
                    "--listen takes ADDR:PORT"},
        OptionsCase{"ListenWithWordPort",
                    {"--scenario", "a.scn", "--listen", "127.0.0.1:23x"},
                    "--listen takes ADDR:PORT"},
        OptionsCase{"ListenAbovePortRange",
                    {"--scenario", "a.scn", "--listen", "127.0.0.1:65536"},
                    "--listen takes ADDR:PORT"}),
    RowName);

// Once --help is met, neither --bogus, which would be refused as an unknown option, nor the
// absence of --scenario keeps the parse from succeeding.
TEST(FakeIadOptions, HelpWinsOverWhatFollows) {
    const char* argv[] = {"fake-iad", "--help", "--bogus"};
    std::string why;
    const auto options = ParseFakeIadOptions(3, argv, &why);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);
}

}  // namespace
