// The command line's own rules: its options, the page checks it applies to typed values, the
// batch and results files, the neighbour table and the redaction of secrets. The lab tests
// (cli_lab_test.cpp) cover what goes on the wire.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/batch_file.h"
#include "cli/cli_options.h"
#include "cli/device_record.h"
#include "cli/job_input.h"
#include "cli/neighbour_table.h"
#include "cli/password_source.h"
#include "cli/progress.h"

namespace {

using Command = CliOptions::Command;

CliOptions Parse(std::vector<std::string> args) {
    return ParseCliOptions(args);
}

}  // namespace

TEST(CliOptions, ReadsEachCommand) {
    CliOptions pppoe =
        Parse({"--json", "pppoe", "--user", "a b", "--password-stdin", "--accept-agreement"});
    EXPECT_EQ(pppoe.command, Command::Pppoe) << pppoe.error;
    EXPECT_EQ(pppoe.user, "a b");
    EXPECT_TRUE(pppoe.passwordStdin && pppoe.json && pppoe.acceptAgreement);

    CliOptions st = Parse({"static", "10.0.0.5", "", "10.0.0.1"});
    EXPECT_EQ(st.command, Command::Static) << st.error;
    EXPECT_EQ(st.staticValues, (std::vector<std::string>{"10.0.0.5", "", "10.0.0.1"}));

    CliOptions recorded = Parse({"dhcp", "--transcript", "t.txt"});
    EXPECT_EQ(recorded.command, Command::Dhcp) << recorded.error;
    EXPECT_EQ(recorded.transcriptFile, "t.txt");

    CliOptions batch = Parse({"--batch", "b.csv", "--log", "l.csv"});
    EXPECT_EQ(batch.command, Command::Batch) << batch.error;
    EXPECT_EQ(batch.logFile, "l.csv");
    EXPECT_EQ(Parse({"agreement"}).command, Command::Agreement);
}

TEST(CliOptions, RefusesWhatCannotBeMeant) {
    const std::vector<std::vector<std::string>> refused{
        {},
        {"reboot"},
        {"dhcp", "extra"},
        {"static", "10.0.0.1", "255.0.0.0"},
        {"pppoe"},                                    // no user
        {"pppoe", "--user", "u", "--password", "x"},  // never from an argument
        {"pppoe", "--user", "u", "--password=x"},
        {"pppoe", "--user", "u", "--password-file", "f", "--password-stdin"},
        {"dhcp", "--user", "u"},
        {"dhcp", "--log", "l.csv"},
        {"--batch", "b.csv", "dhcp"},
        {"--batch", "b.csv", "--user", "u"},
        {"--batch", "b.csv", "--transcript", "t.txt"},  // one per device, beside the log
        {"dhcp", "--transcript"},
        {"--frobnicate", "dhcp"},
        {"pppoe", "--user"},
    };
    for (const auto& args : refused) {
        CliOptions o = ParseCliOptions(args);
        EXPECT_EQ(o.command, Command::None) << ::testing::PrintToString(args);
        EXPECT_FALSE(o.error.empty());
    }
}

namespace {

JobInput Static(std::string address, std::string mask, std::string gateway) {
    JobInput in;
    in.mode = "static";
    in.address = std::move(address);
    in.mask = std::move(mask);
    in.gateway = std::move(gateway);
    return in;
}

JobInput Pppoe(std::string user, std::string password) {
    JobInput in;
    in.mode = "pppoe";
    in.user = std::move(user);
    in.password = std::move(password);
    return in;
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

struct InputCase {
    JobInput input;
    int message;  // 0: accepted
};

}  // namespace

// The pages' messages, in the pages' order, for typed values.
TEST(CliJobInput, RefusesWithThePagesMessages) {
    const std::vector<InputCase> cases{
        {Pppoe("", ""), 120},  // user before password
        {Pppoe(std::string(65, 'u'), "p"), 0},
        {Pppoe(std::string(66, 'u'), "p"), 122},
        {Pppoe(Repeated("用", 33), "p"), 122},  // 33 Chinese characters are 66 bytes
        {Pppoe(Repeated("用", 32) + "u", "p"), 0},
        {Pppoe("u", ""), 121},
        {Pppoe("u", std::string(31, 'p')), 0},
        {Pppoe("u", std::string(32, 'p')), 123},
        {Pppoe("u\nenable", "p"), 152},
        {Pppoe("u", "p\r\nreboot"), 153},
        {Pppoe(" ", "p"), 0},
        {Static("", "255.0.0.0", "10.0.0.1"), 124},
        {Static("10.0.0.300", "255.0.0.0", "10.0.0.1"), 124},
        {Static("10.0.0.1", "255.0.255.0", "10.0.0.2"), 125},
        {Static("10.0.0.1", "bad", "10.0.0.2"), 125},
        {Static("10.0.0.1", "255.0.0.0", ""), 126},
        {Static("230.1.2.3", "", "1.1.1.1"), 127},
        {Static("127.0.0.1", "", "127.0.0.2"), 149},
        {Static("0.1.2.3", "", "1.1.1.1"), 150},
        {Static("10.0.0.1", "0.0.0.0", "10.0.0.2"), 150},
        {Static("10.0.0.1", "255.0.0.0", "0.0.0.2"), 150},
        {Static("10.0.0.1", "255.255.255.255", "10.0.0.2"), 128},
        {Static("192.168.1.0", "255.255.255.0", "192.168.1.1"), 128},
        {Static("192.168.1.10", "255.255.255.0", "192.168.2.1"), 151},
        {Static("192.168.1.255", "255.255.255.0", "192.168.1.1"), 0},
        {Static("10.0.0.1", "128.0.0.0", "1.2.3.4"), 0},
    };
    for (const InputCase& c : cases) {
        auto result = CheckJobInput(c.input);
        SCOPED_TRACE(c.input.mode + " " + c.input.user + " " + c.input.address + " " +
                     c.input.mask + " " + c.input.gateway);
        if (c.message == 0) {
            EXPECT_TRUE(std::holds_alternative<CheckedJob>(result));
        } else {
            ASSERT_TRUE(std::holds_alternative<InputRefusal>(result));
            EXPECT_EQ(std::get<InputRefusal>(result).message, c.message);
            EXPECT_EQ(std::get<InputRefusal>(result).detail.find(c.input.password),
                      c.input.password.empty() ? 0 : std::string::npos);
        }
    }
}

// A first field the page would correct is reported with the page's value, never changed.
TEST(CliJobInput, FirstFieldFixIsReportedNotApplied) {
    auto result = CheckJobInput(Static("230.1.2.3", "", "1.1.1.1"));
    ASSERT_TRUE(std::holds_alternative<InputRefusal>(result));
    EXPECT_NE(std::get<InputRefusal>(result).detail.find("223"), std::string::npos);
}

TEST(CliJobInput, StoresWhatThePagesStore) {
    struct Mask {
        const char* address;
        const char* mask;
        const char* stored;
    };
    for (const Mask& m : {Mask{"10.1.2.3", "", "255.0.0.0"}, Mask{"172.16.0.5", "-", "255.255.0.0"},
                          Mask{"200.1.1.9", "", "255.255.255.0"},
                          Mask{"200.1.1.9", "255.255.0.0", "255.255.0.0"}}) {
        JobInput in = Static(m.address, m.mask, "");
        in.gateway = std::string(m.address).substr(0, std::string(m.address).rfind('.')) + ".1";
        auto result = CheckJobInput(in);
        ASSERT_TRUE(std::holds_alternative<CheckedJob>(result)) << m.address;
        const CheckedJob& job = std::get<CheckedJob>(result);
        EXPECT_EQ(job.staticMask, m.stored);
        EXPECT_EQ(job.maskProposed, std::string(m.mask).empty() || std::string(m.mask) == "-");
    }
    // Leading zeros and spaces are the page's text form, "%d.%d.%d.%d".
    auto padded = CheckJobInput(Static(" 010.000.0.7 ", "255.0.0.0", "10.0.0.1"));
    ASSERT_TRUE(std::holds_alternative<CheckedJob>(padded));
    EXPECT_EQ(std::get<CheckedJob>(padded).staticIp, "10.0.0.7");

    auto pppoe = CheckJobInput(Pppoe("用户", "密码"));
    ASSERT_TRUE(std::holds_alternative<CheckedJob>(pppoe));
    EXPECT_EQ(std::get<CheckedJob>(pppoe).pppoeUser, "\xd3\xc3\xbb\xa7");
    EXPECT_EQ(std::get<CheckedJob>(pppoe).pppoePassword, "\xc3\xdc\xc2\xeb");
}

TEST(CliBatchFile, ReadsRowsAfterTheHeader) {
    std::string error;
    auto rows = ParseBatchRows(
        "mode,a,b,c\r\n\r\ndhcp,,,\npppoe,\"smith, j\",\"pa\"\"ss\"\nstatic,10.0.0.5,,10.0.0.1\n",
        &error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].input.mode, "dhcp");
    EXPECT_EQ((*rows)[1].input.user, "smith, j");
    EXPECT_EQ((*rows)[1].input.password, "pa\"ss");
    EXPECT_EQ((*rows)[1].line, 4);
    EXPECT_EQ((*rows)[2].input.mask, "");
    EXPECT_EQ((*rows)[2].input.gateway, "10.0.0.1");

    for (const char* bad : {"m\ndhcp,x\n", "m\nppp\n", "m\npppoe,a,b,c\n", "m\nstatic,1.1.1.1\n",
                            "m\npppoe,\"open\n"}) {
        error.clear();
        EXPECT_FALSE(ParseBatchRows(bad, &error)) << bad;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(CliBatchFile, ResultLinesQuoteWhatNeedsIt) {
    EXPECT_EQ(ResultLine({"t", "02:00:00:00:00:01", "192.168.100.1", "pppoe", "a,\"b\"", "ok"}),
              "t,02:00:00:00:00:01,192.168.100.1,pppoe,\"a,\"\"b\"\"\",ok");
    EXPECT_EQ(SplitCsvLine(CsvField("x,\"y\"\n")).value()[0], "x,\"y\"\n");
}

TEST(CliNeighbourTable, TakesOnlyCompleteEntriesOfTheAddress) {
    const char* table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.100.10   0x1         0x2         aa:aa:aa:aa:aa:aa     *        lab0\n"
        "192.168.100.1    0x1         0x0         00:00:00:00:00:00     *        lab0\n"
        "1.1.1.1          0x1         0x2         02:00:00:00:00:0A     *        lab0\n";
    EXPECT_EQ(MacFromArpTable(table, "192.168.100.1"), std::nullopt);  // incomplete
    EXPECT_EQ(MacFromArpTable(table, "192.168.100"), std::nullopt);
    EXPECT_EQ(MacFromArpTable(table, "1.1.1.1"), "02:00:00:00:00:0a");
}

TEST(CliBatchTranscript, OnePerDeviceBesideTheLog) {
    EXPECT_EQ(BatchTranscriptPath("/var/log/bench.csv", 3, "00:11:22:aa:bb:cc"),
              "/var/log/bench-row3-00-11-22-aa-bb-cc.txt");
    EXPECT_EQ(BatchTranscriptPath("results", 1, ""), "results-row1-unknown.txt");
    EXPECT_EQ(BatchTranscriptPath("", 1, "00:11:22:aa:bb:cc"), "");
}

TEST(CliProgress, NeverPrintsASecret) {
    std::FILE* human = std::tmpfile();
    std::FILE* machine = std::tmpfile();
    Progress progress(true, human, machine);
    progress.AddSecret("pw");
    progress.AddSecret("pwpw-long");
    progress.AddSecret("");
    progress.Step("command", "sent \"pppoe username u password pwpw-long\", ending \"pw\"",
                  {{"reply_end", "...pw...pwpw-long"}});
    auto read = [](std::FILE* f) {
        std::rewind(f);
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(f);
        return text;
    };
    const std::string h = read(human), m = read(machine);
    EXPECT_EQ(h.find("pw"), std::string::npos) << h;
    EXPECT_EQ(m.find("pw"), std::string::npos) << m;
    EXPECT_NE(m.find("\"reply_end\":\"...********...********\""), std::string::npos) << m;
}

TEST(CliPassword, TakesTheFirstLineWithoutItsEnd) {
    EXPECT_EQ(FirstLine("secret\r\nmore"), "secret");
    EXPECT_EQ(FirstLine("se cret\n"), "se cret");
    EXPECT_EQ(FirstLine(""), "");
    std::string error;
    EXPECT_FALSE(PasswordFromFile("/nonexistent/pw", &error));
    EXPECT_FALSE(error.empty());
}
