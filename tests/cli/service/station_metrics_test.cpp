// The station's counters and the results log that seeds them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/service/results_log_tally.h"
#include "cli/service/station_metrics.h"

namespace {

// 2024-05-01T12:03:22Z
constexpr double kNoon = 1714565002;

// A pair that is not in the tally counts as 0, so a line filed under a wrong port or word does not
// show here by itself; the tests check the size of results as well.
long long Count(const LogTally& t, const std::string& port, const std::string& word) {
    const auto it = t.results.find({port, word});
    return it == t.results.end() ? 0 : it->second;
}

}  // namespace

// The check is on the shape of a word, not on a list: "failed" and "x" pass although no port
// starts with them. The refused ones cover an empty word, a capital, a first character that is no
// letter, a space, an underscore, a quote, a line end and a word of 34 characters.
TEST(StationMetrics, TakesOnlyPlainResultWords) {
    for (const char* word : {"configured", "refused-login", "no-iad", "failed", "x", "a2"})
        EXPECT_TRUE(IsResultWord(word)) << word;
    for (const char* word : {"", "Configured", "-busy", "2fast", "no reply", "said_no", "busy\"",
                             "ok\n", "a123456789012345678901234567890123"})
        EXPECT_FALSE(IsResultWord(word)) << word;
}

TEST(StationMetrics, CountsEachPortsResultsAndTimes) {
    StationMetrics m({"usb1", "usb0"});
    // Every port shows every cause word from the start.
    ASSERT_EQ(m.Ports().size(), 2u);
    // The zeros let a reader of the metrics see a word's first count as a rise from 0, and the
    // unset time tells a port with no result yet from one with a result at time 0.
    for (const auto& [name, port] : m.Ports()) {
        EXPECT_EQ(port.results.size(), kResultWords.size()) << name;
        EXPECT_EQ(port.results.at("configured"), 0);
        EXPECT_FALSE(port.lastResultAt);
    }
    EXPECT_TRUE(m.CountResult("usb0", "configured", kNoon, 42.5));
    EXPECT_TRUE(m.CountResult("usb0", "no-reply", kNoon + 60, 180));
    EXPECT_TRUE(m.CountResult("usb1", "configured", kNoon + 5, 5));
    // The time and the duration are valid and the time is later than usb1's last one, so if the
    // refused word were taken in part, the checks on usb1 below would show it.
    EXPECT_FALSE(m.CountResult("usb1", "Not a word", kNoon + 9, 1));
    // A port that only comes later (the log's, or a result of one) is counted too.
    EXPECT_TRUE(m.CountResult("usb7", "failed", kNoon + 1));

    const PortMetrics& usb0 = m.Ports().at("usb0");
    EXPECT_EQ(usb0.results.at("configured"), 1);
    EXPECT_EQ(usb0.results.at("no-reply"), 1);
    EXPECT_EQ(*usb0.lastResultAt, kNoon + 60);
    EXPECT_EQ(usb0.deviceSeconds.count, 2);
    // 42.5 + 180: a device that got no reply adds its time just as a configured one does.
    EXPECT_DOUBLE_EQ(usb0.deviceSeconds.sum, 222.5);
    const PortMetrics& usb1 = m.Ports().at("usb1");
    EXPECT_EQ(*usb1.lastResultAt, kNoon + 5);  // the refused word changed nothing
    EXPECT_EQ(usb1.deviceSeconds.count, 1);
    EXPECT_EQ(m.Ports().at("usb7").results.at("failed"), 1);
    // The result was counted without a duration, so it must not enter the histogram as a device of
    // 0 seconds.
    EXPECT_EQ(m.Ports().at("usb7").deviceSeconds.count, 0);
    // Summed over the ports: one on usb0 and one on usb1.
    EXPECT_EQ(m.Total("configured"), 2);
}

// Each bucket counts the devices of at most its bound: one of exactly 5 s is in le="5".
TEST(StationMetrics, FillsTheHistogramsBucketsUpToTheirBounds) {
    // The values sit on the edges: 5.0 and 180.0 are exactly on a bound, 5.001 is just past one,
    // and 1000 is above the largest bound, 600.
    DeviceHistogram h;
    for (double seconds : {0.4, 5.0, 5.001, 180.0, 1000.0})
        h.Observe(seconds);
    std::vector<long long> expected;
    // At most 5 are 0.4 and 5.0, so 2; from 10 on 5.001 joins them, so 3; from 180 on the device
    // of 180 s does too, so 4. The device of 1000 s is in no bucket and shows in count alone,
    // which is why count is 5.
    for (double bound : kDeviceSecondsBuckets)
        expected.push_back(bound < 5 ? 0 : bound < 10 ? 2 : bound < 180 ? 3 : 4);
    EXPECT_EQ(std::vector<long long>(h.atMost.begin(), h.atMost.end()), expected);
    EXPECT_EQ(h.count, 5);
    EXPECT_DOUBLE_EQ(h.sum, 1190.401);
}

TEST(StationMetrics, SaysEachPortsStateAndTheResultsInOneLine) {
    StationMetrics m({"usb0", "usb1", "usb2"});
    // The configured count is shown even at 0; other words appear once they have a count.
    EXPECT_EQ(StationStatusLine(m), "usb0 waiting, usb1 waiting, usb2 waiting; 0 configured");
    // usb0 is both busy and up, and busy wins: the line says "configuring", not "link up".
    m.SetBusy("usb0", true);
    m.SetUp("usb0", true);
    m.SetUp("usb1", true);
    m.CountResult("usb1", "configured", kNoon);
    // Counted before "busy" but listed after it: the line does not follow the order in which
    // results came in. The 2 configured are one each from usb1 and usb2.
    m.CountResult("usb2", "no-reply", kNoon);
    m.CountResult("usb2", "configured", kNoon);
    m.CountResult("usb2", "busy", kNoon);
    EXPECT_EQ(StationStatusLine(m),
              "usb0 configuring, usb1 link up, usb2 waiting; 2 configured, 1 busy, 1 no-reply");
}

// The log as the batch writes it: the header, then one line per device; the result word in
// its column, the port last for a station.
TEST(ResultsLogTally, CountsTheLogsLinesByPortAndResultWord) {
    // The lines hold what a plain split at commas and line ends would get wrong: a quoted user
    // with a comma in it, an empty line, and a last line that ends in \r\n, whose \r must not
    // become part of the port's name.
    const std::string log =
        "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n"
        "2024-05-01T14:03:22+0200,1,00:11:22:33:44:55,192.168.100.1,pppoe,\"a,b@isp\",,,,"
        "configured,usb0\n"
        "2024-05-01T14:05:00+0200,2,00:11:22:33:44:56,192.168.100.1,dhcp,,,,,refused-login,usb1\n"
        "2024-05-01T14:04:00+0200,3,00:11:22:33:44:57,,dhcp,,,,,configured,usb0\n"
        "\n"
        "2024-05-01T14:09:00+0200,4,00:11:22:33:44:58,,dhcp,,,,,failed,usb1\r\n";
    std::string error;
    const std::optional<LogTally> t = TallyResultsLog(log, "", &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(Count(*t, "usb0", "configured"), 2);
    EXPECT_EQ(Count(*t, "usb1", "refused-login"), 1);
    EXPECT_EQ(Count(*t, "usb1", "failed"), 1);  // today's word, as the log has it
    // Three pairs of port and word: usb0 configured, usb1 refused-login, usb1 failed. The empty
    // line is passed over without counting as skipped.
    EXPECT_EQ(t->results.size(), 3u);
    EXPECT_EQ(t->skipped, 0);
    // The latest line of each port, whatever its place in the file.
    EXPECT_EQ(t->lastResultAt.at("usb0"), kNoon + 38);
    // 14:09:00+0200 is 12:09:00Z, 5 minutes 38 seconds after kNoon.
    EXPECT_EQ(t->lastResultAt.at("usb1"), kNoon + 338);

    StationMetrics m({"usb0", "usb1"});
    // Counted before the seeding on purpose: SeedInto has to add to what is there, 1 + 2 = 3, and
    // must not put the log's older time, kNoon + 38, over the live one.
    m.CountResult("usb0", "configured", kNoon + 500, 12);
    t->SeedInto(m);
    EXPECT_EQ(m.Ports().at("usb0").results.at("configured"), 3);
    EXPECT_EQ(*m.Ports().at("usb0").lastResultAt, kNoon + 500);  // a later one stays
    EXPECT_EQ(*m.Ports().at("usb1").lastResultAt, kNoon + 338);
    EXPECT_EQ(m.Ports().at("usb1").results.at("failed"), 1);
}

// Columns by their names: a log of another order, of further columns (an attempt), with a
// comment line first (a digest of its rows), or of a batch without ports.
TEST(ResultsLogTally, FindsTheColumnsByTheHeadersNames) {
    struct Case {
        std::string name;
        std::string log;
        std::string port;  // under which the one configured line counts
        // Whether the log has a time column; without one the line is still counted, but the port
        // gets no last time.
        bool timed;
    };
    // The first log has no port column, so its line goes under the name the caller passes. The
    // first two write the same instant with different offsets, so both must come out as kNoon.
    const std::vector<Case> cases{
        {"positional without ports",
         "time,row,mac,address,mode,user,ip,mask,gateway,result\n"
         "2024-05-01T14:03:22+0200,1,,,dhcp,,,,,configured\n",
         "bench", true},
        {"named columns in another order and more of them",
         "# rows: sha256 0123abcd\n"
         "port,result,attempt,time,row\n"
         "usb3,configured,2,2024-05-01T12:03:22+0000,1\n",
         "usb3", true},
        {"no time column", "result,port\nconfigured,usb2\n", "usb2", false},
    };
    for (const Case& c : cases) {
        std::string error;
        // "bench" is passed for every case, also where the log names its own port; the size of 1
        // below shows that the line was not counted under both.
        const std::optional<LogTally> t = TallyResultsLog(c.log, "bench", &error);
        ASSERT_TRUE(t) << c.name << ": " << error;
        EXPECT_EQ(Count(*t, c.port, "configured"), 1) << c.name;
        EXPECT_EQ(t->results.size(), 1u) << c.name;
        EXPECT_EQ(t->lastResultAt.count(c.port), c.timed ? 1u : 0u) << c.name;
        // Without this check, at() would throw for the log that has no times.
        if (c.timed) {
            EXPECT_EQ(t->lastResultAt.at(c.port), kNoon) << c.name;
        }
    }
}

TEST(ResultsLogTally, SkipsLinesThatAreNoRecordAndRefusesALogOfNoResults) {
    // One good line and four that are skipped. The open quote must end with its own line: if it
    // ran on, it would swallow the two lines after it and skipped would be 2, not 4.
    const std::string log =
        "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n"
        "2024-05-01T14:03:22+0200,1,,,dhcp,,,,,configured,usb0\n"
        "2024-05-01T14:03:22+0200,2,,,dhcp,,,,\n"                          // cut short
        "2024-05-01T14:03:22+0200,3,,,pppoe,\"open,,,,,configured,usb0\n"  // an open quote
        "2024-05-01T14:03:22+0200,4,,,dhcp,,,,,Configured!,usb0\n"         // no result word
        "garbage\n";
    std::string error;
    const std::optional<LogTally> t = TallyResultsLog(log, "", &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(Count(*t, "usb0", "configured"), 1);
    EXPECT_EQ(t->results.size(), 1u);
    EXPECT_EQ(t->skipped, 4);

    // A log with no header yet is an empty tally and no error; a first line that is there but
    // names no result column is refused, so a wrong file is not taken for an empty log.
    EXPECT_TRUE(TallyResultsLog("", "", &error));  // a new log
    EXPECT_TRUE(TallyResultsLog("# only a comment\n\n", "", &error));
    EXPECT_FALSE(TallyResultsLog("mode,value1\ndhcp\n", "", &error));  // a batch file
    EXPECT_EQ(error, "its first line names no result column");
}

TEST(ResultsLogTally, ReadsTheLogFileAndTakesAMissingOneAsEmpty) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarnvex-tally-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "results.csv").string();
    std::string error;
    // Nothing has been written at this path yet, as on a station's first start.
    const std::optional<LogTally> none = TallyResultsLogFile(path, "", &error);
    ASSERT_TRUE(none) << error;
    EXPECT_TRUE(none->results.empty());
    {
        // The block closes the stream, so all lines are in the file before it is read back.
        std::ofstream out(path);
        out << "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n";
        // Every tenth line is a no-reply, 100 of 1000. Those numbers are even, so all of them fall
        // on usb0, and the 900 configured are split 400 to usb0 and 500 to usb1.
        for (int i = 1; i <= 1000; ++i)
            out << "2024-05-01T14:03:22+0200," << i << ",,,dhcp,,,,,"
                << (i % 10 ? "configured" : "no-reply") << ",usb" << i % 2 << "\n";
        // One second later than the rest: the last time of kNoon + 1 below shows that a final line
        // without a line end is read whole.
        out << "2024-05-01T14:03:23+0200,1001,,,dhcp,,,,,busy,usb0";  // no line end
    }
    const std::optional<LogTally> t = TallyResultsLogFile(path, "", &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(Count(*t, "usb0", "configured") + Count(*t, "usb1", "configured"), 900);
    EXPECT_EQ(Count(*t, "usb0", "no-reply"), 100);
    EXPECT_EQ(Count(*t, "usb0", "busy"), 1);
    EXPECT_EQ(t->lastResultAt.at("usb0"), kNoon + 1);
    // A path that exists but cannot be read as a file is an error, unlike a missing one.
    EXPECT_FALSE(TallyResultsLogFile(dir.string(), "", &error));  // a folder
    std::filesystem::remove_all(dir);
}

TEST(ResultsLogTally, ReadsTheLogsTimeWithItsOffset) {
    // The offset is taken off the local time: 14:03:22 less 2 hours, and 06:33:22 plus 5 hours 30
    // minutes, are both 12:03:22Z. The last one needs both the sign and the minutes of the offset.
    EXPECT_EQ(ParseLogTime("2024-05-01T12:03:22+0000"), kNoon);
    EXPECT_EQ(ParseLogTime("2024-05-01T14:03:22+0200"), kNoon);
    EXPECT_EQ(ParseLogTime("2024-05-01T06:33:22-0530"), kNoon);
    EXPECT_EQ(ParseLogTime("1970-01-01T00:00:00+0000"), 0);
    // Each string breaks one thing: nothing there, no offset, a space for the T, month 13, hour
    // 24, a colon in the offset, a Z before the offset, a letter in the year.
    for (const char* bad :
         {"", "2024-05-01T12:03:22", "2024-05-01 12:03:22+0000", "2024-13-01T12:03:22+0000",
          "2024-05-01T24:03:22+0000", "2024-05-01T12:03:22+02:00", "2024-05-01T12:03:22Z+0000",
          "20x4-05-01T12:03:22+0000"})
        EXPECT_FALSE(ParseLogTime(bad)) << bad;
}
