#include "channel/iad_socket.h"

#include <cstring>

#include "app/settings.h"

int CIadSocket::ReceiveChunk(char* buffer, int size) {
    int n = Receive(buffer, size < kChunkSize ? size : kChunkSize);
    return n > 0 ? n : -1;
}

void CIadSocket::OnClose(int errorCode) {
    CAsyncSocket::OnClose(errorCode);
    g_peerClosed = 1;
}

std::string_view ChunkText(const char* buffer, int count) {
    if (count <= 0)
        return {};
    const void* zero = std::memchr(buffer, 0, static_cast<size_t>(count));
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - buffer)
                         : static_cast<size_t>(count);
    return {buffer, length};
}
