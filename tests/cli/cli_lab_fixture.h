// Runs tarnvex-mini-cli in the network lab: against the fake IAD playing a scenario, with no
// IAD at all, or with a bench of devices one after another. Needs root.
#pragma once

#include <QJsonObject>
#include <string>
#include <vector>

#include "tools/fake_iad/fake_iad.h"

struct CliLabRun {
    int status = -1;
    std::string output;              // standard output and standard error together
    std::vector<QJsonObject> steps;  // the JSON objects among the output's lines
    std::vector<fakeiad::ConnectionLog> connections;
};

// `scenario` empty: no IAD listens. `arguments` follow the program's path on a shell line.
// Files that the arguments name go into `dir` beforehand.
CliLabRun RunCliInLab(const std::string& scenario, const std::string& arguments);
// The same with a whole command (one program and its arguments, no shell operators: they would
// act outside the lab).
CliLabRun RunInLabNamespace(const std::string& scenario, const std::string& command);

// The JSON objects of the lines of `text` that are JSON objects.
std::vector<QJsonObject> JsonSteps(const std::string& text);
// The objects whose "step" is `step`.
std::vector<QJsonObject> StepsNamed(const std::vector<QJsonObject>& steps, const char* step);

// What the shell command line `line` writes on its standard output (its stderr too, where the
// line says 2>&1).
std::string CommandOutput(const std::string& line);

// A run of a bench script of the lab (lab_batch.sh, lab_station.sh), which plays devices to
// the command line and leaves what it saw in its work folder.
struct BenchRun {
    int status = -1;  // the command line's exit status (WORK/cli.status)
    std::string work;
    std::string output;                 // the whole run's, then cli.err and cli.out
    std::vector<QJsonObject> steps;     // of cli.out
    std::vector<std::string> logLines;  // of log.csv
};
// Runs the shell command line `line` and reads what it left in `run.work`.
void PlayBench(BenchRun& run, const std::string& line);

// What the fake IAD whose transcript is the file `path` received, one entry per connection.
std::vector<std::string> ReceivedBy(const std::string& path);

// A private directory for the files a run reads and writes.
std::string LabWorkDir();
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
