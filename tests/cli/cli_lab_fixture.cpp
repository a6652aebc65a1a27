/*
 * Runs the command line under test and turns what it leaves behind into values that tests can
 * compare. A single run goes through RunInLab, and its JSON steps are picked out of the merged
 * output. A bench run goes through a shell pipe instead, and its results are read back from files
 * in the work folder the caller has set.
 */
#include "cli_lab_fixture.h"

#include <sys/stat.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lab_run.h"
#include "tools/fake_iad/transcript.h"

// The counter gives each call a new folder (run1, run2, ...) under one temporary directory shared
// by the whole process, so no run sees another's files.
std::string LabWorkDir() {
    static QTemporaryDir dir;
    static int n = 0;
    const std::string path = dir.path().toStdString() + "/run" + std::to_string(++n);
    std::filesystem::create_directories(path + "/config");
    // A runtime directory the single-instance marker accepts: the user's own, 0700.
    chmod(path.c_str(), 0700);
    return path;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so a program started next reads
    // the full text.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<QJsonObject> JsonSteps(const std::string& text) {
    std::vector<QJsonObject> steps;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '{')
            continue;
        // A line that starts with a brace but doesn't parse yields a document that is no object,
        // and is skipped.
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        if (doc.isObject())
            steps.push_back(doc.object());
    }
    return steps;
}

std::vector<QJsonObject> StepsNamed(const std::vector<QJsonObject>& steps, const char* step) {
    std::vector<QJsonObject> named;
    for (const QJsonObject& s : steps) {
        if (s["step"].toString() == QLatin1String(step))
            named.push_back(s);
    }
    return named;
}

CliLabRun RunInLabNamespace(const std::string& scenario, const std::string& command) {
    // Its own marker directory (the lab run's) and no login settings file but the factory
    // login.
    LabSetup setup;
    setup.scenario = scenario;
    setup.environment = "XDG_CONFIG_HOME=" + LabWorkDir() + "/config LAB_IAD_GRACE=1";
    const LabRun lab = RunInLab(setup, command + " 2>&1");
    CliLabRun run;
    run.status = lab.status;
    run.output = lab.output;
    run.steps = JsonSteps(run.output);
    run.connections = lab.connections;
    return run;
}

CliLabRun RunCliInLab(const std::string& scenario, const std::string& arguments) {
    return RunInLabNamespace(scenario, std::string(CLI_PATH) + " " + arguments);
}

std::string CommandOutput(const std::string& line) {
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        // A short last block is still appended by its count; a count of 0 ends the loop.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

void PlayBench(BenchRun& run, const std::string& line) {
    // Must come first: the call returns after the pipe closes, and the files below are read after
    // that.
    run.output = CommandOutput(line);
    run.output += ReadFile(run.work + "/cli.err");
    const std::string out = ReadFile(run.work + "/cli.out");
    run.output += out;
    // Parsed from cli.out alone, so JSON-like lines in the script's own output or cli.err add no
    // steps.
    run.steps = JsonSteps(out);
    run.status = std::atoi(ReadFile(run.work + "/cli.status").c_str());
    std::istringstream log(ReadFile(run.work + "/log.csv"));
    for (std::string l; std::getline(log, l);)
        run.logLines.push_back(l);
}

std::vector<std::string> ReceivedBy(const std::string& path) {
    std::string error;
    std::vector<std::string> received;
    // A transcript that doesn't parse gives an empty list.
    if (auto logs = fakeiad::ParseTranscriptFile(path, &error)) {
        for (const auto& c : *logs)
            received.push_back(c.received);
    }
    return received;
}
