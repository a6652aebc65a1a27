// The command line's own rules: its options, the page checks it applies to typed values, the
// batch and results files, the escaping of outside text and the neighbour table. The lab
// tests (cli_lab_test.cpp, batch_lab_test.cpp) cover what goes on the wire.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/login_settings.h"
#include "base/text_escape.h"
#include "cli/batch/batch_file.h"
#include "cli/batch/batch_voice.h"
#include "cli/batch/log_resume.h"
#include "cli/batch/results_log.h"
#include "cli/batch/row_dispatch.h"
#include "cli/batch/row_source.h"
#include "cli/cli_app.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/device_record.h"
#include "cli/device_run.h"
#include "cli/duration_words.h"
#include "cli/job_input.h"
#include "cli/password_source.h"
#include "cli/ports/neighbour_table.h"
#include "cli/progress.h"

namespace {

using Command = CliOptions::Command;
using Verbosity = CliOptions::Verbosity;

// The rewind puts the position back to the start, and it is also the positioning call stdio
// demands between writing to a stream and reading from it: the tests give Progress this same FILE
// and read here what it wrote. c is an int so that EOF stays distinct from the byte 0xFF.
std::string ReadAll(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

}  // namespace

// Every option with a value takes it after "=" too; flags take none.
TEST(CliOptions, ReadsEachCommandAndForm) {
    // Members after command have defaults, so a case can stop at the last value it cares about.
    // The braces fill them by position: a case that sets just the verbosity needs six empty
    // strings before it, and a new member in the middle would shift the values of the longer
    // cases.
    struct Case {
        std::vector<std::string> args;
        Command command;
        std::string user{}, passwordFile{}, loginUser{}, loginFile{}, batch{}, log{};
        Verbosity verbosity = Verbosity::Normal;
    };
    // --user= with nothing behind it counts as a given, empty user and passes the parser; it is
    // CheckJobInput that refuses an empty user, with message 120. A pppoe with no --user at all
    // fails in the parser already, as RefusesWhatCannotBeMeant shows. The word after -- is still
    // read as the command.
    const std::vector<Case> cases{
        {{"--json", "pppoe", "--user", "a b", "--password-stdin", "--accept-agreement"},
         Command::Pppoe,
         "a b"},
        {{"pppoe", "--user=alice", "--password-file=pw"}, Command::Pppoe, "alice", "pw"},
        {{"pppoe", "--user=", "-q"}, Command::Pppoe, "", "", "", "", "", "", Verbosity::Quiet},
        {{"-v", "dhcp", "--login-user=admin", "--login-password-file=lp"},
         Command::Dhcp,
         "",
         "",
         "admin",
         "lp",
         "",
         "",
         Verbosity::Verbose},
        {{"--login-user", "admin", "--login-password-stdin", "static", "1.2.3.4", "", "1.2.3.1"},
         Command::Static,
         "",
         "",
         "admin"},
        {{"--batch=b.csv", "--log=l.csv"}, Command::Batch, "", "", "", "", "b.csv", "l.csv"},
        {{"--batch", "b.csv", "--log", "l.csv", "--quiet"},
         Command::Batch,
         "",
         "",
         "",
         "",
         "b.csv",
         "l.csv",
         Verbosity::Quiet},
        {{"agreement"}, Command::Agreement},
        {{"--", "dhcp"}, Command::Dhcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        // A refused line comes back as Command::None with its reason in error, so streaming
        // o.error makes a failure here say why the parser refused.
        EXPECT_EQ(o.command, c.command) << o.error;
        EXPECT_EQ(o.user, c.user);
        EXPECT_EQ(o.passwordFile, c.passwordFile);
        EXPECT_EQ(o.loginUser, c.loginUser);
        EXPECT_EQ(o.loginPasswordFile, c.loginFile);
        EXPECT_EQ(o.batchFile, c.batch);
        EXPECT_EQ(o.logFile, c.log);
        EXPECT_EQ(o.verbosity, c.verbosity);
    }
    const CliOptions st = ParseCliOptions({"static", "10.0.0.5", "", "10.0.0.1"});
    EXPECT_EQ(st.staticValues, (std::vector<std::string>{"10.0.0.5", "", "10.0.0.1"}));

    const CliOptions recorded = ParseCliOptions({"dhcp", "--transcript=t.txt"});
    EXPECT_EQ(recorded.command, Command::Dhcp) << recorded.error;
    EXPECT_EQ(recorded.transcriptFile, "t.txt");

    // A line's batch: attempts, a run that does not go on from its log, a check alone.
    const CliOptions line =
        ParseCliOptions({"--batch", "b.csv", "--log=l.csv", "--retry=2", "--again", "--dry-run"});
    // --again is accepted because --log is given with it; a batch with --again and no log is among
    // the refused lines of the next test. Two retries are inside the accepted range, while -1 and
    // 10 are refused there.
    EXPECT_EQ(line.command, Command::Batch) << line.error;
    EXPECT_EQ(line.retries, 2);
    EXPECT_TRUE(line.again);
    EXPECT_TRUE(line.dryRun);
    const CliOptions plain = ParseCliOptions({"--batch", "b.csv"});
    EXPECT_EQ(plain.retries, 0);
    EXPECT_FALSE(plain.again || plain.dryRun);
    // With no --metrics-dir the folder stays empty. An empty folder typed by the user cannot be
    // mistaken for this, because the parser refuses --metrics-dir= outright.
    EXPECT_EQ(plain.metricsDir, "");
    // A station's metrics folder, in either form.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--batch", "b.csv", "--metrics-dir", "/var/lib/m"},
             {"--batch=b.csv", "--metrics-dir=/var/lib/m", "--ports", "usb0"}}) {
        const CliOptions station = ParseCliOptions(args);
        EXPECT_EQ(station.command, Command::Batch) << station.error;
        EXPECT_EQ(station.metricsDir, "/var/lib/m");
    }

    // A station on the line's queue: libpq's words as one value, the station's name, and the
    // service unit's form, --queue=WORDS, whose words hold '=' themselves.
    const CliOptions station = ParseCliOptions(
        {"--queue=service=line sslmode=verify-full", "--ports", "p1,p2", "--station", "bench 2",
         "--log", "l.csv", "--retry", "1", "--metrics-dir", "/var/lib/m"});
    EXPECT_EQ(station.command, Command::Batch) << station.error;
    EXPECT_TRUE(station.queueGiven);
    // The option's name ends at the first = of the argument, so the value is everything behind
    // --queue=, with its own = signs and its space. Splitting at the last = would leave
    // verify-full alone. The command is Batch although no --batch was given.
    EXPECT_EQ(station.queueConninfo, "service=line sslmode=verify-full");
    EXPECT_EQ(station.station, "bench 2");
    EXPECT_EQ(station.ports, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(station.metricsDir, "/var/lib/m");
    const CliOptions defaults = ParseCliOptions({"--queue="});
    EXPECT_EQ(defaults.command, Command::Batch) << defaults.error;
    // An empty value is still a given queue, and queueGiven has to carry that fact: an empty
    // queueConninfo by itself cannot tell --queue= from no --queue. stationGiven does the same for
    // the name, which was not typed here.
    EXPECT_TRUE(defaults.queueGiven && defaults.queueConninfo.empty() && !defaults.stationGiven);

    using Action = CliOptions::QueueAction;
    // The defaults are expectations too: the loop compares file, rows and silentAfter for every
    // case, so an init that left something in queueFile would fail. silentAfter stays 0 when
    // --silent-after is not given.
    struct QueueCase {
        std::vector<std::string> args;
        Action action;
        std::string file{};
        std::vector<long long> rows{};
        int silentAfter = 0;
    };
    for (const QueueCase& c : {
             QueueCase{{"queue", "init", "host=/run/pg"}, Action::Init},
             QueueCase{{"queue", "init", "", "--silent-after=15"}, Action::Init, "", {}, 15},
             QueueCase{{"--json", "queue", "status", "postgresql://q/line"}, Action::Status},
             QueueCase{{"queue", "import", "service=line", "rows.csv"}, Action::Import, "rows.csv"},
             QueueCase{{"queue", "export", "service=line", "-"}, Action::Export, "-"},
             QueueCase{
                 {"queue", "requeue", "service=line", "4", "17"}, Action::Requeue, "", {4, 17}},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        ASSERT_EQ(o.command, Command::Queue) << o.error;
        EXPECT_EQ(o.queueAction, c.action);
        // The connection words follow the action: index 2 in {queue, init, words}, and index 3
        // when --json stands in front and moves the rest by one. A case with another option in
        // front would need its own index.
        EXPECT_EQ(o.queueConninfo, c.args[c.args[0] == "--json" ? 3 : 2]);
        EXPECT_EQ(o.queueFile, c.file);
        EXPECT_EQ(o.requeueRows, c.rows);
        EXPECT_EQ(o.silentAfter, c.silentAfter);
    }
}

TEST(CliOptions, RefusesWhatCannotBeMeant) {
    // The loop checks that there is an error, not which one, so a new line should be valid in
    // every other respect or it may pass for the wrong reason. Numbers are probed from outside
    // their limits: retries of -1 and 10, a --silent-after of 1 and 86401, a station name of 65
    // bytes.
    const std::vector<std::vector<std::string>> refused{
        {},
        {"reboot"},
        {"dhcp", "extra"},
        {"static", "10.0.0.1", "255.0.0.0"},
        {"pppoe"},                                    // no user
        {"pppoe", "--user", "u", "--password", "x"},  // never from an argument
        {"pppoe", "--user", "u", "--password=x"},
        {"dhcp", "--login-user", "admin", "--login-password=x"},
        {"dhcp", "--login-password-file", "f"},  // a password without its user
        {"dhcp", "--login-user", "a", "--login-password-file", "f", "--login-password-stdin"},
        {"pppoe", "--user", "u", "--password-stdin", "--login-user", "a",
         "--login-password-stdin"},  // one standard input for two passwords
        {"pppoe", "--user", "u", "--password-file", "f", "--password-stdin"},
        {"pppoe", "--user", "u", "--password-file="},
        {"dhcp", "--json=yes"},
        {"dhcp", "-q", "-v"},
        {"dhcp", "--user", "u"},
        {"dhcp", "--log", "l.csv"},
        {"--batch", "b.csv", "dhcp"},
        {"--batch", "b.csv", "--user", "u"},
        {"--batch", "b.csv", "--transcript", "t.txt"},  // one per device, beside the log
        {"dhcp", "--transcript"},
        {"--frobnicate", "dhcp"},
        {"pppoe", "--user"},
        {"dhcp", "--retry", "1"},
        {"dhcp", "--dry-run"},
        {"--batch", "b.csv", "--again"},  // no log to go on from
        {"--batch", "b.csv", "--retry", "-1"},
        {"--batch", "b.csv", "--retry", "10"},
        {"--batch", "b.csv", "--retry", "x"},
        {"--batch", "b.csv", "--retry="},
        {"--batch", "b.csv", "--dry-run=yes"},
        {"--batch", "b.csv", "--queue", "service=line"},  // one source of rows
        {"--queue", "q", "dhcp"},
        {"--queue", "q", "--again"},    // the queue knows what is configured
        {"--queue", "q", "--dry-run"},  // its rows were checked at their import
        {"--queue", "q", "--user", "u"},
        {"--batch", "b.csv", "--station", "s"},  // a station's name belongs to a queue
        {"--queue", "q", "--station="},
        {"--queue", "q", "--station", "-s"},
        {"--queue", "q", "--station", "a\nb"},
        {"--queue", "q", "--station", std::string(65, 's')},
        {"queue"},
        {"queue", "drop", "q"},
        {"queue", "status"},
        {"queue", "status", "q", "more"},
        {"queue", "import", "q"},
        {"queue", "export", "q", "a.csv", "b.csv"},
        {"--json", "queue", "export", "q", "-"},  // the CSV on stdout, no objects among it
        {"queue", "requeue", "q"},
        {"queue", "requeue", "q", "0"},
        {"queue", "requeue", "q", "-3"},
        {"queue", "requeue", "q", "x7"},
        {"queue", "init", "q", "--silent-after", "1"},
        {"queue", "init", "q", "--silent-after", "86401"},
        {"queue", "status", "q", "--silent-after", "9"},
        {"--batch", "b.csv", "--silent-after", "9"},
        {"queue", "status", "q", "--accept-agreement"},
        {"queue", "status", "q", "--log", "l.csv"},
        {"dhcp", "--metrics-dir", "/var/lib/m"},  // a single run keeps no metrics
        {"--batch", "b.csv", "--metrics-dir="},
        {"--batch", "b.csv", "--metrics-dir"},
        {"queue", "status", "q", "--metrics-dir", "/var/lib/m"},
    };
    for (const auto& args : refused) {
        CliOptions o = ParseCliOptions(args);
        EXPECT_EQ(o.command, Command::None) << ::testing::PrintToString(args);
        EXPECT_FALSE(o.error.empty());
    }
    // A password given as an argument is refused without being repeated.
    EXPECT_EQ(ParseCliOptions({"dhcp", "--password=Hunter2pw"}).error.find("Hunter2pw"),
              std::string::npos);
}

namespace {

// Fills the three values as typed and checks nothing, so that malformed addresses, empty masks and
// a mask of - reach CheckJobInput unchanged.
JobInput Static(std::string address, std::string mask, std::string gateway) {
    JobInput in;
    in.mode = "static";
    in.address = std::move(address);
    in.mask = std::move(mask);
    in.gateway = std::move(gateway);
    return in;
}

// Passes user and password on byte for byte, line breaks included. CheckJobInput is what refuses
// those breaks, with message 152 for the user and 153 for the password.
JobInput Pppoe(std::string user, std::string password) {
    JobInput in;
    in.mode = "pppoe";
    in.user = std::move(user);
    in.password = std::move(password);
    return in;
}

// The std::string(n, c) constructor repeats one char, which cannot hold a Chinese character of
// several bytes, so this appends the whole text each time. Zero or fewer times gives an empty
// string.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// field counts for refusals alone: for message 0 the loop moves on once it has seen a CheckedJob,
// so the default None is not compared.
struct InputCase {
    JobInput input;
    int message;  // 0: accepted
    InputField field = InputField::None;
};

}  // namespace

// The pages' messages, in the pages' order, for typed values, naming the field.
TEST(CliJobInput, RefusesWithThePagesMessages) {
    using F = InputField;
    const std::vector<InputCase> cases{
        {Pppoe("", ""), 120, F::User},  // user before password
        {Pppoe(std::string(65, 'u'), "p"), 0},
        {Pppoe(std::string(66, 'u'), "p"), 122, F::User},
        {Pppoe(Repeated("用", 33), "p"), 122, F::User},  // 33 Chinese characters are 66 bytes
        {Pppoe(Repeated("用", 32) + "u", "p"), 0},
        {Pppoe("u", ""), 121, F::Password},
        {Pppoe("u", std::string(31, 'p')), 0},
        {Pppoe("u", std::string(32, 'p')), 123, F::Password},
        {Pppoe("u\nenable", "p"), 152, F::User},
        {Pppoe("u", "p\r\nreboot"), 153, F::Password},
        {Pppoe(" ", "p"), 0},
        {Static("", "255.0.0.0", "10.0.0.1"), 124, F::Address},
        {Static("10.0.0.300", "255.0.0.0", "10.0.0.1"), 124, F::Address},
        {Static("10.0.0.1", "255.0.255.0", "10.0.0.2"), 125, F::Mask},
        {Static("10.0.0.1", "bad", "10.0.0.2"), 125, F::Mask},
        {Static("10.0.0.1", "255.0.0.0", ""), 126, F::Gateway},
        {Static("230.1.2.3", "", "1.1.1.1"), 127, F::Address},
        {Static("127.0.0.1", "", "127.0.0.2"), 149, F::Address},
        {Static("0.1.2.3", "", "1.1.1.1"), 150, F::Address},
        {Static("10.0.0.1", "0.0.0.0", "10.0.0.2"), 150, F::Mask},
        {Static("10.0.0.1", "255.0.0.0", "0.0.0.2"), 150, F::Gateway},
        {Static("10.0.0.1", "255.255.255.255", "10.0.0.2"), 128, F::Mask},
        {Static("192.168.1.0", "255.255.255.0", "192.168.1.1"), 128, F::Mask},
        {Static("192.168.1.10", "255.255.255.0", "192.168.2.1"), 151, F::Gateway},
        {Static("192.168.1.255", "255.255.255.0", "192.168.1.1"), 0},
        {Static("10.0.0.1", "128.0.0.0", "1.2.3.4"), 0},
    };
    for (const InputCase& c : cases) {
        auto result = CheckJobInput(c.input);
        SCOPED_TRACE(c.input.mode + " " + c.input.user + " " + c.input.address + " " +
                     c.input.mask + " " + c.input.gateway);
        // Here it is enough that the job was accepted; the values it then holds are compared in
        // StoresWhatThePagesStore.
        if (c.message == 0) {
            EXPECT_TRUE(std::holds_alternative<CheckedJob>(result));
            continue;
        }
        // An ASSERT, because std::get on a variant that holds the other type throws. It ends the
        // whole test, so cases after a wrongly accepted one are not run.
        ASSERT_TRUE(std::holds_alternative<InputRefusal>(result));
        const InputRefusal& refusal = std::get<InputRefusal>(result);
        EXPECT_EQ(refusal.message, c.message);
        EXPECT_EQ(refusal.field, c.field);
        // The guard is needed because find of an empty string gives 0 and not npos, which would
        // fail each refused static case. Where the password is the single letter p, as in the
        // refusals for an overlong user, the check forbids that letter anywhere in problem and
        // value, so rewording those messages can break it.
        if (!c.input.password.empty()) {
            EXPECT_EQ(refusal.problem.find(c.input.password), std::string::npos);
            EXPECT_EQ(refusal.value.find(c.input.password), std::string::npos);
        }
    }
}

// A first field the page would correct is reported with the page's value, never changed.
TEST(CliJobInput, FirstFieldFixIsReportedNotApplied) {
    auto result = CheckJobInput(Static("230.1.2.3", "", "1.1.1.1"));
    ASSERT_TRUE(std::holds_alternative<InputRefusal>(result));
    // 223 is the highest first field below the multicast range, which starts at 224. The typed 230
    // leads to a refusal that mentions 223, and since the variant then holds no CheckedJob, no
    // corrected address can go on to a device.
    EXPECT_NE(std::get<InputRefusal>(result).problem.find("223"), std::string::npos);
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
        // maskProposed separates a mask derived from the class from one the user typed, since
        // staticMask looks the same in both cases.
        EXPECT_EQ(job.maskProposed, std::string(m.mask).empty() || std::string(m.mask) == "-");
    }
    // Leading zeros and spaces are the page's text form, "%d.%d.%d.%d".
    auto padded = CheckJobInput(Static(" 010.000.0.7 ", "255.0.0.0", "10.0.0.1"));
    ASSERT_TRUE(std::holds_alternative<CheckedJob>(padded));
    EXPECT_EQ(std::get<CheckedJob>(padded).staticIp, "10.0.0.7");

    auto pppoe = CheckJobInput(Pppoe("用户", "密码"));
    ASSERT_TRUE(std::holds_alternative<CheckedJob>(pppoe));
    // The stored bytes are GBK, two per character: the user's six UTF-8 bytes become d3 c3 and bb
    // a7. This is the form whose length the limits of 65 and 31 bytes refer to.
    EXPECT_EQ(std::get<CheckedJob>(pppoe).pppoeUser, "\xd3\xc3\xbb\xa7");
    EXPECT_EQ(std::get<CheckedJob>(pppoe).pppoePassword, "\xc3\xdc\xc2\xeb");
}

TEST(CliBatchFile, ReadsRowsAfterTheHeader) {
    const BatchPlan plan = PlanBatch(
        "# written by hand\r\n  # indented too\nMODE,a,b,c\r\n\r\nDhcp,,,\n"
        "pppoe,\"smith, j\",\"pa\"\"ss\"\n Static ,10.0.0.5,,10.0.0.1\n");
    // problems[0] is evaluated just when the assertion fails, and then the list has a first entry.
    // The size checks that follow are ASSERTs as well, because the lines after them index rows and
    // jobs.
    ASSERT_TRUE(plan.problems.empty()) << plan.problems[0].what;
    ASSERT_EQ(plan.rows.size(), 3u);
    ASSERT_EQ(plan.jobs.size(), 3u);
    EXPECT_EQ(plan.jobs[0].mode, "dhcp");
    EXPECT_EQ(plan.rows[1].input.user, "smith, j");
    EXPECT_EQ(plan.rows[1].input.password, "pa\"ss");
    EXPECT_EQ(plan.rows[1].line, 6);
    EXPECT_EQ(plan.jobs[2].mode, "static");
    // The row left its mask empty, so the plan already holds the class mask for 10.0.0.5. Jobs
    // carry the checked values, while rows keep the input as it was read.
    EXPECT_EQ(plan.jobs[2].staticMask, "255.0.0.0");
    // True here because of the pppoe row, the one row of the three with a password.
    EXPECT_TRUE(plan.holdsPasswords);
}

// Every problem of a file, in line order, each naming its line and field and never a
// field's text (a row read wrongly may hold its password anywhere). With named columns: a bad
// MAC, a MAC bound to two rows, a value the mode does not take, a page's check naming the
// column where the header put it.
TEST(CliBatchFile, ReportsEveryProblemByLineAndField) {
    // Lines and columns count from 1. Column 0 means the problem belongs to the whole line, such
    // as an open quote or a missing field; message 0 means it is not one of the pages' numbered
    // messages.
    struct Problem {
        int line, column, message;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Problem> problems;
    };
    const std::vector<Case> cases{
        {"NoHeader", "pppoe,alice,Hunter2pw\n", {{1, 0, 0}}},
        {"NoHeaderAfterAComment", "# bench\ndhcp\n", {{2, 0, 0}}},
        {"HeaderOfAnotherFile", "name;user;password\ndhcp\n", {{1, 0, 0}}},
        {"Semicolons", "mode\npppoe;alice;Hunter2pw\n", {{2, 1, 0}}},
        {"OpenQuote", "mode\npppoe,\"Hunter2pw\n", {{2, 0, 0}}},
        {"ExtraField", "mode\ndhcp,Hunter2pw\npppoe,a,b,Hunter2pw\n", {{2, 2, 0}, {3, 4, 0}}},
        {"ShortStatic", "mode\nstatic,1.1.1.1\n", {{2, 0, 0}}},
        {"PageChecks",
         "mode\npppoe,alice,Hunter2pw-far-too-long-for-the-page-32b\nstatic,10.0.0.1,bad,"
         "10.0.0.2\n\npppoe,,Hunter2pw\n",
         {{2, 3, 123}, {3, 3, 125}, {5, 2, 120}}},
        {"UnknownColumn", "mode,user,pasword\ndhcp\n", {{1, 3, 0}}},
        {"ColumnTwice", "mode,mac,MAC\ndhcp\n", {{1, 3, 0}}},
        {"NoModeColumn", "user,password\npppoe,Hunter2pw\n", {{1, 0, 0}}},
        {"BadMacs",
         "mode,mac\ndhcp,02:00:00:00:00\ndhcp,02:00:00:00:00:0g\ndhcp,02:00-00:00:00:01\n"
         "dhcp,Hunter2pw\n",
         {{2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {5, 2, 0}}},
        {"MacBoundTwice",
         "user,mac,mode,password\nalice,02:00:00:00:00:01,pppoe,Hunter2pw\n"
         "bob,02-00-00-00-00-01,pppoe,pw2\n\nbob,02:00:00:00:00:01,pppoe,pw3\n",
         {{3, 2, 0}, {5, 2, 0}}},
        {"ValuesOfAnotherMode",
         "mode,user,password,ip,gateway\ndhcp,alice\npppoe,alice,Hunter2pw,10.0.0.1\n"
         "static,,Hunter2pw,10.0.0.1,10.0.0.2\n",
         {{2, 2, 0}, {3, 4, 0}, {4, 3, 0}}},
        {"StaticWithoutItsColumns", "mode,ip\nstatic,10.0.0.1\n", {{2, 0, 0}}},
        {"ExtraField", "mode,mac\ndhcp,,Hunter2pw\n", {{2, 3, 0}}},
        {"PageChecksWhereTheColumnsAre",
         "password,mode,user\nHunter2pw,pppoe,\n,pppoe,alice\n",
         {{2, 3, 120}, {3, 1, 121}}},
        {"BadModeAndBadMacTogether",
         "mac,mode\nzz,dhcp\n02:00:00:00:00:01,dchp\n",
         {{2, 1, 0}, {3, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchPlan plan = PlanBatch(c.text);
        // Equal sizes are asserted first because the loop indexes both lists by the same i. They
        // also make an additional, unexpected problem a failure.
        ASSERT_EQ(plan.problems.size(), c.problems.size());
        for (size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(plan.problems[i].line, c.problems[i].line) << plan.problems[i].what;
            EXPECT_EQ(plan.problems[i].column, c.problems[i].column) << plan.problems[i].what;
            EXPECT_EQ(plan.problems[i].message, c.problems[i].message);
            // These three texts are the markers for what a message must not repeat. A new case is
            // covered by this check if it uses the same password, user or MAC; other values would
            // go unnoticed.
            EXPECT_EQ(plan.problems[i].what.find("Hunter2pw"), std::string::npos);
            EXPECT_EQ(plan.problems[i].what.find("alice"), std::string::npos);
            EXPECT_EQ(plan.problems[i].what.find("02:00:00:00:00:01"), std::string::npos);
        }
    }
}

// Start-up is linear in the rows: 32,000 PPPoE rows are planned well within a second here
// (a list that re-sorted itself per row took 43 s). The bound is generous on purpose.
TEST(CliBatchFile, ThirtyTwoThousandRowsStartAtOnce) {
    std::string text = "mode,user,password\n";
    // Each row has its own user and password, so nothing can be gained from equal rows. The
    // largest product, 31999 * 7919 = 253400081, still fits an int.
    for (int i = 0; i < 32000; ++i)
        text += "pppoe,user" + std::to_string(i) + "@isp,pw" + std::to_string(i * 7919) + "\n";
    // The text is built before the clock starts, so the time covers PlanBatch alone. steady_clock
    // does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    const BatchPlan plan = PlanBatch(text);
    const auto took = std::chrono::steady_clock::now() - start;
    // Without this count a plan that gave up early would pass the time limit.
    EXPECT_EQ(plan.jobs.size(), 32000u);
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(CliResultsLog, LinesQuoteWhatNeedsItAndHoldNoPassword) {
    // The columns come out in the order time, row, MAC, address, mode, user, three that stay empty
    // for pppoe, result, attempt and label. That makes twelve, and the empty ones keep their
    // commas so that the result stays in column ten.
    ResultRecord r;
    r.time = "t";
    r.row = 7;
    r.mac = "02:00:00:00:00:01";
    r.address = "1.1.1.1";
    r.mode = "pppoe";
    r.user = "a,\"b\"";
    r.result = "configured";
    r.label = "shop 3, desk";
    r.attempt = 2;
    EXPECT_EQ(
        ResultLine(r),
        "t,7,02:00:00:00:00:01,1.1.1.1,pppoe,\"a,\"\"b\"\"\",,,,configured,2,\"shop 3, desk\"");
    // Writing and splitting must be inverse to each other, even for a field with a line break in
    // it. SplitCsvLine returns an optional, so value() throws if the quoted text cannot be split
    // at all.
    EXPECT_EQ(SplitCsvLine(CsvField("x,\"y\"\n")).value()[0], "x,\"y\"\n");
    // A column added to the header but not to the line, or the reverse, shows up here as different
    // counts.
    EXPECT_EQ(SplitCsvLine(kResultsHeader)->size(), SplitCsvLine(ResultLine(r))->size());
}

namespace {

// A fixed picture of folders and entries for the trust rule.
struct Tree {
    // Maps a path to its owner, group and mode, in the form stat gives them, so the rule can be
    // tested without real users or folders.
    std::map<std::string, PathOwner> entries;
    PathLookup Lookup() const {
        // The returned function keeps a pointer to this Tree, so the Tree has to outlive it. In
        // the test below the tree is a local that lives longer than each call.
        return [this](const std::string& path) -> std::optional<PathOwner> {
            auto it = entries.find(path);
            // Nothing at a path means it does not exist yet. /tmp/new.csv takes this way: a log
            // still to be created is judged by its folders alone.
            if (it == entries.end())
                return std::nullopt;
            return it->second;
        };
    }
};

// The record of some rows, for logs that need one.
const std::string kDigest = "sha256:" + std::string(64, 'a');

// User and group have the same number, as with a user's private group. The shared folder in the
// test below depends on it: writable by group 1000 is accepted, writable by group 50 is not.
constexpr uid_t kMe = 1000;
constexpr gid_t kMyGroup = 1000;
constexpr uid_t kOther = 1001;

}  // namespace

TEST(CliResultsLog, TrustsOnlyFoldersNobodyElseCanChange) {
    Tree tree;
    tree.entries = {
        {"/", {0, 0, S_IFDIR | 0755}},
        {"/home", {0, 0, S_IFDIR | 0755}},
        {"/home/me", {kMe, kMyGroup, S_IFDIR | 0755}},
        {"/home/me/shared", {kMe, kMyGroup, S_IFDIR | 0775}},  // the user's own group
        {"/home/me/team", {kMe, 50, S_IFDIR | 0775}},          // a group of several
        {"/home/other", {kOther, kOther, S_IFDIR | 0755}},
        {"/home/other/mine", {kMe, kMyGroup, S_IFDIR | 0755}},
        {"/tmp", {0, 0, S_IFDIR | 01777}},
        {"/tmp/mine.csv", {kMe, kMyGroup, S_IFREG | 0600}},
        {"/tmp/theirs.csv", {kOther, kOther, S_IFREG | 0600}},
        {"/srv/open", {0, 0, S_IFDIR | 0777}},
        {"/srv", {0, 0, S_IFDIR | 0755}},
        {"/home/me/logs", {kMe, kMyGroup, S_IFLNK | 0777}},  // judged where it leads, too
    };
    struct Case {
        const char* path;
        bool trusted;
    };
    // The sticky bit is what separates /tmp from /srv/open. Both are writable by everyone, but in
    // a sticky folder others cannot rename or delete the user's file, so there the file's owner
    // decides: mine.csv passes, theirs.csv does not. /home/other/mine belongs to the user and
    // still fails, because the folder above it is another user's. The path with .. has to be
    // judged as /home/other, not as something under /home/me.
    for (const Case& c :
         {Case{"/home/me/log.csv", true}, Case{"/home/me/shared/log.csv", true},
          Case{"/home/me/team/log.csv", false}, Case{"/home/other/log.csv", false},
          Case{"/home/other/mine/log.csv", false},  // its folder can be swapped
          Case{"/tmp/mine.csv", true}, Case{"/tmp/new.csv", true}, Case{"/tmp/theirs.csv", false},
          Case{"/srv/open/log.csv", false}, Case{"/home/me/../other/log.csv", false},
          Case{"/home/me/logs/log.csv", true}}) {
        SCOPED_TRACE(c.path);
        // UntrustedPath yields a value when it objects and none when the path is fine, hence the
        // negation before comparing with trusted.
        EXPECT_EQ(!UntrustedPath(c.path, kMe, kMyGroup, tree.Lookup()), c.trusted);
    }
    // Root's own folders, and another user's for root.
    EXPECT_FALSE(UntrustedPath("/srv/log.csv", 0, 0, tree.Lookup()));
    // Root is held to the same rule: /home/me belongs to user 1000, who could swap the log under
    // root's hands, so root's log is refused there.
    EXPECT_TRUE(UntrustedPath("/home/me/log.csv", 0, 0, tree.Lookup()));
}

namespace {

// Gives each test a temporary folder of its own, which QTemporaryDir removes when the fixture is
// destroyed. m_path is the base for the files a test makes, and mode 0700 keeps the folder itself
// from being the reason for a refusal.
class CliResultsLogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.path().toStdString();
        chmod(m_path.c_str(), 0700);
    }
    std::string m_path;

  private:
    QTemporaryDir m_dir;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
// ARefusedBatchLeavesNoLogItMade uses this to recognise a log that was not there. Binary mode
// keeps line ends as they are.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// What the log refuses to open, and that opening it then changed nothing.
TEST_F(CliResultsLogFile, RefusesWhatIsNoPrivateRegularFile) {
    // The link leads to this file, so its text tells afterwards whether an open wrote through the
    // link before refusing it.
    const std::string target = m_path + "/root-only";
    std::ofstream(target) << "precious\n";
    chmod(target.c_str(), 0600);
    ASSERT_EQ(symlink(target.c_str(), (m_path + "/link.csv").c_str()), 0);
    mkfifo((m_path + "/fifo.csv").c_str(), 0600);
    mkdir((m_path + "/open").c_str(), 0777);
    // mkdir's mode is cut by the umask: with 022, 0777 becomes 0755 and the folder would not be
    // open to others. chmod is not subject to the umask, so the modes meant here are set a second
    // time.
    chmod((m_path + "/open").c_str(), 0777);
    mkdir((m_path + "/sticky").c_str(), 0777);
    chmod((m_path + "/sticky").c_str(), 01777);
    std::ofstream(m_path + "/sticky/theirs.csv") << "";
    // Giving a file to user 65534 takes root's rights. Without them the ASSERT ends the test here,
    // before a case is tried.
    ASSERT_EQ(chown((m_path + "/sticky/theirs.csv").c_str(), 65534, 65534), 0);
    mkdir((m_path + "/nobodys").c_str(), 0755);
    ASSERT_EQ(chown((m_path + "/nobodys").c_str(), 65534, 65534), 0);
    std::ofstream(m_path + "/old.csv") << "time,mac,address,mode,user,result\n";
    struct Case {
        const char* name;
        const char* why;  // in the error
    };
    // The FIFO case also guards against hanging: an ordinary open for writing waits until somebody
    // reads. The empty name leaves the path ending in a slash, so it names the folder itself.
    // old.csv begins with a header where a log has the record of its rows.
    for (const Case& c : {Case{"link.csv", "symbolic link"}, Case{"fifo.csv", "not a regular"},
                          Case{"open/log.csv", "can be changed by other users"},
                          Case{"sticky/theirs.csv", "another user's"},
                          Case{"nobodys/log.csv", "can be changed by other users"},
                          Case{"old.csv", "its first line is not"}, Case{"", "folder"}}) {
        SCOPED_TRACE(c.name);
        ResultsLog log;
        std::string error;
        EXPECT_FALSE(log.Open(m_path + "/" + c.name, kDigest, &error));
        // Checking the reason matters because each of these paths could be refused for another
        // one, and the test would then prove nothing about the rule it names.
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(FileText(target), "precious\n");
    EXPECT_FALSE(std::filesystem::exists(m_path + "/open/log.csv"));

    // The user's own file in a sticky folder is fine; a new file gets the header.
    for (const char* name : {"sticky/mine.csv", "new.csv"}) {
        // Declared inside the loop, so each log is gone before the file's text is compared below.
        ResultsLog log;
        std::string error;
        EXPECT_TRUE(log.Open(m_path + "/" + name, kDigest, &error)) << error;
    }
    // A log starts with two lines: the record of the rows it belongs to, made from the digest, and
    // then the column names.
    EXPECT_EQ(FileText(m_path + "/new.csv"),
              RowsRecordLine(kDigest) + "\n" + std::string(kResultsHeader) + "\n");
    struct stat st {};
    stat((m_path + "/new.csv").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A batch on ports writes the port as its last column; a log of the other columns is refused
// either way, naming which it is, and left as it was.
// A station on the queue writes the port and its own name on every line, and its log is
// neither a batch's nor a batch's on ports.
TEST_F(CliResultsLogFile, TheColumnsOfAStationOnAQueue) {
    // Address, mode, user and label stay unset and come out as empty fields. The port is the
    // thirteenth column and the station's name the fourteenth.
    ResultRecord r;
    r.time = "t";
    r.row = 17;
    r.mac = "02:00:00:00:00:01";
    r.result = "configured";
    r.attempt = 3;
    r.port = "usb0";
    {
        ResultsLog log;
        std::string error;
        // The fourth argument asks for the port column, and the fifth is the station's name, which
        // makes this the log of a station on a queue.
        ASSERT_TRUE(log.Open(m_path + "/queue.csv", kDigest, &error, true, "bench 2")) << error;
        ASSERT_TRUE(log.Append(r, &error)) << error;
        // Line gives the text Append wrote, without its line break; the comparison of the whole
        // file below shows both to be the same.
        EXPECT_EQ(log.Line(r), "t,17,02:00:00:00:00:01,,,,,,,configured,3,,usb0,bench 2");
    }
    EXPECT_EQ(FileText(m_path + "/queue.csv"),
              RowsRecordLine(kDigest) + "\n" + kQueueResultsHeader +
                  "\nt,17,02:00:00:00:00:01,,,,,,,configured,3,,usb0,bench 2\n");
    // Without a station's name the log is refused whether or not a port column is asked for, and
    // the message is the same for both.
    for (const bool withPort : {true, false}) {
        ResultsLog log;
        std::string error;
        EXPECT_FALSE(log.Open(m_path + "/queue.csv", kDigest, &error, withPort));
        EXPECT_NE(error.find("the log of a station on a queue"), std::string::npos) << error;
    }
    {
        ResultsLog ports;
        std::string error;
        ASSERT_TRUE(ports.Open(m_path + "/ports.csv", kDigest, &error, true)) << error;
    }
    ResultsLog station;
    std::string error;
    // The reverse direction: the file has the port column but not the station's, so the digest
    // fits and the columns do not.
    EXPECT_FALSE(station.Open(m_path + "/ports.csv", kDigest, &error, true, "bench 2"));
    EXPECT_NE(error.find("not of a station on a queue"), std::string::npos) << error;
}

TEST_F(CliResultsLogFile, TheColumnsOfABatchOnPorts) {
    ResultRecord r;
    r.time = "t";
    r.row = 2;
    r.mac = "02:00:00:00:00:01";
    r.address = "192.168.100.1";
    r.mode = "dhcp";
    r.result = "configured";
    r.port = "usb0";
    {
        ResultsLog log;
        std::string error;
        ASSERT_TRUE(log.Open(m_path + "/ports.csv", kDigest, &error, true)) << error;
        ASSERT_TRUE(log.Append(r, &error)) << error;
    }
    EXPECT_EQ(FileText(m_path + "/ports.csv"),
              RowsRecordLine(kDigest) + "\n" + kPortResultsHeader +
                  "\nt,2,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,,usb0\n");
    // The flag adds the port as a thirteenth column, and the header must grow with it.
    EXPECT_EQ(SplitCsvLine(kPortResultsHeader)->size(), SplitCsvLine(ResultLine(r, true))->size());
    // The record still has its port usb0, but the line leaves it out: the kind of log decides
    // about the column, not what the record holds. The attempt is 1 although the test did not set
    // it.
    EXPECT_EQ(ResultLine(r), "t,2,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,");
    {
        // Opening the same log a second time with the same digest and the same columns is the
        // normal case of a batch that goes on, so it must work.
        ResultsLog log;
        std::string error;
        EXPECT_TRUE(log.Open(m_path + "/ports.csv", kDigest, &error, true)) << error;
    }
    {
        ResultsLog plain;
        std::string error;
        ASSERT_TRUE(plain.Open(m_path + "/plain.csv", kDigest, &error)) << error;
    }
    struct Case {
        const char* name;
        bool withPort;
        const char* why;
    };
    for (const Case& c : {Case{"plain.csv", true, "without --ports, which has no port column"},
                          Case{"ports.csv", false, "on ports, with a port column"}}) {
        SCOPED_TRACE(c.name);
        // Taken before the refused open, so that even an added header or record line would show as
        // a difference.
        const std::string before = FileText(m_path + "/" + c.name);
        ResultsLog log;
        std::string error;
        EXPECT_FALSE(log.Open(m_path + "/" + c.name, kDigest, &error, c.withPort));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(FileText(m_path + "/" + c.name), before);
    }
}

// On a full disk a line does not fit: the append says so instead of cutting it silently. A
// disk with less than 64 KiB free is refused at the start: the next device's line would not
// fit, and its row would be given again.
TEST_F(CliResultsLogFile, SaysWhenALineDoesNotFit) {
    const std::string mountPoint = m_path + "/full";
    mkdir(mountPoint.c_str(), 0700);
    // The mounting is done in a child so that it cannot touch the test process. The child must
    // leave through _exit on each path: if it returned, two processes would run the remaining
    // tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A mount namespace of the child's own: the 72 KiB tmpfs goes with it.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=72k") != 0)
            _exit(77);
        // Leaves 72 - 4 = 68 KiB of the disk, little more than the 64 KiB an open asks for. The
        // first open therefore succeeds, and the appends soon run out of room.
        std::ofstream(mountPoint + "/other") << std::string(4096, 'o');
        ResultsLog log;
        std::string error;
        // The exit status is the child's whole report. 3: the log did not open; 4: an append
        // failed with another message; 5: no append failed; 6: the full disk was accepted; 7: it
        // was refused in other words; 77: there was no mount to test on.
        if (!log.Open(mountPoint + "/log.csv", kDigest, &error))
            _exit(3);
        ResultRecord record{"2024-05-01T14:03:22+0200",
                            1,
                            "02:00:00:00:00:01",
                            "192.168.100.1",
                            "dhcp",
                            "",
                            "",
                            "",
                            "",
                            "configured"};
        bool failed = false;
        // A line of this record is 82 bytes with its line break, so 5000 of them come to 410000
        // bytes, far more than the disk holds. The limit just keeps the loop from running on if
        // the failure is not reported.
        for (int line = 0; line < 5000 && !failed; ++line) {
            if (!log.Append(record, &error)) {
                if (error.find("cannot write the results log") == std::string::npos)
                    _exit(4);
                failed = true;
            }
        }
        if (!failed)
            _exit(5);  // 5000 lines on a disk with room for about a thousand
        // The same disk, now full, for the next run.
        ResultsLog again;
        if (again.Open(mountPoint + "/log.csv", kDigest, &error))
            _exit(6);
        // The whole message is compared, including the 0 KiB, so a change to its wording has to be
        // made here too.
        _exit(error == "cannot use the results log " + mountPoint +
                           "/log.csv: its disk is full (0 KiB free): make room there, or give a "
                           "log on another disk"
                  ? 0
                  : 7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status to read, so this must hold before WEXITSTATUS
    // is used.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CliProgress, EscapesOutsideTextAndKeepsToTheVerbosity) {
    struct Case {
        Verbosity verbosity;
        std::vector<std::string> lines;  // on stderr
    };
    // The three levels build on each other: Quiet keeps what has the weight of a result, Normal
    // adds the steps, and Verbose adds the device's own lines. The escape byte 0x1b and the bell
    // 0x07 appear as visible text, so a device cannot steer the terminal.
    for (const Case& c :
         {Case{Verbosity::Quiet, {"tarnvex-mini-cli: configured"}},
          Case{Verbosity::Normal,
               {"tarnvex-mini-cli: sent \"a\\x1b]0;T\\x07\"", "tarnvex-mini-cli: configured"}},
          Case{Verbosity::Verbose,
               {"tarnvex-mini-cli: < line one", "tarnvex-mini-cli: < \\x1b[31mred",
                "tarnvex-mini-cli: sent \"a\\x1b]0;T\\x07\"", "tarnvex-mini-cli: configured"}}}) {
        std::FILE* human = std::tmpfile();
        std::FILE* machine = std::tmpfile();
        {
            // JSON is on at each level, which sends the objects to machine and the lines for
            // people to human. The block ends the Progress before either file is read.
            Progress progress(true, c.verbosity, human, machine);
            progress.Received("line one\r\n\x1b[31mred\r\n");
            progress.Step("command", "sent \"a\x1b]0;T\x07\"", {{"reply_end", "\r\n\x1b"}});
            progress.Step("result", "configured", {}, Progress::Weight::Result);
        }
        std::vector<std::string> lines;
        std::string text = ReadAll(human);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        EXPECT_EQ(lines, c.lines);
        const std::string json = ReadAll(machine);
        EXPECT_NE(json.find("\"reply_end\":\"\\\\r\\\\n\\\\x1b\""), std::string::npos) << json;
        EXPECT_EQ(json.find("\\u001b"), std::string::npos) << json;
        std::fclose(human);
        std::fclose(machine);
    }
}

// How long a held interrupt may still take, as its line says it; the signal handler's form
// writes into a buffer and never past it.
TEST(CliDurationWords, SaysSecondsAndMinutes) {
    // Negative times count as 0. A part that is zero is left out once there are minutes, so 60
    // gives 1 min and 61 gives 1 min 1 s. 1379 is 22 * 60 + 59. There are no hours: 86400 stays
    // 1440 min.
    const std::pair<long long, const char*> cases[] = {
        {-3, "0 s"},           {0, "0 s"},          {5, "5 s"},         {59, "59 s"},
        {60, "1 min"},         {61, "1 min 1 s"},   {125, "2 min 5 s"}, {900, "15 min"},
        {1379, "22 min 59 s"}, {86400, "1440 min"},
    };
    for (const auto& [seconds, words] : cases)
        EXPECT_EQ(DurationWords(seconds), words) << seconds;
    char small[6] = "xxxxx";
    // The full text, 2 min 5 s, has nine characters. Six bytes hold five of them and the
    // terminating zero, and the result is the number written, not the length the text would have
    // had. With a size of 0 there is no room even for the zero.
    EXPECT_EQ(WriteDurationWords(125, small, sizeof small), 5u);
    EXPECT_STREQ(small, "2 min");
    EXPECT_EQ(WriteDurationWords(125, small, 0), 0u);
}

// Message 154 says where the refused login came from, which is where to mend it: the factory
// login (no file was read), the login settings file, or --login-user.
TEST(CliMessages, TheRefusedLoginSaysWhereItCameFrom) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/tarnvex-mini.conf";
    std::string warnings;
    // This must come before the file is written: with nothing at the path the reader falls back to
    // the factory login and marks it Defaults. The same call after the write gives the account
    // from the file.
    const LoginAccount factory = ReadLoginSettings(path, warnings);
    { std::ofstream(path.toStdString()) << "[login]\nuser=admin\npassword=x\n"; }
    const LoginAccount file = ReadLoginSettings(path, warnings);
    LoginAccount option("tech", "y", LoginOrigin::Option);
    const std::string shown = path.toStdString();
    struct Case {
        // A reference, so the three accounts must outlive the table; they are declared above it in
        // the same function.
        const LoginAccount& login;
        LoginOrigin origin;
        std::string english;
    };
    const Case cases[] = {
        {factory, LoginOrigin::Defaults,
         "The IAD refused the login as \"root\", the factory login (no login settings file was "
         "read at " +
             shown + "); put the device's login there, or give it with --login-user."},
        {file, LoginOrigin::SettingsFile,
         "The IAD refused the login as \"admin\" from the login settings file " + shown +
             "; check the login name and password there, or give them with --login-user."},
        {option, LoginOrigin::Option,
         "The IAD refused the login as \"tech\" given with --login-user; check that name and "
         "its password."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.login.origin, c.origin);
        EXPECT_EQ(LoginRefusedEnglish(c.login), c.english);
    }
    // Both reads append to the same string, so this covers the two of them: a missing settings
    // file is not worth a warning, and neither is the one written here.
    EXPECT_EQ(warnings, "");
}

// Standard output is a script's: without --json it holds the result lines alone, whatever the
// verbosity, and with --json the objects alone; the lines for people stay on stderr. A relay
// (a station's status lines) takes the lines, and the result also goes out when asked.
TEST(CliProgress, StandardOutputHoldsTheResultOrTheObjectsAlone) {
    struct Case {
        const char* name;
        bool json;
        Verbosity verbosity;
        bool relay;
        bool resultsOut;
        std::string out;
        std::string err;
        std::string relayed;
    };
    const std::string result = "tarnvex-mini-cli: [p1] row 2: no-iad: No IAD found\n";
    const std::string steps = "tarnvex-mini-cli: [p1] connecting\n";
    const std::string warning = "tarnvex-mini-cli: [p1] warning: w\n";
    // Quiet drops the step but keeps the warning, which is sent with the weight of a result.
    // Verbose equals Normal here because no device text is received. With JSON the result line
    // moves to stderr, since stdout then belongs to the objects. A relay gets the bare texts,
    // without the program's name and the port, and stderr stays empty.
    const Case cases[] = {
        {"Normal", false, Verbosity::Normal, false, false, result, steps + warning, ""},
        {"Quiet", false, Verbosity::Quiet, false, false, result, warning, ""},
        {"Verbose", false, Verbosity::Verbose, false, false, result, steps + warning, ""},
        {"Json", true, Verbosity::Normal, false, false, "", steps + result + warning, ""},
        {"Relayed", false, Verbosity::Normal, true, false, "", "",
         "connecting|row 2: no-iad: No IAD found|warning: w|"},
        {"RelayedAndOut", false, Verbosity::Normal, true, true, result, "",
         "connecting|row 2: no-iad: No IAD found|warning: w|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* human = std::tmpfile();
        std::FILE* machine = std::tmpfile();
        // Declared outside the block because the relay's lambda holds a reference to it and must
        // not outlive it.
        std::string relayed;
        {
            Progress progress(c.json, c.verbosity, human, machine);
            progress.SetPort("p1");
            if (c.relay)
                progress.SetRelay([&relayed](const std::string&, const std::string& line,
                                             Progress::Weight) { relayed += line + "|"; },
                                  c.resultsOut);
            progress.Step("connecting", "connecting");
            progress.Result("row 2: no-iad: No IAD found", {{"status", 3}});
            progress.Step("warning", "warning: w", {}, Progress::Weight::Result);
        }
        const std::string out = ReadAll(machine);
        // For JSON the names of the steps are compared and c.out is not used. Each line has to
        // parse as an object of its own, so any line for people on stdout would fail here.
        if (c.json) {
            std::vector<std::string> steps;
            for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
                if (line.isEmpty())
                    continue;
                QJsonParseError error{};
                const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
                ASSERT_TRUE(doc.isObject()) << line.toStdString();
                steps.push_back(doc.object()["step"].toString().toStdString());
            }
            EXPECT_EQ(steps, (std::vector<std::string>{"connecting", "result", "warning"}));
        } else {
            EXPECT_EQ(out, c.out);
        }
        EXPECT_EQ(ReadAll(human), c.err);
        EXPECT_EQ(relayed, c.relayed);
        std::fclose(human);
        std::fclose(machine);
    }
}

// The one batch loop speaks with the voice of where it runs: the machine's own network names
// each row while its device is awaited and keeps it on the device's lines, as the batch
// without --ports always has; a station names the row when a port finds its device.
TEST(BatchVoices, TheOwnNetworkNamesTheRowItAwaitsAStationTheRowItFound) {
    // voice is the function that makes the voice, so each case starts with a fresh one. That
    // matters for the own network, whose voice remembers the awaited row from one call to the
    // next.
    struct Case {
        const char* name;
        std::unique_ptr<BatchVoice> (*voice)();
        std::string lines;
        std::vector<std::string> rowsOfSteps;  // "step:row" of each JSON object
    };
    const Case cases[] = {
        {"OwnNetwork",
         OwnNetworkVoice,
         "tarnvex-mini-cli: row 1 of 2 (dhcp): waiting for an IAD\n"
         "tarnvex-mini-cli: IAD 02:00:00:00:00:01 answers at 192.168.100.1\n"
         "tarnvex-mini-cli: waiting for 02:00:00:00:00:01 to go away\n"
         "tarnvex-mini-cli: row 2 of 2 (pppoe): waiting for an IAD\n",
         {"waiting:1", "found:1", "waiting-gone:1", "waiting:2"}},
        {"Station",
         StationVoice,
         "tarnvex-mini-cli: waiting for an IAD\n"
         "tarnvex-mini-cli: IAD 02:00:00:00:00:01 answers at 192.168.100.1: row 1 of 2 (dhcp)\n"
         "tarnvex-mini-cli: waiting for 02:00:00:00:00:01 to go away\n"
         "tarnvex-mini-cli: waiting for an IAD\n",
         {"waiting:0", "found:1", "waiting-gone:0", "waiting:0"}},
    };
    for (const Case& c : cases) {
        FileRows file(PlanBatch("mode\ndhcp\npppoe,bob,pw\n"));
        RowDispatch rows(file);
        std::FILE* human = std::tmpfile();
        std::FILE* machine = std::tmpfile();
        {
            Progress port(true, Progress::Verbosity::Normal, human, machine);
            const std::unique_ptr<BatchVoice> voice = c.voice();
            // The calls follow one device through the loop: wait, take a row, find, end, wait
            // until it has gone, wait again. The own network keeps row 1 on the waiting-gone step
            // and moves to row 2 at the next Waiting; the station drops its row when the device
            // ends.
            voice->Waiting(port, rows);
            // The plan has an unbound row left for this device, so Take has a row to point to.
            // What Take returns is a temporary, but the row it points to is used for longer.
            const SourceRow& row = *rows.Take("02:00:00:00:00:01", "").row;
            voice->Found(port, row, rows.Count(), "02:00:00:00:00:01", "192.168.100.1");
            voice->DeviceEnded(port);
            SayWaitingGone(port, "02:00:00:00:00:01");
            voice->Waiting(port, rows);
        }
        EXPECT_EQ(ReadAll(human), c.lines) << c.name;
        std::vector<std::string> rowsOfSteps;
        for (const QByteArray& line : QByteArray::fromStdString(ReadAll(machine)).split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject step = QJsonDocument::fromJson(line).object();
            // toInt gives 0 when the object has no row, so step:0 in the expectations means that
            // the step named none.
            rowsOfSteps.push_back(step["step"].toString().toStdString() + ":" +
                                  std::to_string(step["row"].toInt()));
        }
        EXPECT_EQ(rowsOfSteps, c.rowsOfSteps) << c.name;
        std::fclose(human);
        std::fclose(machine);
    }
}

// The machine's own network names the row it awaits: the next row for any device, or, once
// only bound rows are left, that it waits for their devices; a device that takes its bound row
// instead is told so.
TEST(BatchVoices, TheOwnNetworkSaysWhichRowItAwaits) {
    // Row 1 is bound to the MAC ending in 02 and row 2 is free. The first wait therefore names row
    // 2, and the device ending in 01, which has no row of its own, takes it. One bound row is then
    // left, which the second wait reports as a count and not by number.
    FileRows file(PlanBatch("mode,mac\ndhcp,02:00:00:00:00:02\ndhcp,\n"));
    RowDispatch rows(file);
    std::FILE* human = std::tmpfile();
    std::FILE* machine = std::tmpfile();
    {
        Progress port(true, Progress::Verbosity::Normal, human, machine);
        const std::unique_ptr<BatchVoice> voice = OwnNetworkVoice();
        voice->Waiting(port, rows);
        const SourceRow& any = *rows.Take("02:00:00:00:00:01", "").row;
        voice->Found(port, any, rows.Count(), "02:00:00:00:00:01", "192.168.100.1");
        voice->Waiting(port, rows);
        const SourceRow& bound = *rows.Take("02:00:00:00:00:02", "").row;
        voice->Found(port, bound, rows.Count(), "02:00:00:00:00:02", "192.168.100.1");
    }
    EXPECT_EQ(ReadAll(human),
              "tarnvex-mini-cli: row 2 of 2 (dhcp): waiting for an IAD\n"
              "tarnvex-mini-cli: IAD 02:00:00:00:00:01 answers at 192.168.100.1\n"
              "tarnvex-mini-cli: waiting for the IAD of a bound row (1 left, each for its own "
              "device)\n"
              "tarnvex-mini-cli: IAD 02:00:00:00:00:02 answers at 192.168.100.1: row 1 of 2 "
              "(dhcp), bound to it\n");
    const std::string json = ReadAll(machine);
    // This is the second device's step: it found row 1 of the file, though it came last. The
    // search needs the keys row and step side by side in this order, so a key sorted between them
    // would break it.
    EXPECT_NE(json.find("\"row\":1,\"step\":\"found\""), std::string::npos) << json;
    std::fclose(human);
    std::fclose(machine);
}

TEST(CliNeighbourTable, TakesOnlyCompleteEntriesOfTheAddress) {
    const char* table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.100.10   0x1         0x2         aa:aa:aa:aa:aa:aa     *        lab0\n"
        "192.168.100.1    0x1         0x0         00:00:00:00:00:00     *        lab0\n"
        "1.1.1.1          0x1         0x2         02:00:00:00:00:0A     *        lab0\n";
    EXPECT_EQ(MacFromArpTable(table, "192.168.100.1"), std::nullopt);  // incomplete
    EXPECT_EQ(MacFromArpTable(table, "192.168.100"), std::nullopt);
    // The table has 0A and the result 0a: MACs are brought to lower case, so that the same device
    // compares equal wherever its MAC was read.
    EXPECT_EQ(MacFromArpTable(table, "1.1.1.1"), "02:00:00:00:00:0a");
}

TEST(CliBatchTranscript, OnePerDeviceBesideTheLog) {
    // The log's extension gives way to the row and the MAC, whose colons become dashes. A log
    // without an extension keeps its whole name, a device without a MAC is called unknown, and
    // with no log there is no place for a transcript, so the path is empty.
    EXPECT_EQ(BatchTranscriptPath("/var/log/bench.csv", 3, "00:11:22:aa:bb:cc"),
              "/var/log/bench-row3-00-11-22-aa-bb-cc.txt");
    EXPECT_EQ(BatchTranscriptPath("results", 1, ""), "results-row1-unknown.txt");
    EXPECT_EQ(BatchTranscriptPath("", 1, "00:11:22:aa:bb:cc"), "");
}

TEST(CliPassword, TakesTheFirstLineAndWarnsOfAFileOthersCanRead) {
    // The line ends before \r\n as well as before \n, since a stray \r would become part of the
    // password. Spaces inside it are kept.
    EXPECT_EQ(FirstLine("secret\r\nmore"), "secret");
    EXPECT_EQ(FirstLine("se cret\n"), "se cret");
    EXPECT_EQ(FirstLine(""), "");
    std::string error, warning;
    EXPECT_FALSE(PasswordFromFile("/nonexistent/pw", &error, &warning));
    EXPECT_FALSE(error.empty());

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/pw";
    // The first pass creates the file and the later ones just empty and refill it, which leaves
    // its mode alone. The chmod sets the mode each time, independent of the umask.
    for (mode_t mode : {0600, 0640, 0644}) {
        std::ofstream(path) << "s3cret\nignored\n";
        chmod(path.c_str(), mode);
        error.clear();
        // Cleared because the next check takes an empty warning as a statement about this pass;
        // text left from 0640 would hide a missing warning for 0644.
        warning.clear();
        EXPECT_EQ(PasswordFromFile(path, &error, &warning), "s3cret") << error;
        EXPECT_EQ(warning.empty(), mode == 0600) << warning;
        EXPECT_EQ(warning.find("s3cret"), std::string::npos);
    }

    // Only a regular file of a password's size, read without waiting for a writer.
    std::ofstream(path) << std::string(5000, 'p');
    EXPECT_FALSE(PasswordFromFile(path, &error, &warning));
    EXPECT_NE(error.find("is larger than a password"), std::string::npos) << error;
    const std::string fifo = dir.path().toStdString() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // An ordinary open for reading waits until somebody writes to the FIFO, and nobody does here,
    // so a reader without this rule would hang the test instead of failing it.
    EXPECT_FALSE(PasswordFromFile(fifo, &error, &warning));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// A batch file is read by the same rule: a FIFO is refused as bad input at once.
TEST(CliBatchFile, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    const std::string fifo = dir.path().toStdString() + "/bench.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    // Runs the whole command line inside the test process, which is why its messages are taken by
    // capturing stderr. The capture is ended before the checks, so that their own output is not
    // swallowed.
    const int status = RunCli({"--accept-agreement", "--batch", fifo});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, cli_status::kBadInput);
    EXPECT_NE(err.find("cannot read the batch file " + fifo + ": not a regular file"),
              std::string::npos)
        << err;
}

// A batch refused before its first row (here: a port that is no namespace) leaves no log
// behind that it made, and an older log as it was.
TEST(CliBatchFile, ARefusedBatchLeavesNoLogItMade) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    chmod(path.c_str(), 0700);
    std::ofstream(path + "/bench.csv") << "mode\ndhcp\n";
    // This log fits the batch in each respect: its digest is made from the same text as bench.csv
    // and it has the port column. Otherwise the run could be refused because of the log, and the
    // test would not reach the missing port.
    std::ofstream(path + "/older.csv")
        << RowsRecordLine(RowsDigest(PlanBatch("mode\ndhcp\n"))) << "\n"
        << kPortResultsHeader << "\nt,1,,,dhcp,,,,,no-reply,1,,p\n";
    for (const char* log : {"new.csv", "older.csv"}) {
        SCOPED_TRACE(log);
        const std::string before = FileText(path + "/" + log);
        ::testing::internal::CaptureStderr();
        const int status = RunCli({"--accept-agreement", "--batch", path + "/bench.csv", "--log",
                                   path + "/" + log, "--ports", "tvx-no-such-port"});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, cli_status::kBadInput) << err;
        EXPECT_NE(err.find("there is no network namespace"), std::string::npos) << err;
        // before is empty for new.csv, which did not exist, and holds three lines for older.csv.
        // So the first must still be absent and the second still present. The text comparison
        // alone could not tell an absent log from an empty one left behind.
        EXPECT_EQ(std::filesystem::exists(path + "/" + log), !before.empty());
        EXPECT_EQ(FileText(path + "/" + log), before);
    }
}
