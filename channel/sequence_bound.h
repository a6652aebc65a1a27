// The longest the configuration sequence can still take: the ceilings of its exchanges, in the
// order RunConfigurationSequence makes them (the PPPoE line, the address mode, "y", then the
// three lines that leave the command line). A front end says it when it holds an interrupt
// until the sequence has finished. Pure rules.
#pragma once

#include <string_view>

#include "base/wan_config.h"

// From the start of the exchange of `command` on: its wait's ceiling and those of every
// exchange that may follow it. 0 for a command that is none of the sequence's.
long long SequenceCeilingFromMs(const WanConfig& config, std::string_view command);

// The whole sequence's, before its first exchange.
long long SequenceCeilingMs(const WanConfig& config);
