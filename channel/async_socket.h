// A thin non-blocking IPv4 stream socket over POSIX calls. It never blocks after Create and
// never raises SIGPIPE; failures are return codes, with the failing call's errno kept for
// LastSocketError.
#pragma once

#include <sys/socket.h>

#include <cerrno>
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
    // One receive; the count, 0 at end of stream, -1 on error (would-block included). Inline:
    // every poll of the channel's waits is one, most of them for nothing.
    int Receive(void* buffer, int len);
    // Closes the handle, if any; no notification follows.
    void Close();
    // Sends each small write at once instead of holding it for the peer's acknowledgement.
    bool SetNoDelay();
    // Acknowledges what arrives at once instead of after the delayed-ACK timer. The kernel
    // drops back to delayed acknowledgements by itself, so this holds only until then.
    void SetQuickAck();

    // True once a receive has shown that nothing more can arrive on this connection: the end
    // of the stream, a reset, a refused or unreachable connect.
    bool ReadEnded() const { return m_readEnded; }

    // True once the connection is known to stand; while it is not known yet, asks the kernel
    // without waiting.
    bool IsConnected();

    bool HasHandle() const { return m_hSocket >= 0; }
    int Handle() const { return m_hSocket; }

    // Code of the most recent failed socket call on this thread (an errno value).
    static int LastSocketError() { return t_lastSocketError; }

  protected:
    // The peer closed the connection (an orderly close or a reset); called once per
    // connection, only for a connection that had been established.
    virtual void OnClose(int errorCode);

    // Tells OnClose once if the established connection has been closed by the peer, even
    // while received bytes are still queued unread. Reads nothing that Receive would return.
    void CheckPeerClosed();

  private:
    // A receive that found no handle, the end of the stream or an error other than
    // would-block: the rare ends of Receive.
    int ReceiveFailed(ssize_t result, int code);
    static int Fail();
    void NoteReadError(int code);
    void NoteEndOfStream();
    void ReportClose(int code);

    int m_hSocket = -1;
    bool m_established = false;    // known to have been connected
    bool m_closeReported = false;  // OnClose already called, or the connect failed
    bool m_readEnded = false;

    // Initial-exec: the library is linked into its programs, and the empty poll's write of
    // the error is then a plain store rather than a call for the thread's block.
    static constinit inline thread_local int t_lastSocketError
        __attribute__((tls_model("initial-exec"))) = 0;
};

inline int CAsyncSocket::Receive(void* buffer, int len) {
    const ssize_t n = ::recv(m_hSocket, buffer, static_cast<size_t>(len), MSG_DONTWAIT);
    if (n > 0) {
        m_established = true;
        return static_cast<int>(n);
    }
    const int code = errno;
    if (n < 0 && (code == EAGAIN || code == EWOULDBLOCK)) {  // no handle gives EBADF
        t_lastSocketError = code;
        return -1;
    }
    return ReceiveFailed(n, code);
}
