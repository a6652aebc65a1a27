// Runs a command in the network lab's pc namespace against the fake IAD playing a scenario,
// and gives back what the command printed and what the IAD received. Needs root.
#pragma once

#include <string>
#include <vector>

#include "tools/fake_iad/fake_iad.h"

struct LabRun {
    int status = -1;     // the command's exit status, as the lab returns it
    std::string output;  // its standard output (its errors go to the test's own)
    std::vector<fakeiad::ConnectionLog> connections;  // what the IAD received, per connection
    std::string error;  // why the transcript could not be read, if it could not
};

// `environment` is prepended to the command line as VAR=value words.
LabRun RunInLab(const std::string& scenario, const std::string& command,
                const std::string& environment = "");
