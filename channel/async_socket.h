// A thin non-blocking IPv4 stream socket over POSIX calls. It never blocks after Create and
// never raises SIGPIPE; failures are return codes, with the failing call's errno kept for
// LastSocketError.
#pragma once

#include <cstddef>

class CAsyncSocket {
  public:
    CAsyncSocket() = default;
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A new non-blocking stream socket; 1 on success, 0 on failure.
    int Create();
    // Starts connecting to `host` (dotted text or a host name) and returns at once; a
    // connection still in progress is the normal outcome. False when it failed outright.
    bool Connect(const char* host, unsigned short port);
    // One send of `len` bytes; the count handed over, or -1.
    int Send(const void* data, int len);
    // One receive; the count, 0 at end of stream, -1 on error (would-block included).
    int Receive(void* buffer, int len);
    // Closes the handle, if any; no notification follows.
    void Close();
    // Sends each small write at once instead of holding it for the peer's acknowledgement.
    bool SetNoDelay();

    // True once a receive has shown that nothing more can arrive on this connection: the end
    // of the stream, a reset, a refused or unreachable connect.
    bool ReadEnded() const { return m_readEnded; }

    bool HasHandle() const { return m_hSocket >= 0; }
    int Handle() const { return m_hSocket; }

    // Code of the most recent failed socket call on this thread (an errno value).
    static int LastSocketError();

  protected:
    // The peer closed the connection (an orderly close or a reset); called once per
    // connection, only for a connection that had been established.
    virtual void OnClose(int errorCode);

    // Tells OnClose once if the established connection has been closed by the peer, even
    // while received bytes are still queued unread. Reads nothing that Receive would return.
    void CheckPeerClosed();

  private:
    void NoteReadError(int code);
    void NoteEndOfStream();
    void ReportClose(int code);

    int m_hSocket = -1;
    bool m_established = false;    // known to have been connected
    bool m_closeReported = false;  // OnClose already called, or the connect failed
    bool m_readEnded = false;
};
