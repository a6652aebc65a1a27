// Whether the link monitor will get its ICMP socket, asked before the wizard sends anything:
// a run that could not watch the link must not start to configure the device.
#pragma once

#include <string>

// 0 when an ICMP socket of either kind can be opened now (it is closed again at once);
// otherwise the error code the monitor would report as "socket error: %d".
int MonitorSocketError();

// The one line for the standard error stream that says why and how to allow the socket, and
// which manual page explains it (installed with the package, unlike the README of a source
// tree): the running program's, whose name the line begins with.
std::string MonitorSocketAdvice(int error);
