// Which socket error codes mean that the IAD's connection is gone, so a wait stops early.
#pragma once

// Network down, connection aborted and connection reset, with their Linux kin: ETIMEDOUT
// (the kernel gave up on the connection; the same event reads as "aborted" elsewhere) and
// EPIPE (a send on a connection the peer has reset). Every other code, the would-block one
// above all, means only that nothing has arrived yet.
bool IsStoppingError(int code);
