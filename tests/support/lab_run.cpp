/*
 * Builds one shell line from the setup, runs it under a time limit and turns what it leaves behind
 * into a LabRun. The scenario, the transcript and the command's runtime directory share a
 * temporary directory that goes when the function returns, so the transcript is parsed before
 * that.
 */
#include "lab_run.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>

#include "tools/fake_iad/transcript.h"

LabRun RunInLab(const LabSetup& setup, const std::string& command) {
    LabRun run;
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    const std::string transcript = path + "/transcript.txt";
    std::string device;
    // Scenario text wins over a scenario file. Without either, the device is left out only if no
    // shell is asked for, since the shell then takes its place.
    if (!setup.scenario.empty()) {
        std::ofstream(path + "/device.scn") << setup.scenario;
        device = " --scenario " + path + "/device.scn --transcript " + transcript;
    } else if (!setup.scenarioFile.empty()) {
        device = " --scenario " + setup.scenarioFile + " --transcript " + transcript;
    } else if (setup.iadShell.empty()) {
        device = " --no-iad";
    }
    if (!setup.telnetd.empty())
        device += " --telnetd " + setup.telnetd;
    if (!setup.iadShell.empty())
        device += " --iad-shell" + std::string(setup.iadShell == "linux" ? " --linux-login" : "");
    if (setup.shellColumns > 0)
        device += " --shell-columns " + std::to_string(setup.shellColumns);
    if (!setup.capture.empty())
        device += " --capture " + setup.capture;
    // exec: a stop reaches the lab script itself, which then removes its namespaces.
    const std::string line = "exec env XDG_RUNTIME_DIR=" + path + " FAKE_IAD=" + FAKE_IAD_PATH +
                             " ACCEPT_EXEC=" + ACCEPT_EXEC_PATH + " " + setup.environment + " " +
                             NETNS_LAB + device + " -- " + command;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start("/bin/sh", {"-c", QString::fromStdString(line)});
    // A shell that does not start leaves the defaults: status -1, not finished, no error text.
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(setup.seconds * 1000);
    run.elapsedMs = timer.elapsed();
    // TERM comes first and gets ten seconds, so that the lab can clean up; only then is it killed.
    // With seconds = 120 the call can thus last about 135 seconds.
    if (!run.finished) {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    run.probe = ParseProbeOutput(run.output);
    // Without a scenario no transcript was asked for, so connections and error both stay empty.
    if (!setup.scenario.empty() || !setup.scenarioFile.empty()) {
        if (auto logs = fakeiad::ParseTranscriptFile(transcript, &run.error))
            run.connections = *logs;
    }
    return run;
}
