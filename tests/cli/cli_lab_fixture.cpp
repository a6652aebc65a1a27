#include "cli_lab_fixture.h"

#include <sys/wait.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/fake_iad/transcript.h"

std::string LabWorkDir() {
    static QTemporaryDir dir;
    static int n = 0;
    const std::string path = dir.path().toStdString() + "/run" + std::to_string(++n);
    std::system(("mkdir -p " + path + "/config").c_str());
    return path;
}

void WriteFile(const std::string& path, const std::string& text) {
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
    CliLabRun run;
    const std::string work = LabWorkDir();
    const std::string transcript = work + "/transcript";
    std::string lab = std::string(NETNS_LAB) + " --transcript " + transcript;
    if (scenario.empty()) {
        lab += " --no-iad";
    } else {
        WriteFile(work + "/device.scn", scenario);
        lab += " --scenario " + work + "/device.scn";
    }
    // Its own marker directory and no login settings file but the factory login.
    const std::string line = "XDG_RUNTIME_DIR=" + work + " XDG_CONFIG_HOME=" + work +
                             "/config FAKE_IAD=" + FAKE_IAD_PATH + " LAB_IAD_GRACE=1 " + lab +
                             " -- " + command + " 2>&1";
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, n);
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.steps = JsonSteps(run.output);
    std::string error;
    if (auto logs = fakeiad::ParseTranscriptFile(transcript, &error))
        run.connections = *logs;
    return run;
}

CliLabRun RunCliInLab(const std::string& scenario, const std::string& arguments) {
    return RunInLabNamespace(scenario, std::string(CLI_PATH) + " " + arguments);
}
