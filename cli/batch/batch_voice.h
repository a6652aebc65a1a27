// What a batch says of its rows and devices. The loop is one (batch_loop.h); it speaks with
// one of two voices. A station of ports speaks port by port ("[PORT]" lines, a status board,
// a summary) and tells of a stop itself. The machine's own network, a station of one port,
// speaks of rows as the batch without --ports always has: each row is announced while the
// device is awaited, and the signal handlers tell of a stop; its summary is the station's
// total. What both say alike (a device
// done already, its result, the stop) is said by the functions below, so that a script reads
// both alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/batch/device_child.h"
#include "cli/batch/results_log.h"
#include "cli/batch/row_dispatch.h"
#include "cli/ports/port_board.h"
#include "cli/progress.h"

class BatchVoice {
  public:
    virtual ~BatchVoice() = default;

    // Whether the signal handlers tell of a stop (GuardBatch's quiet is the opposite).
    virtual bool HandlersSpeak() const = 0;
    // `port` waits for a device; `rows` says which row is next.
    virtual void Waiting(Progress& port, RowDispatch& rows) = 0;
    // The device `mac` that answered at `address` on `port` got `row` of `count`.
    virtual void Found(Progress& port, const SourceRow& row, int count, const std::string& mac,
                       const std::string& address) = 0;
    // The device on `port` has ended, its result said.
    virtual void DeviceEnded(Progress& port) = 0;
    // A stop was asked for (StopNow: at once) while the ports `busy` configure devices.
    virtual void Stopping(Progress& batch, const std::vector<std::string>& busy) = 0;
    // The batch ends with `given` of `count` rows given a device: a stop, or a port that could
    // take no further device (`watchFailed`, already said).
    virtual void Stopped(Progress& batch, int given, int count, const ResultsLog& log,
                         bool watchFailed) = 0;
    // The batch's last lines, after every device.
    virtual void Summary(Progress& batch, const std::vector<Progress*>& ports,
                         const PortBoard& board, int count) = 0;
};

std::unique_ptr<BatchVoice> StationVoice();
std::unique_ptr<BatchVoice> OwnNetworkVoice();

// The device `mac` has a result in this run already (`result`), or was configured before it
// (`before`: by the results log, or where `where` says): it is not configured again.
void SayAlreadyDone(Progress& progress, const std::string& mac, const std::string& result,
                    bool before = false, const std::string& where = "");

// The device `mac` gets no row: the source says why (`why`: it has one elsewhere, or its own
// row ended).
void SayHeld(Progress& progress, const std::string& mac, const std::string& why);

// The source of the rows cannot say now which row the device `mac` gets (`why`): the port
// looks for the device again in `seconds`.
void SayRowsUnavailable(Progress& progress, const std::string& mac, const std::string& why,
                        int seconds);

// The device `mac` gets no row: the `left` rows left are bound to other devices.
void SayNoRowFor(Progress& progress, const std::string& mac, int left);

// After its result the batch waits for the device `mac` (empty: unknown) to go away.
void SayWaitingGone(Progress& progress, const std::string& mac);

// The attempt of `record` has ended: its line goes into the log when its process could not
// write it, and its result is said. Gives the result word.
std::string EndRow(DeviceResult& device, const ResultRecord& record, const ResultsLog& log,
                   Progress& progress);

// The row of `record` (the attempt that ended) goes to its device again in `seconds`, as
// attempt `next` of `attempts`.
void SayRetry(Progress& progress, const ResultRecord& record, int seconds, int next, int attempts);
// The device of `record` answers again: its next attempt begins.
void SayAgain(Progress& progress, const ResultRecord& record, const std::string& address);
// The row of `record` gets no further attempt (`why`): it ends with that attempt's result.
void SayNoFurtherAttempt(Progress& progress, const ResultRecord& record, const std::string& why);
