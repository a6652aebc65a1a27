#include "lab_run.h"

#include <sys/wait.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "tools/fake_iad/transcript.h"

LabRun RunInLab(const std::string& scenario, const std::string& command,
                const std::string& environment) {
    LabRun run;
    QTemporaryDir dir;
    const std::string scenarioFile = dir.path().toStdString() + "/device.scn";
    const std::string transcript = dir.path().toStdString() + "/transcript.txt";
    std::ofstream(scenarioFile) << scenario;
    const std::string line = "XDG_RUNTIME_DIR=" + dir.path().toStdString() +
                             " FAKE_IAD=" + FAKE_IAD_PATH + " " + environment + " " + NETNS_LAB +
                             " --scenario " + scenarioFile + " --transcript " + transcript +
                             " -- " + command + "";
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, n);
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (auto logs = fakeiad::ParseTranscriptFile(transcript, &run.error))
        run.connections = *logs;
    return run;
}
