// tarnvex-mini-cli: the wizard's setup from a terminal, on the same library, so every check
// and every byte sent to the IAD is the wizard's.
#pragma once

#include <string>
#include <vector>

// The whole program; gives the exit status (see device_run.h).
int RunCli(const std::vector<std::string>& args);
