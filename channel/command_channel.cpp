#include "channel/command_channel.h"

#include <new>

#include "base/markers.h"
#include "channel/iad_socket.h"

std::unique_ptr<CIadSocket> g_iadSocket;

namespace {

void DropSocket() {
    g_iadSocket->Close();
    g_iadSocket.reset();
}

}  // namespace

ChannelOpening OpenCommandChannel(const LoginAccount& login) {
    g_iadSocket.reset(new (std::nothrow) CIadSocket);
    if (!g_iadSocket)
        return {ChannelOpenResult::SetupFailed};
    if (g_iadSocket->Login(login.user, login.password) == -1) {
        const ChannelOpening failed{ChannelOpenResult::LoginFailed, g_iadSocket->LastLoginFailure(),
                                    CAsyncSocket::LastSocketError()};
        DropSocket();
        return failed;
    }
    if (g_iadSocket->EnterConfigMode() == -1) {
        DropSocket();
        return {ChannelOpenResult::SetupFailed};
    }
    g_iadSocket->SendLine(command::kAlarmOutputOff);
    return {ChannelOpenResult::Opened};
}

void ResetCommandChannel() {
    g_iadSocket.reset();
}
