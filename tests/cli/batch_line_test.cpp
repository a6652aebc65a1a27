// The rules of a provisioning line's batch: the batch file's named columns and the devices its
// rows are bound to, the results log's record of its rows and what a run goes on from, and the
// check of a file without a device. The lab (batch_lab_test.cpp, station_lab_test.cpp) covers
// the wire.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <set>
#include <string>
#include <vector>

#include "cli/batch/batch_file.h"
#include "cli/batch/dry_run.h"
#include "cli/batch/log_resume.h"
#include "cli/batch/results_log.h"

namespace {

// The rows of a file as "mode user password ip mask gateway mac label", one string each.
std::vector<std::string> RowsOf(const BatchPlan& plan) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < plan.rows.size(); ++i) {
        const BatchRow& r = plan.rows[i];
        const CheckedJob& j = plan.jobs[i];
        rows.push_back(j.mode + "|" + r.input.user + "|" + j.pppoePassword + "|" + j.staticIp +
                       "|" + j.staticMask + "|" + j.staticGateway + "|" + r.mac + "|" + r.label);
    }
    return rows;
}

}  // namespace

// A header that names its columns takes them in any order and any case; "mode" and anything
// but column names keeps the positional rows, as every file of before has them.
TEST(BatchColumns, NamedInAnyOrderOrPositional) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases{
        {"Positional",
         "mode,value1,value2,value3\npppoe,alice,pw\nstatic,10.0.0.5,,10.0.0.1\ndhcp\n",
         {"pppoe|alice|pw|||||", "static|||10.0.0.5|255.0.0.0|10.0.0.1||", "dhcp|||||||"}},
        {"ModeAlone", "mode\npppoe,alice,pw\n", {"pppoe|alice|pw|||||"}},
        {"SpreadsheetHeader", "mode,,,\ndhcp,,,\n", {"dhcp|||||||"}},
        {"NamedAnyOrder",
         " MAC ,Label,password,user,mode,ip,gateway,mask\n"
         "02-00-00-00-00-AA,shop 1,pw,alice,PPPoE,,,\n"
         ",\"desk, left\",,,static,10.0.0.5,10.0.0.1,\n"
         "02:00:00:00:00:bb,,,,dhcp,,,\n",
         {"pppoe|alice|pw||||02:00:00:00:00:aa|shop 1",
          "static|||10.0.0.5|255.0.0.0|10.0.0.1||desk, left", "dhcp||||||02:00:00:00:00:bb|"}},
        {"NamedShortRows",
         "mode,user,password,mac\ndhcp\npppoe,bob,pw\n",
         {"dhcp|||||||", "pppoe|bob|pw|||||"}},
        {"NamedTrailingEmptyHeader",
         "mode,mac,,\ndhcp,02:00:00:00:00:01,,\n",
         {"dhcp||||||02:00:00:00:00:01|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchPlan plan = PlanBatch(c.text);
        ASSERT_TRUE(plan.problems.empty())
            << plan.problems[0].line << ": " << plan.problems[0].what;
        EXPECT_EQ(RowsOf(plan), c.rows);
    }
}

// The second row of a MAC bound twice names the first, and not the MAC.
TEST(BatchColumns, AMacBoundTwiceNamesTheFirstRow) {
    const BatchPlan twice = PlanBatch("mode,mac\ndhcp,02:00:00:00:00:01\ndhcp,02-00-00-00-00-01\n");
    ASSERT_EQ(twice.problems.size(), 1u);
    EXPECT_EQ(twice.problems[0].line, 3);
    EXPECT_EQ(twice.problems[0].column, 2);
    EXPECT_NE(twice.problems[0].what.find("line 2"), std::string::npos) << twice.problems[0].what;
    EXPECT_EQ(twice.problems[0].what.find("02:00"), std::string::npos) << twice.problems[0].what;
}

// The record of a file's rows: what is sent to the devices, the MACs and labels, in order;
// not the passwords, comments, the header's form or the case of a mode or a MAC.
TEST(BatchResume, TheDigestOfTheRows) {
    const std::string digest = RowsDigest(PlanBatch("mode,user,password\npppoe,alice,pw\ndhcp\n"));
    EXPECT_EQ(digest.rfind("sha256:", 0), 0u);
    EXPECT_EQ(digest.size(), 7u + 64u);
    struct Case {
        const char* name;
        std::string text;
        bool same;
    };
    for (const Case& c : {
             Case{"Positional", "# a comment\nmode\n\nPPPOE,alice,pw\nDhcp\n", true},
             Case{"OtherPassword", "mode,user,password\npppoe,alice,other-pw\ndhcp\n", true},
             Case{"OtherOrderOfColumns", "password,user,mode\npw,alice,pppoe\n,,dhcp\n", true},
             Case{"OtherUser", "mode,user,password\npppoe,alicia,pw\ndhcp\n", false},
             Case{"RowsSwapped", "mode,user,password\ndhcp\npppoe,alice,pw\n", false},
             Case{"ARowMore", "mode,user,password\npppoe,alice,pw\ndhcp\ndhcp\n", false},
             Case{"Bound", "mode,user,password,mac\npppoe,alice,pw,02:00:00:00:00:01\ndhcp\n",
                  false},
             Case{"Labelled", "mode,user,password,label\npppoe,alice,pw,x\ndhcp\n", false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowsDigest(PlanBatch(c.text)) == digest, c.same);
    }
    EXPECT_EQ(RowsDigest(PlanBatch("mode,mac\ndhcp,02-00-00-00-00-AA\n")),
              RowsDigest(PlanBatch("mode,mac\nDHCP,02:00:00:00:00:aa\n")));
    EXPECT_NE(RowsDigest(PlanBatch("mode\nstatic,10.0.0.5,,10.0.0.1\n")),
              RowsDigest(PlanBatch("mode\nstatic,10.0.0.5,255.255.0.0,10.0.0.1\n")));
}

namespace {

const std::string kRows = "sha256:" + std::string(64, '1');

// A log of kRows with the columns of a batch without ports and `lines` below them.
std::string LogOf(const std::string& lines) {
    return RowsRecordLine(kRows) + "\n" + kResultsHeader + "\n" + lines;
}

}  // namespace

// Which rows and devices a log says are configured: its `configured` lines alone, every
// attempt's line counted, a write cut short saying nothing; a line of other columns or of a
// row the file does not have makes the log unfit to go on from.
TEST(BatchResume, WhatTheLogSaysIsConfigured) {
    const std::string log = LogOf(
        "t,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,\n"
        "t,2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,hung-up,1,\n"
        "t,2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,configured,2,\n"
        "t,3,02:00:00:00:00:03,192.168.100.1,pppoe,\"a,b\",,,,refused-login,1,\"x, y\"\n"
        "t,4,,,dhcp,,,,,configured,1,\n"
        "t,5,02:00:00:00:00:05,192.168.100.1,dhcp,,,,,interrupted,1,\n"
        "t,5,02:00:00:00:00:05,192.168.1");  // cut short
    auto read = ConfiguredInLog(log, 5);
    ASSERT_TRUE(std::holds_alternative<ConfiguredBefore>(read)) << std::get<std::string>(read);
    const ConfiguredBefore& done = std::get<ConfiguredBefore>(read);
    EXPECT_EQ(done.rows, (std::set<int>{1, 2, 4}));
    EXPECT_EQ(done.macs, (std::set<std::string>{"02:00:00:00:00:01", "02:00:00:00:00:02"}));

    // The columns of a batch on ports read the same.
    const std::string ports = RowsRecordLine(kRows) + "\n" + kPortResultsHeader +
                              "\nt,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,,usb0\n";
    auto onPorts = ConfiguredInLog(ports, 1);
    ASSERT_TRUE(std::holds_alternative<ConfiguredBefore>(onPorts));
    EXPECT_EQ(std::get<ConfiguredBefore>(onPorts).rows, (std::set<int>{1}));
    EXPECT_TRUE(std::get<ConfiguredBefore>(ConfiguredInLog(LogOf(""), 3)).rows.empty());

    for (const std::string& bad : {
             std::string("t,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured\n"),
             std::string("t,9,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,\n"),
             std::string("t,x,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,\n"),
             std::string("t,1,\"02:00,,,,,,,,,,\n"),
         }) {
        SCOPED_TRACE(bad);
        auto refused = ConfiguredInLog(LogOf("t,1,,,dhcp,,,,,busy,1,\n" + bad), 5);
        ASSERT_TRUE(std::holds_alternative<std::string>(refused));
        EXPECT_NE(std::get<std::string>(refused).find("line 4 "), std::string::npos)
            << std::get<std::string>(refused);
    }
}

// A log goes on only with the rows it records and its own columns; a log of 1.0 (no record of
// its rows, no attempt column) is refused with what to do.
TEST(BatchResume, ALogBelongsToItsRows) {
    struct Case {
        const char* name;
        std::string beginning;
        bool withPort;
        const char* why;  // null: fine
    };
    const std::string record = RowsRecordLine(kRows) + "\n";
    const std::string other = RowsRecordLine("sha256:" + std::string(64, '2')) + "\n";
    for (const Case& c : {
             Case{"Plain", record + kResultsHeader + "\nt,1,", false, nullptr},
             Case{"Ports", record + kPortResultsHeader + "\n", true, nullptr},
             Case{"OtherRows", other + kResultsHeader + "\n", false, "the log of other rows"},
             Case{"PortsForPlain", record + kPortResultsHeader + "\n", false, "with a port column"},
             Case{"PlainForPorts", record + kResultsHeader + "\n", true, "has no port column"},
             Case{"Earlier", "time,row,mac,address,mode,user,ip,mask,gateway,result\nt,1", false,
                  "an earlier tarnvex-mini-cli"},
             Case{"EarlierPorts", "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n",
                  true, "an earlier tarnvex-mini-cli"},
             Case{"Other", "name,value\n", false, "its first line is not"},
             Case{"RecordWithoutHeader", record, false, "its second line is not"},
         }) {
        SCOPED_TRACE(c.name);
        const auto problem = LogBeginningProblem(c.beginning, kRows, c.withPort);
        if (!c.why) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.why), std::string::npos) << *problem;
        EXPECT_NE(problem->find("give"), std::string::npos) << *problem;
    }
}

// The check without a device: every row's lines as the sequence sends them, the password
// masked, and which device each row is for.
TEST(BatchDryRun, EachRowsLinesAndItsDevice) {
    const BatchPlan plan = PlanBatch(
        "mode,user,password,ip,mask,gateway,mac,label\n"
        "pppoe,alice@isp,Hunter2pw,,,,02-00-00-00-00-AA,shop 1\n"
        "dhcp,,,,,,,\n"
        "static,,,10.0.0.5,,10.0.0.1,,\n");
    ASSERT_TRUE(plan.problems.empty());
    const DryRunSheet sheet = PlanDryRun(plan, {"root", "login-secret"});
    EXPECT_EQ(sheet.before,
              (std::vector<std::string>{"root  (the login name, at \"name:\")",
                                        "********  (its password, at \"password:\")", "enable",
                                        "configure terminal", "undo alarm output all"}));
    EXPECT_EQ(sheet.after, (std::vector<std::string>{"(empty line)", "exit", "exit"}));
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(sheet.rows[0].lines, (std::vector<std::string>{
                                       "(empty line)", "pppoe username alice@isp password ********",
                                       "ipaddress pppoe", "y"}));
    EXPECT_EQ(sheet.rows[0].mac, "02:00:00:00:00:aa");
    EXPECT_EQ(sheet.rows[0].label, "shop 1");
    EXPECT_EQ(sheet.rows[1].lines,
              (std::vector<std::string>{"(empty line)", "ipaddress dhcp", "y"}));
    EXPECT_EQ(sheet.rows[2].lines,
              (std::vector<std::string>{"(empty line)",
                                        "ipaddress static 10.0.0.5 255.0.0.0 10.0.0.1", "y"}));
    EXPECT_EQ(sheet.rows[2].line, 4);

    const std::string text = DryRunText(sheet, "bench.csv");
    EXPECT_NE(text.find("bench.csv: 3 rows"), std::string::npos) << text;
    EXPECT_NE(text.find("row 1 of 3 (line 2, pppoe) \"shop 1\", for the device "
                        "02:00:00:00:00:aa alone:\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("row 2 of 3 (line 3, dhcp), for any device without a row of its own:\n"),
              std::string::npos)
        << text;
    const std::vector<QJsonObject> objects = DryRunObjects(sheet);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]["step"].toString(), "dry-run");
    EXPECT_EQ(objects[1]["mac"].toString(), "02:00:00:00:00:aa");
    EXPECT_EQ(objects[1]["lines"].toArray().size(), 4);
    for (const std::string& shown : {text, std::string(QJsonDocument(objects[1]).toJson())}) {
        EXPECT_EQ(shown.find("Hunter2pw"), std::string::npos);
        EXPECT_EQ(shown.find("login-secret"), std::string::npos);
    }
}
