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

// A private directory for the files a run reads and writes.
std::string LabWorkDir();
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
