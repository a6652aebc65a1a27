// The fake IAD on a terminal instead of a port: what a real telnet daemon starts as its login
// program. The scenario is played on a connection of the process's own over loopback, and
// every byte is carried between that connection and the standard input and output, which are
// put into raw mode when they are a terminal, so that the scenario meets exactly the bytes the
// daemon hands its login program, and the daemon gets exactly the scenario's.
#pragma once

#include <string>

#include "tools/fake_iad/fake_iad.h"

namespace fakeiad {

// Connects to `iad` (started, on loopback) and carries bytes both ways until the scenario's
// connection ends (true) or the standard input does (false); then the scenario's side is
// closed too. `*error` says why a start failed.
bool RelayStdio(FakeIad& iad, std::string* error);

}  // namespace fakeiad
