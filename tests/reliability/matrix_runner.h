// Runs one row of the matrix and checks everything the row promises.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "channel/dialogue_transcript.h"
#include "channel/reply_collector.h"
#include "hostile_matrix.h"
#include "lab_run.h"
#include "loopback_listener.h"
#include "probe_report.h"
#include "telnet_wire.h"
#include "tools/fake_iad/fake_iad.h"
#include "tools/pcap_stream.h"

namespace matrix {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kTimeScale = 4;
#else
inline constexpr int kTimeScale = 1;
#endif

// What the program may keep beyond the device's output: the page, its sockets, the report.
inline constexpr long kMemorySlackKib = 2048;
// The address sanitizer shadows each allocated byte with an eighth of a byte, and a reply past
// its first kilobytes allocates its whole room at once (address space alone elsewhere), whose
// shadow it writes when the reply is freed.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kShadowEighths = 1;
#else
inline constexpr long kShadowEighths = 0;
#endif
// The thread sanitizer keeps shadow memory several times the size of what the program touches.
#if defined(__SANITIZE_THREAD__)
inline constexpr long kMemoryScale = 8;
#else
inline constexpr long kMemoryScale = 1;
#endif

// One run of the probe: its exit, its reports and log (probe_report.h), its errors.
struct ProbeRun : ProbeOutput {
    int exitCode = -1;
    bool finished = false;
    qint64 elapsedMs = 0;
    std::string err;

    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& r : reports) {
            if (r.compare(0, 8, "message=") == 0)
                out.push_back(r.substr(8));
            if (r.compare(0, 4, "box=") == 0)
                out.push_back("box:" + r.substr(4));
        }
        return out;
    }
};

inline ProbeRun RunProcess(const QString& program, const QStringList& args,
                           const QProcessEnvironment& env, int seconds) {
    ProbeRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(seconds * 1000);
    run.elapsedMs = timer.elapsed();
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    static_cast<ProbeOutput&>(run) =
        ParseProbeOutput(process.readAllStandardOutput().toStdString());
    run.err = process.readAllStandardError().toStdString();
    return run;
}

inline QStringList ProbeArgs(const Row& row) {
    QStringList args{row.stage == Stage::Page ? "page" : "open", row.mode};
    if (row.fast)
        args << "--fast";
    if (row.record)
        args << "--record";
    if (*row.nftPoint)
        args << "--iad-nft" << row.nftPoint << row.nftRule;
    if (row.pppoeUser)
        args << "--pppoe" << row.pppoeUser << row.pppoePassword;
    return args;
}

inline QProcessEnvironment ProbeEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back for a while; the rows measure the
    // program's own, and a flood frees much.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "quarantine_size_mb=1");
#endif
    if (!env.contains("HOME"))
        env.insert("HOME", "/tmp");
    return env;
}

inline std::string ScenarioPath(const Row& row) {
    if (row.scenario[0] == '/')
        return row.scenario;
    return std::string(MATRIX_SCENARIOS) + "/" + row.scenario;
}

// What the row's scenario says its connections receive, in order: each connection script up
// to the last one that says so must say it.
inline std::vector<fakeiad::ConnectionExpectation> ExpectedConnections(const Row& row) {
    if (!row.scenario)
        return {};
    std::string error;
    const auto scenario = fakeiad::LoadScenario(ScenarioPath(row), &error);
    EXPECT_TRUE(scenario) << error;
    if (!scenario)
        return {};
    std::vector<fakeiad::ConnectionExpectation> expected = scenario->expected;
    while (!expected.empty() && !expected.back().stated)
        expected.pop_back();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(expected[i].stated)
            << ScenarioPath(row) << ": connection " << i + 1 << " says nothing it receives";
    EXPECT_FALSE(expected.empty()) << ScenarioPath(row) << " says nothing its device receives";
    return expected;
}

// Plays the row's scenario on loopback and runs the probe against it.
inline ProbeRun RunOnLoopback(const Row& row, std::vector<fakeiad::ConnectionLog>& logs) {
    std::unique_ptr<fakeiad::FakeIad> iad;
    const LoopbackListener refusing(LoopbackListener::Kind::Refusing);  // a row without a device
    uint16_t port = refusing.Port();
    if (row.scenario) {
        std::string error;
        auto scenario = fakeiad::LoadScenario(ScenarioPath(row), &error);
        EXPECT_TRUE(scenario) << error;
        if (!scenario)
            return {};
        iad = std::make_unique<fakeiad::FakeIad>(*scenario);
        EXPECT_TRUE(iad->Start(&error)) << error;
        port = iad->Port();
    }
    QStringList args = ProbeArgs(row);
    args << "--loopback" << QString::number(port) << "127.0.0.1"
         << "127.0.0.1";
    ProbeRun run = RunProcess(MATRIX_PROBE, args, ProbeEnvironment(), row.seconds * kTimeScale);
    if (iad) {
        iad->WaitDone(std::chrono::seconds(2));  // the probe has gone; what is left is quick
        iad->Stop();
        logs = iad->Transcript();
    }
    return run;
}

// Runs the probe in a fresh network lab with the fake-iad program playing the scenario.
inline ProbeRun RunInLab(const Row& row, std::vector<fakeiad::ConnectionLog>& logs) {
    LabSetup setup;
    if (row.scenario)
        setup.scenarioFile = ScenarioPath(row);
    setup.environment = "QT_QPA_PLATFORM=offscreen LAB_IAD_GRACE=1";
    setup.telnetd = row.telnetd;
    setup.iadShell = row.iadShell;
    setup.shellColumns = row.shellColumns;
    setup.seconds = row.seconds * kTimeScale;
    QTemporaryDir capture;
    if (row.wire)
        setup.capture = capture.path().toStdString() + "/wire.pcap";
    std::string command = MATRIX_PROBE;
    for (const QString& arg : ProbeArgs(row))
        command += " '" + arg.toStdString() + "'";
    const LabRun lab = ::RunInLab(setup, command);
    EXPECT_TRUE(!row.scenario || lab.error.empty()) << lab.error << "\n" << lab.errors;
    logs = lab.connections;
    ProbeRun run;
    static_cast<ProbeOutput&>(run) = lab.probe;
    run.exitCode = lab.status;
    run.finished = lab.finished;
    run.elapsedMs = lab.elapsedMs;
    run.err = lab.errors;
    if (row.wire) {
        std::string error;
        const auto wire = pcap::SentBy(setup.capture, "192.168.100.2", 23, &error);
        EXPECT_TRUE(wire) << error;
        if (wire) {
            EXPECT_EQ(fakeiad::EscapeBytes(SplitTelnetWire(*wire).data),
                      fakeiad::EscapeBytes(row.wire));
        }
    }
    return run;
}

inline void CheckRow(const Row& row, const ProbeRun& run,
                     const std::vector<fakeiad::ConnectionLog>& logs) {
    ASSERT_TRUE(run.finished) << "still running after " << row.seconds * kTimeScale << " s\n"
                              << ::testing::PrintToString(run.reports) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.Has("responsive")) << "the event loop did not run after the device";

    EXPECT_EQ(run.Value("open"), row.open);
    if (row.page >= 0) {
        EXPECT_EQ(run.Value("page"), std::to_string(row.page));
    } else {
        EXPECT_EQ(run.Value("page"), "(no page)");
    }
    EXPECT_EQ(run.Messages(), row.messages);
    if (row.address) {
        EXPECT_EQ(run.Value("address"), row.address);
    }
    // Bad input from the device loses nothing the pages had stored.
    EXPECT_EQ(run.Value("settings"), "root|pelko|" + std::string(row.mode) + "|" +
                                         (row.pppoeUser ? row.pppoeUser : "user@isp") + "|" +
                                         (row.pppoeUser ? row.pppoePassword : "secret") +
                                         "|192.168.1.10|255.255.255.0|192.168.1.1");
    EXPECT_EQ(run.Value("link_lost"), std::to_string(row.linkLost));
    if (row.monitorLog) {
        EXPECT_NE(run.log.find(row.monitorLog), std::string::npos) << run.log;
    }

    std::vector<std::string> got, want;
    for (const auto& c : logs)
        got.push_back((row.where == Where::Lab ? c.localAddress + " " : "") +
                      fakeiad::EscapeBytes(c.received));
    for (const fakeiad::ConnectionExpectation& e : ExpectedConnections(row))
        want.push_back((row.where == Where::Lab ? e.address + " " : "") +
                       fakeiad::EscapeBytes(e.bytes));
    EXPECT_EQ(got, want);

    const long growth = std::atol(run.Value("rss_growth_kib").c_str());
    const long deviceKib = static_cast<long>(row.deviceBytes / 1024);
    const long allocatedKib =
        row.deviceBytes > GrowingText::kDoublingUpTo
            ? std::max(deviceKib, static_cast<long>(ReplyCollector::kKeptMost / 1024))
            : deviceKib;
    const long allowed =
        (deviceKib + allocatedKib * kShadowEighths / 8 + kMemorySlackKib) * kMemoryScale;
    EXPECT_LE(growth, allowed) << "peak resident size grew by " << growth << " KiB";
    if (row.record) {
        const long long recorded = std::atoll(run.Value("record_bytes").c_str());
        std::printf("row %s: the record holds %lld bytes\n", row.name, recorded);
        EXPECT_GT(recorded, 0);
        EXPECT_LE(recorded, static_cast<long long>(DialogueTranscript::kHeadBytes +
                                                   DialogueTranscript::kTailBytes + (64 << 10)))
            << "the record grew to " << recorded << " bytes";
    }
    const int stall = std::atoi(run.Value("longest_stall_ms").c_str());
    ::testing::Test::RecordProperty("elapsed_ms", static_cast<int>(run.elapsedMs));
    ::testing::Test::RecordProperty("rss_growth_kib", static_cast<int>(growth));
    ::testing::Test::RecordProperty("longest_stall_ms", stall);
    std::printf(
        "row %s: %lld ms, peak resident size +%ld KiB, event loop unserved for %d ms at "
        "most\n",
        row.name, static_cast<long long>(run.elapsedMs), growth, stall);
}

}  // namespace matrix
