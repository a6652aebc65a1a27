// Login, configuration mode and the resynchronisation of the command line.
#include <string>

#include "app/settings.h"
#include "app/system_message.h"
#include "channel/channel_seams.h"
#include "channel/iad_socket.h"
#include "channel/markers.h"
#include "channel/reply_rules.h"
#include "channel/socket_errors.h"
#include "channel/stream_search.h"
#include "pages/show_message.h"
#include "res/string_table.h"

namespace {

void ShowLoginMessage(int id) {
    ShowMessage(LoadResString(id), LoadResString(110));
}

bool LastErrorStops() {
    return IsStoppingError(CAsyncSocket::LastSocketError());
}

// Keeps only what a later search still needs: the last bytes that may begin the marker.
// The waits never return the text, so memory stays flat whatever the IAD sends.
void KeepTail(std::string& text, size_t markerLength) {
    // With a marker of 5 bytes and 12 bytes of text, 8 are erased and 4 stay: one too few for a
    // whole marker, but enough to complete one split between reads.
    if (text.size() >= markerLength)
        text.erase(0, text.size() - (markerLength - 1));
}

}  // namespace

// The result of Send is dropped, so a failure here shows only in a later read or error check.
void CIadSocket::SendText(std::string_view text) {
    if (!text.empty())
        Send(text.data(), static_cast<int>(text.size()));
}

void CIadSocket::SendLine(std::string_view text) {
    SendText(text);
    SendText(marker::kLineEnd);
}

// Tries the addresses in order and returns 0 at the first login. A refusal or a failed Create ends
// the whole call with -1, while silence or too many prompts only moves on to the next address.
int CIadSocket::Login(std::string user, std::string password) {
    char buffer[kChunkSize];
    const std::vector<std::string>& addresses = Seams().addresses;
    for (size_t attempt = 0; attempt < addresses.size(); ++attempt) {
        if (attempt > 0)
            Close();
        if (!Create()) {
            ShowSystemMessage({QStringLiteral("Error"),
                               QStringLiteral("System error,please try again!"),
                               SystemMessageIcon::Error, g_ownerWnd.data()});
            return -1;
        }
        AsyncSelect();
        g_iadAddress = addresses[attempt];
        Connect(g_iadAddress.c_str(), Seams().port);
        int emptyPolls = 0;
        int answered = 0;
        // Only polls in a row without bytes count, and a connection that fails uses them up just
        // as a silent one does.
        while (emptyPolls < kLoginPollBound) {
            int n = ReceiveChunk(buffer, kChunkSize);
            if (n <= 0) {
                ++emptyPolls;
                continue;
            }
            emptyPolls = 0;
            LoginChunkScan scan = ScanLoginChunk(ChunkText(buffer, n));
            // Counts chunks that ask, not prompts: one chunk asking for both name and password
            // adds one. As each chunk also resets emptyPolls, this is what stops a device that
            // asks forever; the chunk over the bound gets no answer.
            if ((scan.askedName || scan.askedPassword) && ++answered > kLoginAnswerBound)
                break;
            if (scan.askedName)
                SendLine(user);
            if (scan.askedPassword)
                SendLine(password);
            if (scan.verdict == LoginChunkScan::Verdict::Refused) {
                ShowLoginMessage(134);
                return -1;
            }
            if (scan.verdict == LoginChunkScan::Verdict::LoggedIn)
                return 0;
        }
    }
    ShowLoginMessage(135);
    return -1;
}

// The count belongs to the caller and bytes do not reset it, so the bound covers all empty polls
// of the waits that share it. If the first wait used 60 of 100, the second has 40 left.
bool CIadSocket::WaitForMarker(std::string_view marker, int& emptyPolls, int bound) {
    char buffer[kChunkSize];
    std::string text;
    StreamSearch search(marker);
    for (;;) {
        int n = ReceiveChunk(buffer, kChunkSize);
        if (n > 0) {
            text += ChunkText(buffer, n);
        } else {
            ++emptyPolls;
            if (LastErrorStops())
                return false;
        }
        if (search.Find(text) != std::string::npos)
            return true;
        if (emptyPolls >= bound)
            return false;
        if (n > 0) {
            KeepTail(text, marker.size());
            // Erasing the front shifts the offsets in the text, so the search has to start over.
            search.Restart();
        }
    }
}

int CIadSocket::EnterConfigMode() {
    int emptyPolls = 0;  // one count for both waits
    SendLine(command::kEnable);
    if (!WaitForMarker(marker::kPrivilegedPrompt, emptyPolls, kConfigModePollBound))
        return -1;
    SendLine(command::kConfigureTerminal);
    if (!WaitForMarker(marker::kConfigPrompt, emptyPolls, kConfigModePollBound))
        return -1;
    return 0;
}

int CIadSocket::Resync() {
    PollPeerClosed();
    if (g_peerClosed == 1)
        return -1;
    // Calls Send directly because SendText would hide the failure that ends the resynchronisation
    // here.
    if (Send(marker::kLineEnd.data(), static_cast<int>(marker::kLineEnd.size())) == -1)
        return -1;

    char buffer[kChunkSize];
    std::string text;
    StreamSearch search(marker::kConfigPrompt);
    int emptyPolls = 0;
    for (;;) {
        int n = ReceiveChunk(buffer, kChunkSize);
        if (n > 0) {
            // Unlike in WaitForMarker, bytes restart the count, so only unbroken silence or a
            // socket error gives up.
            emptyPolls = 0;
            text += ChunkText(buffer, n);
            if (search.Find(text) != std::string::npos)
                return 0;
            KeepTail(text, marker::kConfigPrompt.size());
            search.Restart();
            continue;
        }
        ++emptyPolls;
        if (LastErrorStops() || emptyPolls >= kResyncPollBound)
            return -1;
    }
}

// Login closes a socket only between its own attempts, so the old connection must be closed first.
int CIadSocket::Relogin(std::string user, std::string password) {
    Close();
    if (Login(std::move(user), std::move(password)) == -1)
        return -1;
    return EnterConfigMode();
}
