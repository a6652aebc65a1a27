#include "cli/batch/batch_voice.h"

void SayAlreadyDone(Progress& progress, const std::string& mac, const std::string& result) {
    progress.Step(
        "already-done",
        "device " + mac + " already has a result in this run (" + result +
            "): waiting for it to go away",
        {{"mac", QString::fromStdString(mac)}, {"result", QString::fromStdString(result)}});
}

void SayWaitingGone(Progress& progress, const std::string& mac) {
    progress.Step("waiting-gone",
                  "waiting for " + (mac.empty() ? "the device" : mac) + " to go away",
                  {{"mac", QString::fromStdString(mac)}});
}

std::string EndRow(DeviceResult& device, const ResultRecord& record, const ResultsLog& log,
                   Progress& progress) {
    const std::string word = ResultWord(device.outcome.status);
    if (!device.logged)
        LogForTheChild(device, record, word, log, progress);
    progress.Step("result", "row " + std::to_string(record.row) + ": " + ResultLine(device.outcome),
                  {{"status", device.outcome.status},
                   {"result", QString::fromStdString(word)},
                   {"mac", QString::fromStdString(record.mac)}},
                  Progress::Weight::Result);
    return word;
}

void SayStopped(Progress& progress, int done, int rows, const ResultsLog& log,
                const std::string& why) {
    std::string line = done == 0 ? "stopped before the first device"
                                 : "stopped after " + std::to_string(done) + " of " +
                                       std::to_string(rows) + " rows";
    line = why + line;
    if (log.IsOpen())
        line += "; the results so far are in " + log.Path();
    progress.Step("stopped", line, {{"done", done}}, Progress::Weight::Result);
}
