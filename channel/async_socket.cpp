/*
 * Runs one non-blocking TCP connection and works out from return codes and errno values when it
 * has ended. Create comes first, then Connect, which may leave the handshake pending; a later
 * receive, poll or peer lookup marks the connection as established. Failed sends, failed receives
 * and CheckPeerClosed feed the same bookkeeping, where the first finding sets m_closeReported and
 * so silences later ones until Close or Create clears it.
 */
#include "channel/async_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Call it straight after the failing call, before anything else can overwrite errno.
int CAsyncSocket::Fail() {
    t_lastSocketError = errno;
    return -1;
}

CAsyncSocket::~CAsyncSocket() {
    Close();
}

int CAsyncSocket::Create() {
    // Drops an earlier handle first, so one object can serve several connections in turn without
    // leaking descriptors.
    Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail();
        return 0;
    }
    m_hSocket = fd;
    m_established = false;
    m_closeReported = false;
    m_readEnded = false;
    return 1;
}

bool CAsyncSocket::Connect(const char* host, unsigned short port) {
    if (m_hSocket < 0) {
        t_lastSocketError = EBADF;
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // getaddrinfo returns codes of its own, not errno values, so every lookup failure is
        // stored as EHOSTUNREACH.
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
            t_lastSocketError = EHOSTUNREACH;
            return false;
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (::connect(m_hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        m_established = true;
        return true;
    }
    // The handshake goes on in the kernel. The call counts as a success, but m_established stays
    // false until something proves the connection.
    if (errno == EINPROGRESS) {
        t_lastSocketError = EWOULDBLOCK;
        return true;
    }
    Fail();
    return false;
}

int CAsyncSocket::Send(const void* data, int len) {
    if (m_hSocket < 0) {
        t_lastSocketError = EBADF;
        return -1;
    }
    // May take fewer than `len` bytes; the caller has to send the rest.
    ssize_t n = ::send(m_hSocket, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<int>(n);
    t_lastSocketError = errno;
    NoteReadError(errno);
    return -1;
}

int CAsyncSocket::ReceiveFailed(ssize_t result, int code) {
    if (m_hSocket < 0) {
        t_lastSocketError = EBADF;
        return -1;
    }
    if (result == 0) {
        // Set before the notification, so that an OnClose override already sees ReadEnded() as
        // true.
        m_readEnded = true;
        NoteEndOfStream();
        return 0;
    }
    t_lastSocketError = code;
    // Would-block and an interrupted call say nothing about the connection, so reading may go on
    // after them.
    if (code != EAGAIN && code != EWOULDBLOCK && code != EINTR) {
        m_readEnded = true;
        NoteReadError(code);
    }
    return -1;
}

void CAsyncSocket::Close() {
    if (m_hSocket >= 0)
        ::close(m_hSocket);
    m_hSocket = -1;
    m_established = false;
    m_closeReported = false;
    m_readEnded = false;
}

bool CAsyncSocket::SetNoDelay() {
    if (m_hSocket < 0) {
        t_lastSocketError = EBADF;
        return false;
    }
    int on = 1;
    if (::setsockopt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
        return true;
    Fail();
    return false;
}

bool CAsyncSocket::IsConnected() {
    // Without a handle this returns false, because Close clears m_established together with the
    // handle.
    if (m_hSocket < 0 || m_established)
        return m_established;
    // A finished handshake makes the socket writable, but so does a refused one, which also raises
    // POLLERR or POLLHUP; hence both must be absent.
    pollfd p{m_hSocket, POLLOUT, 0};
    m_established =
        ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
    return m_established;
}

void CAsyncSocket::SetQuickAck() {
    int on = 1;
    if (m_hSocket >= 0)
        ::setsockopt(m_hSocket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void CAsyncSocket::OnClose(int) {}

// A refused or failed connect reads like a closed connection (an error once, then end of
// stream), but only a connection that had been established can be closed by the peer.
void CAsyncSocket::NoteReadError(int code) {
    if (m_closeReported)
        return;
    switch (code) {
        case ECONNRESET:
        case EPIPE:
            ReportClose(code);
            break;
        case ETIMEDOUT:
            // A timeout can end either a handshake or a standing connection, and only the latter
            // is passed on to OnClose.
            if (m_established) {
                ReportClose(code);
            } else {
                m_closeReported = true;
            }
            break;
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH:
            m_closeReported = true;
            break;
        // Other codes, such as the would-block of a full send buffer, leave the flag unset, so a
        // real close can still be reported later.
        default:
            break;
    }
}

void CAsyncSocket::NoteEndOfStream() {
    if (m_closeReported)
        return;
    // The handshake may have completed without any call noticing it; the kernel names a peer only
    // for a connected socket.
    if (!m_established) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        m_established = ::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
    }
    if (m_established) {
        ReportClose(0);
    } else {
        m_closeReported = true;
    }
}

void CAsyncSocket::ReportClose(int code) {
    // Set before the call, so that an override which uses the socket again does not trigger a
    // second notification.
    m_closeReported = true;
    OnClose(code);
}

void CAsyncSocket::CheckPeerClosed() {
    if (m_hSocket < 0 || m_closeReported)
        return;
    // POLLRDHUP shows the peer's close even while bytes are still queued. m_readEnded is left
    // alone here, since Receive may still have those bytes to return.
    pollfd p{m_hSocket, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return;
    if (m_established) {
        ReportClose(0);
        return;
    }
    // Peek without taking anything: queued bytes prove the connection stood; otherwise the
    // peek reports the pending error (kept as a failed receive would keep it) or the end.
    char byte;
    ssize_t n = ::recv(m_hSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        m_established = true;
        ReportClose(0);
    } else if (n == 0) {
        NoteEndOfStream();
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        t_lastSocketError = errno;
        NoteReadError(errno);
    }
}
