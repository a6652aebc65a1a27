// Runs a command in the network lab's pc namespace, with the fake IAD playing a scenario in
// the IAD namespace (or no IAD at all), and gives back what the command reported and what the
// IAD received. Needs root. Every lab test runs through here.
#pragma once

#include <string>
#include <vector>

#include "probe_report.h"
#include "tools/fake_iad/fake_iad.h"

struct LabSetup {
    std::string scenario;      // the fake IAD's script as text, or
    std::string scenarioFile;  // a file holding it; both empty: nothing listens
    std::string environment;   // VAR=value words for the lab and the command
    std::string telnetd;       // "inetutils" or "busybox": the daemon in front of the scenario
    // With a daemon, instead of the scenario: "shell", busybox's shell playing the command
    // line on the daemon's terminal; "linux", the system's login letting root in to it
    // (inetutils). See tools/netns-lab.sh.
    std::string iadShell;
    int shellColumns = 0;  // the shell's line editor held at this width; 0: the window's
    std::string capture;   // where to write what passed the pc end of the cable (pcap)
    int seconds = 120;     // the whole run; then the lab is stopped (it cleans up on TERM)
};

struct LabRun {
    int status = -1;        // the command's exit status, as the lab returns it
    bool finished = false;  // within the setup's seconds
    long long elapsedMs = 0;
    std::string output;                               // the standard output
    std::string errors;                               // the standard error
    ProbeOutput probe;                                // the output's reports and log
    std::vector<fakeiad::ConnectionLog> connections;  // what the IAD received, per connection
    std::string error;  // why the transcript could not be read, if it could not
};

// `command` is a shell command line (words, redirections) run inside the lab.
LabRun RunInLab(const LabSetup& setup, const std::string& command);

// The common case: a scenario and a command.
inline LabRun RunInLab(const std::string& scenario, const std::string& command,
                       const std::string& environment = "") {
    LabSetup setup;
    setup.scenario = scenario;
    setup.environment = environment;
    return RunInLab(setup, command);
}
