// The rules of a batch on a station of ports: the names of ports and interfaces, the options,
// which row a device gets, what the terminal shows, the frames between a device's process and
// the batch, and the route check of `ports setup`. The lab (station_lab_test.cpp) covers the
// wire and the namespaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch/child_frames.h"
#include "cli/batch/row_dispatch.h"
#include "cli/batch/row_source.h"
#include "cli/cli_options.h"
#include "cli/port_names.h"
#include "cli/ports/default_route.h"
#include "cli/ports/port_board.h"
#include "cli/ports/port_marks.h"
#include "cli/ports/port_watcher.h"
#include "cli/ports/status_screen.h"
#include "cli/prefixed_stream.h"

namespace {

using Command = CliOptions::Command;
using PortsAction = CliOptions::PortsAction;

// An attempt's result as the loop reports it.
ResultRecord Attempt(const std::string& mac, const std::string& result, int attempt = 1) {
    ResultRecord record;
    record.mac = mac;
    record.result = result;
    record.attempt = attempt;
    return record;
}

}  // namespace

// Nothing but letters, digits, '.', '-' and '_' reaches `ip` or a path under /run/netns, and
// nothing that `ip` would read as an option or as every interface at once.
TEST(StationNames, TakeOnlyWhatIsPlainlyAName) {
    struct Case {
        std::string name;
        bool interface;  // fine as an interface's name
        bool ns;         // fine as a namespace's name
    };
    const std::vector<Case> cases{
        {"usb0", true, true},
        {"eth0.101", true, true},
        {"enx00e04c680001", true, true},  // 15 bytes: IFNAMSIZ less its NUL
        {"enx00e04c6800011", false, true},
        {std::string(255, 'p'), false, true},
        {std::string(256, 'p'), false, false},
        {"", false, false},
        {"-n", false, false},
        {"..", false, false},
        {".hidden", false, false},
        {"a/b", false, false},
        {"a b", false, false},
        {"a,b", false, false},
        {"usb0\n", false, false},
        {"\xc3\xa9th0", false, false},
        {"all", false, false},
        {"default", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!InterfaceNameProblem(c.name), c.interface);
        EXPECT_EQ(!NamespaceNameProblem(c.name), c.ns);
    }
    // A list: every name once, at most the limit; a refused name is not repeated.
    EXPECT_FALSE(NameListProblem({"usb0", "usb1"}, 2, InterfaceNameProblem));
    EXPECT_NE(NameListProblem({"usb0", "usb1", "usb0"}, 4, InterfaceNameProblem)
                  .value_or("")
                  .find("usb0 is given twice"),
              std::string::npos);
    EXPECT_TRUE(NameListProblem({"a", "b", "c"}, 2, InterfaceNameProblem));
    const std::string why =
        NameListProblem({"usb0", "x;rm -rf"}, 4, InterfaceNameProblem).value_or("");
    EXPECT_NE(why.find("name 2 is"), std::string::npos) << why;
    EXPECT_EQ(why.find("rm"), std::string::npos) << why;

    EXPECT_EQ(SplitPortList("a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitPortList("a"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitPortList("a,"), (std::vector<std::string>{"a", ""}));
}

TEST(StationOptions, ReadPortsAndThePortsCommand) {
    const CliOptions batch = ParseCliOptions({"--batch", "b.csv", "--ports", "usb0,usb1"});
    EXPECT_EQ(batch.command, Command::Batch) << batch.error;
    EXPECT_EQ(batch.ports, (std::vector<std::string>{"usb0", "usb1"}));
    const CliOptions inline_ = ParseCliOptions({"--ports=usb0", "--batch=b.csv", "--json"});
    EXPECT_EQ(inline_.ports, (std::vector<std::string>{"usb0"})) << inline_.error;
    EXPECT_TRUE(ParseCliOptions({"--batch", "b.csv"}).ports.empty());

    struct Case {
        std::vector<std::string> args;
        PortsAction action;
        std::vector<std::string> interfaces;
        bool json = false;
    };
    for (const Case& c :
         {Case{{"ports", "setup", "usb0", "eth0.101"}, PortsAction::Setup, {"usb0", "eth0.101"}},
          Case{{"ports", "teardown"}, PortsAction::Teardown, {}},
          Case{{"ports", "teardown", "usb0"}, PortsAction::Teardown, {"usb0"}},
          // A list as --ports writes it, as a service's one setting gives both.
          Case{{"ports", "setup", "usb0,usb1", "usb2"},
               PortsAction::Setup,
               {"usb0", "usb1", "usb2"}},
          Case{{"ports", "teardown", "usb0,usb1"}, PortsAction::Teardown, {"usb0", "usb1"}},
          Case{{"--json", "ports", "list"}, PortsAction::List, {}, true}}) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        EXPECT_EQ(o.command, Command::Ports) << o.error;
        EXPECT_EQ(o.portsAction, c.action);
        EXPECT_EQ(o.interfaces, c.interfaces);
        EXPECT_EQ(o.json, c.json);
    }
}

TEST(StationOptions, RefuseWhatCannotBeMeant) {
    const std::vector<std::vector<std::string>> refused{
        {"dhcp", "--ports", "usb0"},  // ports belong to a batch
        {"--batch", "b.csv", "--ports="},
        {"--batch", "b.csv", "--ports", "usb0,,usb1"},
        {"--batch", "b.csv", "--ports", "usb0,usb0"},
        {"--batch", "b.csv", "--ports", "../etc"},
        {"ports"},
        {"ports", "frob"},
        {"ports", "setup"},
        {"ports", "list", "usb0"},
        {"ports", "setup", "-n"},
        {"ports", "setup", "usb0", "usb0"},
        {"ports", "teardown", "all"},
        // An empty setting is no list, and above all not every port.
        {"ports", "teardown", ""},
        {"ports", "setup", ""},
        {"ports", "teardown", "usb0,"},
        {"ports", "setup", "usb0,usb0"},
        {"ports", "setup", "a-name-longer-than-15"},
        {"--accept-agreement", "ports", "list"},
        {"-q", "ports", "list"},
        {"ports", "list", "--ports", "usb0"},
    };
    for (const auto& args : refused) {
        const CliOptions o = ParseCliOptions(args);
        EXPECT_EQ(o.command, Command::None) << ::testing::PrintToString(args);
        EXPECT_FALSE(o.error.empty());
    }
}

// Rows go in their source's order to whichever port asks; a MAC with a result, or in hand on
// another port, gets none, and a device whose MAC is unknown never matches another.
TEST(StationRowDispatch, RowsInOrderAndEveryMacOnce) {
    using Kind = RowDispatch::Taken::Kind;
    FileRows file(PlanBatch("mode\ndhcp\npppoe,bob,pw\nstatic,10.0.0.2,,10.0.0.1\n"));
    RowDispatch rows(file);
    ASSERT_EQ(rows.Next()->number, 1);
    const auto first = rows.Take("02:00:00:00:00:0a", "p1");
    ASSERT_EQ(first.kind, Kind::Row);
    EXPECT_EQ(first.row->number, 1);
    EXPECT_EQ(first.row->job.mode, "dhcp");
    const auto second = rows.Take("02:00:00:00:00:0b", "p2");
    EXPECT_EQ(second.row->number, 2);
    EXPECT_EQ(second.row->user, "bob");
    EXPECT_EQ(second.row->job.pppoePassword, "pw");
    const auto inHand = rows.Take("02:00:00:00:00:0a", "p3");
    EXPECT_EQ(inHand.kind, Kind::InHand);
    EXPECT_EQ(inHand.port, "p1");
    // An attempt that another follows keeps the MAC in hand; the last one gives it its result.
    rows.Record(*first.row, Attempt("02:00:00:00:00:0a", "busy"), false);
    EXPECT_EQ(rows.Take("02:00:00:00:00:0a", "p3").kind, Kind::InHand);
    rows.Record(*first.row, Attempt("02:00:00:00:00:0a", "busy", 2), true);
    const auto known = rows.Take("02:00:00:00:00:0a", "p3");
    EXPECT_EQ(known.kind, Kind::Known);
    EXPECT_EQ(known.result, "busy");
    EXPECT_TRUE(rows.RowsLeft());
    const auto third = rows.Take("", "p3");
    EXPECT_EQ(third.row->number, 3);
    EXPECT_EQ(third.row->job.staticMask, "255.0.0.0");  // the class default
    EXPECT_FALSE(rows.RowsLeft());
    EXPECT_EQ(rows.Next(), nullptr);
    EXPECT_EQ(rows.Take("", "p1").kind, Kind::NoneLeft);
    EXPECT_EQ(rows.Take("02:00:00:00:00:0c", "p1").kind, Kind::NoneLeft);
    // The MAC of the row still in hand is known even when no rows are left.
    EXPECT_EQ(rows.Take("02:00:00:00:00:0b", "p1").kind, Kind::InHand);
    EXPECT_EQ(rows.Given(), 3);
    EXPECT_EQ(rows.Count(), 3);

    FileRows five(PlanBatch("mode\ndhcp\ndhcp\ndhcp\ndhcp\ndhcp\n"));
    RowDispatch stopped(five);
    EXPECT_EQ(stopped.Take("02:00:00:00:00:0a", "p1").row->number, 1);
    stopped.Close();
    EXPECT_FALSE(stopped.RowsLeft());
    EXPECT_EQ(stopped.Take("02:00:00:00:00:0b", "p2").kind, Kind::NoneLeft);
    EXPECT_EQ(stopped.Given(), 1);
}

// A row bound to a MAC goes to that device alone, even when rows for any device come first;
// the other devices take the unbound rows in order, and a device whose MAC is bound to a row
// never takes another. Once only bound rows are left, another device gets none.
TEST(StationRowDispatch, BoundRowsWaitForTheirDevices) {
    using Kind = RowDispatch::Taken::Kind;
    FileRows file(
        PlanBatch("mode,mac,user,password\n"
                  "pppoe,02-00-00-00-00-AA,alice,pw-a\n"
                  "dhcp,,,\n"
                  "pppoe,02:00:00:00:00:bb,bob,pw-b\n"
                  "dhcp\n"));
    RowDispatch rows(file);
    EXPECT_EQ(rows.Next()->number, 2) << "the first row for any device";
    const auto any = rows.Take("02:00:00:00:00:01", "p1");
    ASSERT_EQ(any.kind, Kind::Row);
    EXPECT_EQ(any.row->number, 2);
    EXPECT_EQ(any.row->mac, "");
    const auto bound = rows.Take("02:00:00:00:00:bb", "p2");
    ASSERT_EQ(bound.kind, Kind::Row);
    EXPECT_EQ(bound.row->number, 3);
    EXPECT_EQ(bound.row->user, "bob");
    EXPECT_EQ(rows.Next()->number, 4);
    EXPECT_EQ(rows.Take("", "p3").row->number, 4) << "an unknown MAC takes a row for any device";
    EXPECT_EQ(rows.Next(), nullptr);
    EXPECT_TRUE(rows.RowsLeft());
    EXPECT_EQ(rows.Take("02:00:00:00:00:02", "p3").kind, Kind::NotForIt);
    EXPECT_EQ(rows.Take("", "p3").kind, Kind::NotForIt);
    const auto alice = rows.Take("02:00:00:00:00:aa", "p3");
    ASSERT_EQ(alice.kind, Kind::Row);
    EXPECT_EQ(alice.row->number, 1);
    EXPECT_EQ(alice.row->mac, "02:00:00:00:00:aa");
    EXPECT_FALSE(rows.RowsLeft());
    EXPECT_EQ(rows.Given(), 4);
}

// Rows and MACs that the log says were configured before the run are given no device; a
// device bound to a row done before gets none either.
TEST(StationRowDispatch, WhatWasConfiguredBeforeIsNotGivenAgain) {
    using Kind = RowDispatch::Taken::Kind;
    ConfiguredBefore before;
    before.rows = {1, 3};
    before.macs = {"02:00:00:00:00:01"};
    FileRows file(PlanBatch("mode,mac\ndhcp,\ndhcp,\ndhcp,02:00:00:00:00:CC\ndhcp,\n"), before);
    RowDispatch rows(file);
    EXPECT_EQ(rows.ToGive(), 2);
    EXPECT_EQ(rows.Left(), 2);
    EXPECT_EQ(rows.Count(), 4);
    const auto again = rows.Take("02:00:00:00:00:01", "p1");
    EXPECT_EQ(again.kind, Kind::Known);
    EXPECT_TRUE(again.before);
    EXPECT_EQ(again.result, "configured");
    EXPECT_EQ(rows.Take("02:00:00:00:00:cc", "p1").kind, Kind::Known) << "its row is done";
    EXPECT_EQ(rows.Take("02:00:00:00:00:02", "p1").row->number, 2);
    EXPECT_EQ(rows.Take("02:00:00:00:00:03", "p1").row->number, 4);
    EXPECT_FALSE(rows.RowsLeft());
    EXPECT_EQ(rows.Given(), 2);
}

// Each port's status line as its device goes from waiting to done, and the tallies.
TEST(StationBoard, EventsToStatusLines) {
    using Kind = BoardEvent::Kind;
    using Tone = BoardLine::Tone;
    PortBoard board({"usb0", "usb10"});
    const std::string mac = "02:00:00:00:00:01";
    struct Case {
        size_t port;
        BoardEvent event;
        std::string line;  // of that port afterwards
        Tone tone;
    };
    const std::vector<Case> cases{
        {0, {Kind::Waiting}, "usb0   waiting for a device", Tone::Plain},
        {0,
         {Kind::Found, "", 3, "pppoe", mac},
         "usb0   row 3 (pppoe) " + mac + ": found",
         Tone::Plain},
        {0,
         {Kind::Step, "", 0, "", "", "connected"},
         "usb0   row 3 (pppoe) " + mac + ": connected",
         Tone::Plain},
        {0,
         {Kind::Step, "", 0, "", "", "command"},
         "usb0   row 3 (pppoe) " + mac + ": configuring",
         Tone::Plain},
        {0,
         {Kind::Step, "still waiting for 192.168.100.1 (5 s)", 0, "", "", "still-waiting"},
         "usb0   row 3 (pppoe) " + mac + ": configuring, still waiting for 192.168.100.1 (5 s)",
         Tone::Plain},
        {0,
         {Kind::Step, "still waiting for 192.168.100.1 (10 s)", 0, "", "", "still-waiting"},
         "usb0   row 3 (pppoe) " + mac + ": configuring, still waiting for 192.168.100.1 (10 s)",
         Tone::Plain},
        {0,
         {Kind::Step, "some detail", 0, "", "", "received"},
         "usb0   row 3 (pppoe) " + mac + ": configuring, still waiting for 192.168.100.1 (10 s)",
         Tone::Plain},
        {0,
         {Kind::Result, "configured", 3, "pppoe", mac, "", true},
         "usb0   done " + mac + " (row 3)",
         Tone::Done},
        {0,
         {Kind::GoneWait},
         "usb0   done " + mac + " (row 3), waiting for it to go away",
         Tone::Done},
        {1, {Kind::Step, "", 0, "", "", "connected"}, "usb10  starting", Tone::Plain},
        {1,
         {Kind::Found, "", 4, "dhcp", ""},
         "usb10  row 4 (dhcp) (MAC unknown): found",
         Tone::Plain},
        {1,
         {Kind::Result, "busy: someone else manages it", 4, "dhcp", "", "", false},
         "usb10  failed (MAC unknown) (row 4): busy: someone else manages it",
         Tone::Failed},
        {1,
         {Kind::Idle, "no rows left"},
         "usb10  failed (MAC unknown) (row 4): busy: someone else manages it; no rows left",
         Tone::Failed},
        {0,
         {Kind::AlreadyDone, "configured", 0, "", mac},
         "usb0   " + mac + " already has a result (configured): waiting for it to go away",
         Tone::Plain},
        {0,
         {Kind::NoRow, "", 0, "", mac},
         "usb0   " + mac +
             " has no row (those left are bound to other devices): waiting for it to go away",
         Tone::Plain},
        // An attempt that another follows is no result of its row: the tally waits for the
        // last one.
        {0,
         {Kind::Found, "", 5, "dhcp", mac},
         "usb0   row 5 (dhcp) " + mac + ": found",
         Tone::Plain},
        {0,
         {Kind::Retrying, "hung-up: the IAD hung up", 5, "dhcp", mac},
         "usb0   row 5 (dhcp) " + mac + ": hung-up: the IAD hung up; trying again shortly",
         Tone::Plain},
        {0,
         {Kind::Found, "", 5, "dhcp", mac},
         "usb0   row 5 (dhcp) " + mac + ": found",
         Tone::Plain},
        {0,
         {Kind::Result, "configured", 5, "dhcp", mac, "", true},
         "usb0   done " + mac + " (row 5)",
         Tone::Done},
    };
    for (const Case& c : cases) {
        board.Apply(c.port, c.event);
        const std::vector<BoardLine> lines = board.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[c.port].text, c.line);
        EXPECT_EQ(lines[c.port].tone, c.tone) << c.line;
    }
    EXPECT_EQ(PortBoard::TallyLine(board.TallyOf(0)), "2 configured, 0 failed");
    EXPECT_EQ(PortBoard::TallyLine(board.TallyOf(1)), "0 configured, 1 failed");
    EXPECT_EQ(board.SummaryLine(6), "summary: 2 configured, 1 failed, of 6 rows (3 not reached)");
    EXPECT_EQ(board.SummaryLine(3), "summary: 2 configured, 1 failed, of 3 rows");
}

// A redraw goes back over the block it drew, clears below, prints the lines that stay, then
// the block cut to the terminal's width so that no line wraps.
TEST(StationScreen, RedrawsTheBlockInPlace) {
    using Tone = BoardLine::Tone;
    const std::vector<BoardLine> block{{"usb0  waiting for a device", Tone::Plain},
                                       {"usb1  done 02:00:00:00:00:01 (row 1)", Tone::Done},
                                       {"usb2  failed", Tone::Failed}};
    struct Case {
        const char* name;
        size_t drawn;
        std::vector<std::string> above;
        size_t width;
        bool colour;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"first",
         0,
         {},
         80,
         false,
         "\r\x1b[J"
         "usb0  waiting for a device\n"
         "usb1  done 02:00:00:00:00:01 (row 1)\n"
         "usb2  failed\n"},
        {"again, narrow, coloured, with a line above",
         3,
         {"tarnvex-mini-cli: [usb1] row 1: configured: a long line that may wrap"},
         12,
         true,
         "\r\x1b[3A\x1b[J"
         "tarnvex-mini-cli: [usb1] row 1: configured: a long line that may wrap\n"
         "usb0  waiti\n"
         "\x1b[32musb1  done \x1b[0m\n"
         "\x1b[31musb2  faile\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedrawBytes(c.drawn, c.above, block, c.width, c.colour), c.bytes);
    }
    // A block that has not changed is not drawn again; one with lines to print above it is.
    std::FILE* out = std::tmpfile();
    StatusScreen screen(out, false, [] { return size_t{80}; });
    screen.Draw(block);
    const long once = std::ftell(out);
    screen.Draw(block);
    EXPECT_EQ(std::ftell(out), once);
    screen.Draw(block, {"a line"});
    EXPECT_GT(std::ftell(out), once);
    std::fclose(out);

    // Wide characters take two columns; a UTF-8 sequence is never cut.
    EXPECT_EQ(CutToColumns("ab\xe5\xaf\xac\xe9\xa0\xbb", 5), "ab\xe5\xaf\xac");
    EXPECT_EQ(CutToColumns("ab\xe5\xaf\xac\xe9\xa0\xbb", 6), "ab\xe5\xaf\xac\xe9\xa0\xbb");
    EXPECT_EQ(CutToColumns("caf\xc3\xa9!", 4), "caf\xc3\xa9");
    EXPECT_EQ(CutToColumns("", 4), "");
}

// The frames of a device's process arrive in pieces of any size; a broken stream stops.
TEST(StationFrames, ComeThroughInPiecesAndStopWhereBroken) {
    ChildReport report{4, 154, 1, {}};
    std::snprintf(report.address, sizeof report.address, "%s", "1.1.1.1");
    const std::string stream =
        EncodeFrame(FrameKind::Event,
                    EncodeProgressLine({"command", Progress::Weight::Step, "sent \"y\""})) +
        EncodeFrame(FrameKind::Report, EncodeReport(report));
    FrameReader reader;
    std::vector<Frame> frames;
    for (char byte : stream) {
        reader.Feed(&byte, 1);
        while (auto frame = reader.Next())
            frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    const auto line = DecodeProgressLine(frames[0].payload);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->step, "command");
    EXPECT_EQ(line->weight, Progress::Weight::Step);
    EXPECT_EQ(line->line, "sent \"y\"");
    const auto back = DecodeReport(frames[1].payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 4);
    EXPECT_EQ(back->message, 154);
    EXPECT_EQ(back->logFailed, 1);
    EXPECT_STREQ(back->address, "1.1.1.1");

    EXPECT_FALSE(DecodeReport("short"));
    EXPECT_FALSE(DecodeProgressLine("no separator"));
    EXPECT_FALSE(
        DecodeProgressLine(std::string("step\0"
                                       "9text",
                                       10)));

    FrameReader broken;
    const std::string unknown = std::string("x\1\0\0\0z") + stream;
    broken.Feed(unknown.data(), unknown.size());
    EXPECT_FALSE(broken.Next());
    EXPECT_TRUE(broken.Broken());
    FrameReader tooLong;
    const std::string huge = std::string("e\xff\xff\xff\x7f", 5);
    tooLong.Feed(huge.data(), huge.size());
    EXPECT_FALSE(tooLong.Next());
    EXPECT_TRUE(tooLong.Broken());
}

// What a port's watcher says, through its socket and back.
TEST(StationWatcher, MessagesRoundTrip) {
    using Kind = PortWatcher::Said::Kind;
    for (const PortWatcher::Said& said :
         {PortWatcher::Said{Kind::Ready}, PortWatcher::Said{Kind::NoSocket, 13},
          PortWatcher::Said{Kind::Found, 0, "02:00:00:00:00:01", "192.168.100.1"},
          PortWatcher::Said{Kind::Found, 0, "", "1.1.1.1"}, PortWatcher::Said{Kind::Gone}}) {
        const PortWatcher::Said back = DecodeSaid(EncodeSaid(said));
        EXPECT_EQ(back.kind, said.kind);
        EXPECT_EQ(back.error, said.error);
        EXPECT_EQ(back.mac, said.mac);
        EXPECT_EQ(back.address, said.address);
    }
    EXPECT_EQ(DecodeSaid("").kind, Kind::Ended);
    EXPECT_EQ(DecodeSaid("Fno-tab").kind, Kind::Ended);
}

// An interface that carries the machine's way out is never made a port.
TEST(StationSetup, KnowsWhichInterfaceHoldsTheDefaultRoute) {
    const std::string ipv4 =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "usb0\t0064A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "usb1\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n";
    const std::string ipv6 =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000001 00000000 00000003    wlan0\n"
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     usb0\n";
    for (const auto& [iface, holds] : std::vector<std::pair<std::string, bool>>{
             {"eth0", true}, {"wlan0", true}, {"usb0", false}, {"usb1", false}, {"eth1", false}}) {
        EXPECT_EQ(HoldsDefaultRoute(ipv4, ipv6, iface), holds) << iface;
    }
}

// The ping log of a device on a port: every line starts with the port, across writes.
TEST(StationPingLog, EveryLineStartsWithThePort) {
    bool atLineStart = true;
    std::string out = PrefixLines("Pinging 1\nRep", "[usb0] ", atLineStart);
    EXPECT_FALSE(atLineStart);
    out += PrefixLines("ly\n", "[usb0] ", atLineStart);
    EXPECT_TRUE(atLineStart);
    out += PrefixLines("", "[usb0] ", atLineStart);
    out += PrefixLines("\n", "[usb0] ", atLineStart);
    EXPECT_EQ(out, "[usb0] Pinging 1\n[usb0] Reply\n[usb0] \n");
}

// A port's mark as it is written and read: what a crash cut short (no namespace yet) and a
// whole one read back alike; a file that is anything else is no mark.
TEST(PortMarks, ReadBackAsWrittenAndNothingElseIsOne) {
    const PortMark whole{"usb0", "usb0", {4026532246ull, 43716ull}};
    EXPECT_EQ(MarkText(whole),
              "port usb0\ninterface usb0\nnamespace-inode 4026532246\nnamespace-cookie 43716\n");
    for (const PortMark& mark : {whole, PortMark{"enx0", "enx0", {}}}) {
        const std::optional<PortMark> read = ParseMark(MarkText(mark));
        ASSERT_TRUE(read) << MarkText(mark);
        EXPECT_EQ(read->port, mark.port);
        EXPECT_EQ(read->interface, mark.interface);
        EXPECT_EQ(read->ns, mark.ns);
    }
    EXPECT_FALSE(ParseMark(MarkText(PortMark{"usb0", "usb0", {}})).value().ns.Known());
    for (const char* text :
         {"", "port ../etc\ninterface usb0\n", "port usb0\ninterface usb0\nowner me\n",
          "port usb0\ninterface usb0\nnamespace-inode -1\n",
          "port usb0\ninterface usb0\nnamespace-inode 12x\n", "port usb0 interface usb0\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseMark(text));
    }
}
