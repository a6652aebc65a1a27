// The metrics file as the Prometheus text format has it: the exact text of a small station,
// and what the Prometheus client's own parser (Debian's python3-prometheus-client) reads
// from a file the writer made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/service/metrics_file.h"
#include "cli/service/prometheus_text.h"
#include "cli/service/results_log_tally.h"
#include "prometheus_reader.h"

namespace {

// 2024-05-01T12:03:22Z, the same instant as the 14:03:22+0200 of the log lines below; the expected
// timestamps are written as offsets from it.
constexpr double kNoon = 1714565002;

}  // namespace

// Each special character becomes a backslash and one more character. The value that holds all
// three goes from 3 characters to 6, so the backslash added for the quote or the newline must not
// be escaped a second time.
TEST(PrometheusText, EscapesLabelValuesAsTheFormatSays) {
    EXPECT_EQ(EscapeLabelValue("usb0"), "usb0");
    EXPECT_EQ(EscapeLabelValue("a\"b"), "a\\\"b");
    EXPECT_EQ(EscapeLabelValue("a\\b"), "a\\\\b");
    EXPECT_EQ(EscapeLabelValue("a\nb"), "a\\nb");
    EXPECT_EQ(EscapeLabelValue("\\\"\n"), "\\\\\\\"\\n");
    // Whole numbers carry no decimal point, and a timestamp keeps all ten digits: a stream's
    // default precision of six would write it as 1.71457e+09. Infinity has its sign and the
    // spelling the format asks for.
    EXPECT_EQ(SampleValue(3), "3");
    EXPECT_EQ(SampleValue(42.5), "42.5");
    EXPECT_EQ(SampleValue(1714565002), "1714565002");
    EXPECT_EQ(SampleValue(0.1), "0.1");
    EXPECT_EQ(SampleValue(1.0 / 0.0), "+Inf");
}

// One port with one configured device of 42.5 s: the whole file.
TEST(PrometheusText, WritesEveryFamilyWithItsHelpAndType) {
    StationMetrics m(std::vector<std::string>{"usb0"});
    // SetUp here marks the port's link as up and has nothing to do with the fixture hook of
    // googletest; it is what makes tarnvex_port_up 1 below.
    m.SetUp("usb0", true);
    m.CountResult("usb0", "configured", kNoon, 42.5);
    const std::string text = RenderMetrics(m);
    std::string results;
    // The words stand in the order the file must have them. A word that was not counted still gets
    // a line of 0, while "failed" gets none, as it is not one of the words a port starts with. A
    // new cause word has to be added here at its place.
    for (const std::string_view word : {"busy", "configured", "hung-up", "interrupted", "link-lost",
                                        "no-iad", "no-reply", "refused-login", "said-no"})
        results += "tarnvex_results_total{port=\"usb0\",result=\"" + std::string(word) + "\"} " +
                   (word == "configured" ? "1" : "0") + "\n";
    // Buckets are cumulative: 42.5 s is above 30 and below 45, so the lines are 0 up to le="30.0"
    // and 1 from le="45.0" to le="+Inf", which equals the count.
    const std::string expected =
        "# HELP tarnvex_results_total Devices that ended on the port, by the result word of the "
        "results log.\n"
        "# TYPE tarnvex_results_total counter\n" +
        results +
        "# HELP tarnvex_port_up 1 while a device's link is up on the port.\n"
        "# TYPE tarnvex_port_up gauge\n"
        "tarnvex_port_up{port=\"usb0\"} 1\n"
        "# HELP tarnvex_port_busy 1 while the port is configuring a device.\n"
        "# TYPE tarnvex_port_busy gauge\n"
        "tarnvex_port_busy{port=\"usb0\"} 0\n"
        "# HELP tarnvex_last_result_timestamp_seconds When the port's last device ended, in "
        "seconds since the epoch.\n"
        "# TYPE tarnvex_last_result_timestamp_seconds gauge\n"
        "tarnvex_last_result_timestamp_seconds{port=\"usb0\"} 1714565002\n"
        "# HELP tarnvex_device_seconds How long a device took, from its first answer to its "
        "result, since the start.\n"
        "# TYPE tarnvex_device_seconds histogram\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"5.0\"} 0\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"10.0\"} 0\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"20.0\"} 0\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"30.0\"} 0\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"45.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"60.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"90.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"120.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"180.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"300.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"600.0\"} 1\n"
        "tarnvex_device_seconds_bucket{port=\"usb0\",le=\"+Inf\"} 1\n"
        "tarnvex_device_seconds_sum{port=\"usb0\"} 42.5\n"
        "tarnvex_device_seconds_count{port=\"usb0\"} 1\n";
    // Compared as one string, so the order of families and labels, the spacing and the last line
    // end are all held fixed.
    EXPECT_EQ(text, expected);
}

// A station seeded from its log, with a port name that needs every escape, written by the
// writer and read back by the reference parser: every family of its type, and every value.
TEST(PrometheusText, IsReadByThePrometheusClientsOwnParser) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarnvex-prom-" + std::to_string(getpid()));
    // The folder has to be there first: ReplaceMetricsFile fails on a missing one and does not
    // make it.
    std::filesystem::create_directories(dir);
    std::string error;
    // The third line's port is quoted as CSV: the doubled quote stands for one and the backslash
    // for itself, which gives we"ird\port. That port is not in the station's list below.
    const std::optional<LogTally> log = TallyResultsLog(
        "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n"
        "2024-05-01T14:03:22+0200,1,,,dhcp,,,,,configured,usb0\n"
        "2024-05-01T14:03:30+0200,2,,,dhcp,,,,,no-reply,usb0\n"
        "2024-05-01T14:04:00+0200,3,,,dhcp,,,,,failed,\"we\"\"ird\\port\"\n",
        "", &error);
    ASSERT_TRUE(log) << error;
    // Three ports are named here, one with a line break in it; seeding adds the log's odd one as
    // the fourth.
    StationMetrics m({"usb0", "usb1", "a\nb"});
    log->SeedInto(m);
    // This adds to the one configured device from the log, and its 61 s lie just above the 60 s
    // bound, so the first bucket to hold it is le="90.0".
    m.CountResult("usb0", "configured", kNoon + 100, 61);
    m.SetBusy("usb1", true);
    ASSERT_TRUE(ReplaceMetricsFile(dir.string(), RenderMetrics(m), &error)) << error;

    // The status is checked before any value, so a text the parser refuses shows up with the
    // parser's output and not as a row of missing samples.
    const ParsedMetrics p =
        ReadWithPrometheusClient(READ_PROM_SCRIPT, (dir / kMetricsFileName).string());
    ASSERT_EQ(p.status, 0) << p.output;
    // The client names a counter's family without its _total ending, so tarnvex_results here is
    // tarnvex_results_total in the file; the samples keep the full name.
    EXPECT_EQ(p.families, (std::map<std::string, std::string>{
                              {"tarnvex_results", "counter"},
                              {"tarnvex_port_up", "gauge"},
                              {"tarnvex_port_busy", "gauge"},
                              {"tarnvex_last_result_timestamp_seconds", "gauge"},
                              {"tarnvex_device_seconds", "histogram"}}))
        << p.output;
    // Keys are spelled as the reader gives them: le comes before port, the reverse of the file,
    // and values are Python floats, so 2 reads "2.0".
    const auto at = [&](const std::string& key) { return p.At(key); };
    // One from the log and one counted live: seeding and counting add up.
    EXPECT_EQ(at("tarnvex_results_total{port=\"usb0\",result=\"configured\"}"), "2.0");
    EXPECT_EQ(at("tarnvex_results_total{port=\"usb0\",result=\"no-reply\"}"), "1.0");
    EXPECT_EQ(at("tarnvex_results_total{port=\"usb1\",result=\"refused-login\"}"), "0.0");
    // The port of the log's third line, its quote and backslash as they were.
    EXPECT_EQ(at("tarnvex_results_total{port=\"we\\\"ird\\\\port\",result=\"failed\"}"), "1.0");
    EXPECT_EQ(at("tarnvex_port_busy{port=\"usb1\"}"), "1.0");
    EXPECT_EQ(at("tarnvex_port_up{port=\"a\\nb\"}"), "0.0");
    // The live result at kNoon + 100 is later than the log's last line for usb0, at kNoon + 8, so
    // it is the one kept.
    EXPECT_EQ(at("tarnvex_last_result_timestamp_seconds{port=\"usb0\"}"), "1714565102.0");
    EXPECT_EQ(at("tarnvex_last_result_timestamp_seconds{port=\"we\\\"ird\\\\port\"}"),
              "1714565040.0");
    // A port without a result has no timestamp sample at all; a 0 would read as a result in 1970.
    EXPECT_EQ(at("tarnvex_last_result_timestamp_seconds{port=\"usb1\"}"), "(none)");
    EXPECT_EQ(at("tarnvex_device_seconds_bucket{le=\"60.0\",port=\"usb0\"}"), "0.0");
    EXPECT_EQ(at("tarnvex_device_seconds_bucket{le=\"90.0\",port=\"usb0\"}"), "1.0");
    // One, though usb0 has three results: the two from the log come without a duration and stay
    // out of the histogram.
    EXPECT_EQ(at("tarnvex_device_seconds_bucket{le=\"+Inf\",port=\"usb0\"}"), "1.0");
    EXPECT_EQ(at("tarnvex_device_seconds_sum{port=\"usb0\"}"), "61.0");
    EXPECT_EQ(at("tarnvex_device_seconds_count{port=\"usb1\"}"), "0.0");
    // 4 ports: 9 cause words each and the log's "failed"; 2 gauges each; 2 timestamps;
    // 12 buckets, a sum and a count each.
    EXPECT_EQ(p.samples.size(), 4u * 9 + 1 + 4 * 2 + 2 + 4 * 14) << p.output;
    std::filesystem::remove_all(dir);
}
