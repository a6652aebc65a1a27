#include "cli/batch/batch_voice.h"

#include "cli/interrupts.h"

namespace {

using Weight = Progress::Weight;

// The batch ends with `done` of `rows` rows given a device; `why` (may be empty) goes before.
void SayStopped(Progress& progress, int done, int rows, const ResultsLog& log,
                const std::string& why) {
    std::string line = done == 0 ? "stopped before the first device"
                                 : "stopped after " + std::to_string(done) + " of " +
                                       std::to_string(rows) + " rows";
    line = why + line;
    if (log.IsOpen())
        line += "; the results so far are in " + log.Path();
    progress.Step("stopped", line, {{"done", done}}, Weight::Result);
}

// "summary: 2 configured, 1 failed, of 3 rows", in all.
void SayTotal(Progress& batch, const PortBoard& board, int count) {
    const PortBoard::Tally total = board.Total();
    batch.Step("summary", board.SummaryLine(count),
               {{"configured", total.configured}, {"failed", total.failed}, {"rows", count}},
               Weight::Result);
}

// " of 40"; nothing when the count is not known (rows shared with other stations).
std::string OfCount(int count) {
    return count > 0 ? " of " + std::to_string(count) : "";
}

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

class Station : public BatchVoice {
  public:
    bool HandlersSpeak() const override { return false; }

    void Waiting(Progress& port, RowDispatch& rows) override {
        port.Step("waiting", "waiting for an IAD",
                  {{"rows", rows.Count()}, {"given", rows.Given()}});
    }

    void Found(Progress& port, const SourceRow& row, int count, const std::string& mac,
               const std::string& address) override {
        port.SetRow(row.number);
        port.Step("found",
                  "IAD " + (mac.empty() ? "(MAC unknown)" : mac) + " answers at " + address +
                      ": row " + std::to_string(row.number) + OfCount(count) + " (" + row.job.mode +
                      ")" + (row.mac.empty() ? "" : ", bound to it"),
                  {{"mac", QString::fromStdString(mac)},
                   {"address", QString::fromStdString(address)},
                   {"mode", QString::fromStdString(row.job.mode)}});
    }

    void DeviceEnded(Progress& port) override { port.SetRow(0); }

    void Stopping(Progress& batch, const std::vector<std::string>& busy) override {
        if (StopNow()) {
            if (!m_toldNow && !busy.empty())
                batch.Step(
                    "stopping-now",
                    "stopping now: the devices on " + Names(busy) + " may be half-configured", {},
                    Weight::Result);
            m_toldNow = true;
        } else if (!busy.empty()) {
            batch.Step("stopping",
                       "stopping after the devices being configured on " + Names(busy) +
                           "; interrupt again within 5 s to stop now (they may then be "
                           "half-configured)",
                       {}, Weight::Result);
        }
    }

    void Stopped(Progress& batch, int given, int count, const ResultsLog& log,
                 bool watchFailed) override {
        SayStopped(batch, given, count, log,
                   watchFailed && !StopAsked() ? "no port can take a further device: " : "");
    }

    void Summary(Progress& batch, const std::vector<Progress*>& ports, const PortBoard& board,
                 int count) override {
        SayTotal(batch, board, count);
        for (size_t i = 0; i < ports.size(); ++i) {
            const PortBoard::Tally tally = board.TallyOf(i);
            ports[i]->Step("summary", PortBoard::TallyLine(tally),
                           {{"configured", tally.configured}, {"failed", tally.failed}},
                           Weight::Result);
        }
    }

  private:
    bool m_toldNow = false;
};

class OwnNetwork : public BatchVoice {
  public:
    bool HandlersSpeak() const override { return true; }

    // The row is known before its device comes: one port takes the rows in turn. A device of
    // a row bound to it takes that row instead.
    void Waiting(Progress& port, RowDispatch& rows) override {
        const SourceRow* next = rows.Next();
        m_announced = next ? next->number : 0;
        port.SetRow(m_announced);
        if (!next && rows.Shared()) {
            port.Step("waiting",
                      "waiting for an IAD (" + std::to_string(rows.Left()) +
                          " rows pending in the queue)",
                      {{"rows", rows.Count()}, {"pending", rows.Left()}});
            return;
        }
        if (!next) {
            port.Step("waiting",
                      "waiting for the IAD of a bound row (" + std::to_string(rows.Left()) +
                          " left, each for its own device)",
                      {{"rows", rows.Count()}, {"bound", rows.Left()}});
            return;
        }
        port.Step("waiting",
                  "row " + std::to_string(next->number) + " of " + std::to_string(rows.Count()) +
                      " (" + next->job.mode + "): waiting for an IAD",
                  {{"rows", rows.Count()}, {"mode", QString::fromStdString(next->job.mode)}});
    }

    void Found(Progress& port, const SourceRow& row, int count, const std::string& mac,
               const std::string& address) override {
        std::string line =
            "IAD " + (mac.empty() ? "(MAC unknown)" : mac) + " answers at " + address;
        QJsonObject fields{{"mac", QString::fromStdString(mac)},
                           {"address", QString::fromStdString(address)}};
        if (row.number != m_announced) {
            port.SetRow(row.number);
            line += ": row " + std::to_string(row.number) + OfCount(count) + " (" + row.job.mode +
                    ")" + (row.mac.empty() ? "" : ", bound to it");
            fields["mode"] = QString::fromStdString(row.job.mode);
        }
        port.Step("found", line, fields);
    }

    // The row stays on its lines until the next is announced.
    void DeviceEnded(Progress&) override {}

    void Stopping(Progress&, const std::vector<std::string>&) override {}

    // A network without an ICMP socket has said so; the batch just ends.
    void Stopped(Progress& batch, int given, int count, const ResultsLog& log,
                 bool watchFailed) override {
        if (!watchFailed)
            SayStopped(batch, given, count, log, "");
    }

    // One port: the total is its tally.
    void Summary(Progress& batch, const std::vector<Progress*>&, const PortBoard& board,
                 int count) override {
        SayTotal(batch, board, count);
    }

  private:
    int m_announced = 0;  // the row the device awaited gets, unless one is bound to it
};

}  // namespace

std::unique_ptr<BatchVoice> StationVoice() {
    return std::make_unique<Station>();
}

std::unique_ptr<BatchVoice> OwnNetworkVoice() {
    return std::make_unique<OwnNetwork>();
}

void SayAlreadyDone(Progress& progress, const std::string& mac, const std::string& result,
                    bool before, const std::string& where) {
    const std::string when = where.empty() ? " was configured before, as the results log says"
                                           : " was configured before: " + where;
    progress.Step("already-done",
                  "device " + mac +
                      (before ? when : " already has a result in this run (" + result + ")") +
                      ": waiting for it to go away",
                  {{"mac", QString::fromStdString(mac)},
                   {"result", QString::fromStdString(result)},
                   {"before", before}});
}

void SayHeld(Progress& progress, const std::string& mac, const std::string& why) {
    progress.Step("already-done",
                  "device " + (mac.empty() ? "(MAC unknown)" : mac) + " gets no row: " + why +
                      "; waiting for it to go away",
                  {{"mac", QString::fromStdString(mac)},
                   {"elsewhere", QString::fromStdString(why)},
                   {"before", true}});
}

void SayRowsUnavailable(Progress& progress, const std::string& mac, const std::string& why,
                        int seconds) {
    progress.Step("rows-unavailable",
                  "no row for " + (mac.empty() ? "the device" : mac) + " yet: " + why +
                      "; looking for it again in " + std::to_string(seconds) + " s",
                  {{"mac", QString::fromStdString(mac)},
                   {"why", QString::fromStdString(why)},
                   {"seconds", seconds}});
}

void SayNoRowFor(Progress& progress, const std::string& mac, int left) {
    progress.Step("no-row",
                  "device " + mac + " has no row: the " +
                      (left == 1 ? "row left is bound to another device"
                                 : std::to_string(left) + " rows left are bound to other devices") +
                      "; waiting for it to go away",
                  {{"mac", QString::fromStdString(mac)}, {"left", left}});
}

void SayWaitingGone(Progress& progress, const std::string& mac) {
    progress.Step("waiting-gone",
                  "waiting for " + (mac.empty() ? "the device" : mac) + " to go away",
                  {{"mac", QString::fromStdString(mac)}});
}

std::string EndRow(DeviceResult& device, const ResultRecord& record, const ResultsLog& log,
                   Progress& progress) {
    const std::string word = CauseWord(device.outcome.cause);
    if (!device.logged)
        LogForTheChild(device, record, word, log, progress);
    progress.Result(
        "row " + std::to_string(record.row) +
            (record.attempt > 1 ? " (attempt " + std::to_string(record.attempt) + ")" : "") + ": " +
            ResultLine(device.outcome),
        {{"status", device.outcome.status},
         {"result", QString::fromStdString(word)},
         {"mac", QString::fromStdString(record.mac)},
         {"attempt", record.attempt}});
    return word;
}

void SayRetry(Progress& progress, const ResultRecord& record, int seconds, int next, int attempts) {
    progress.Step("retry",
                  "row " + std::to_string(record.row) + " goes to " + record.mac + " again in " +
                      std::to_string(seconds) + " s (attempt " + std::to_string(next) + " of " +
                      std::to_string(attempts) + ")",
                  {{"mac", QString::fromStdString(record.mac)},
                   {"result", QString::fromStdString(record.result)},
                   {"attempt", next},
                   {"attempts", attempts},
                   {"seconds", seconds}},
                  Progress::Weight::Result);
}

void SayAgain(Progress& progress, const ResultRecord& record, const std::string& address) {
    progress.Step("again",
                  "IAD " + record.mac + " answers again at " + address + ": row " +
                      std::to_string(record.row) + ", attempt " + std::to_string(record.attempt),
                  {{"mac", QString::fromStdString(record.mac)},
                   {"address", QString::fromStdString(address)},
                   {"attempt", record.attempt}});
}

void SayNoFurtherAttempt(Progress& progress, const ResultRecord& record, const std::string& why) {
    progress.Step("no-further-attempt",
                  "row " + std::to_string(record.row) + " gets no further attempt (" + why +
                      "): it stays " + record.result,
                  {{"mac", QString::fromStdString(record.mac)},
                   {"result", QString::fromStdString(record.result)},
                   {"attempt", record.attempt}},
                  Progress::Weight::Result);
}
