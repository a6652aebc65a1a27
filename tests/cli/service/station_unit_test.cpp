// The station's unit and its settings file, read line by line where no systemd runs to start
// them: what each line makes systemd do is checked against the command line itself (its
// options, its exit statuses, the ceilings of a device's dialogue). systemd-analyze checks
// the packaged unit (tests/package/station_unit.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/iad_constants.h"
#include "base/wan_config.h"
#include "channel/sequence_bound.h"
#include "channel/wait_policy.h"
#include "cli/cli_options.h"
#include "cli/cli_status.h"
#include "cli/device_run.h"
#include "cli/interrupts.h"
#include "cli/port_names.h"

namespace {

using Command = CliOptions::Command;
using PortsAction = CliOptions::PortsAction;

// The unit as systemd reads it: sections of keys, a key given again adding to its values,
// a line ending in a backslash going on in the next, comments left out.
using Unit = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

Unit ReadUnit(const std::string& path) {
    std::ifstream in(path);
    Unit unit;
    std::string section;
    std::string line;
    for (std::string part; std::getline(in, part);) {
        if (line.empty() && (part.empty() || part[0] == '#' || part[0] == ';'))
            continue;
        if (!part.empty() && part.back() == '\\') {
            part.back() = ' ';
            line += part;
            continue;
        }
        line += part;
        if (line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (const size_t equals = line.find('='); equals != std::string::npos) {
            unit[section][line.substr(0, equals)].push_back(line.substr(equals + 1));
        } else {
            ADD_FAILURE() << "not a line of a unit: " << line;
        }
        line.clear();
    }
    return unit;
}

std::string One(const Unit& unit, const std::string& section, const std::string& key) {
    const auto s = unit.find(section);
    if (s == unit.end())
        return "(no section " + section + ")";
    const auto k = s->second.find(key);
    if (k == s->second.end())
        return "(no " + key + ")";
    return k->second.size() == 1 ? k->second[0] : "(" + key + " given more than once)";
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The command of an Exec line with its variables as systemd puts them in: ${NAME} one word,
// $NAME split at blanks (none when empty); the prefixes ("-", "+") apart.
struct ExecLine {
    std::string prefixes;
    std::vector<std::string> args;
};

ExecLine Expand(const std::string& line, const std::map<std::string, std::string>& env) {
    ExecLine exec;
    std::vector<std::string> words = Words(line);
    size_t at = 0;
    while (at < words[0].size() && std::string("-+@:!").find(words[0][at]) != std::string::npos)
        ++at;
    exec.prefixes = words[0].substr(0, at);
    words[0].erase(0, at);
    const auto value = [&](const std::string& name) {
        const auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    for (const std::string& w : words) {
        std::smatch m;
        if (std::regex_match(w, m, std::regex(R"(\$\{(\w+)\}(.*))")))
            exec.args.push_back(value(m[1]) + m[2].str());
        else if (std::regex_match(w, m, std::regex(R"(\$(\w+))")))
            for (const std::string& split : Words(value(m[1])))
                exec.args.push_back(split);
        else
            exec.args.push_back(w);
    }
    return exec;
}

// The settings file: NAME -> its example value, from "#NAME=value" lines.
struct Defaults {
    std::vector<std::string> lines;
    std::map<std::string, std::string> examples;
};

Defaults ReadDefaults(const std::string& path) {
    std::ifstream in(path);
    Defaults d;
    for (std::string line; std::getline(in, line);) {
        d.lines.push_back(line);
        std::smatch m;
        // The later example of a name (the queue after the batch file) is another choice.
        if (std::regex_match(line, m, std::regex(R"(#([A-Z_]+)=(.*))")) && !d.examples.count(m[1]))
            d.examples[m[1]] = m[2];
    }
    return d;
}

// The unit's own defaults, from its Environment= lines.
std::map<std::string, std::string> UnitEnvironment(const Unit& unit) {
    std::map<std::string, std::string> env;
    for (const std::string& line : unit.at("Service").at("Environment")) {
        for (const std::string& assignment : Words(line))
            env[assignment.substr(0, assignment.find('='))] =
                assignment.substr(assignment.find('=') + 1);
    }
    return env;
}

std::set<int> Statuses(const std::string& text) {
    std::set<int> statuses;
    for (const std::string& w : Words(text))
        statuses.insert(std::stoi(w));
    return statuses;
}

// The longest a device's dialogue can last once the station has it, in seconds: a telnet
// service that refuses for up to 60 s (device_child.cpp), the login at both addresses and
// configuration mode, then the sequence: a new login when the resync finds none, and the
// commands' ceilings as the held interrupt counts them (a PPPoE row's: its line, the address
// mode, "y", and the three lines that leave the command line). The first interrupt lets all
// of it run, and no attempt begins after it (--retry).
long long LongestDeviceSeconds() {
    const int refusedRetry = 60;
    const long long login = 2 * waits::kLogin.ceilingMs + waits::kConfigMode.ceilingMs;
    WanConfig pppoe;
    pppoe.mode = conn_mode::kPppoe;
    pppoe.pppoeUser = "u";
    pppoe.pppoePassword = "p";
    const long long sequence = waits::kResync.ceilingMs + login + SequenceCeilingMs(pppoe);
    return refusedRetry + (login + sequence) / 1000;
}

class StationUnit : public ::testing::Test {
  protected:
    StationUnit()
        : m_unit(ReadUnit(std::string(DIST_DIR) + "/tarnvex-mini-station.service")),
          m_defaults(ReadDefaults(std::string(DIST_DIR) + "/tarnvex-mini-station.default")) {}
    std::string Service(const std::string& key) const { return One(m_unit, "Service", key); }
    // The unit's defaults with the settings file's examples over them.
    std::map<std::string, std::string> Configured() const {
        std::map<std::string, std::string> env = UnitEnvironment(m_unit);
        for (const auto& [name, value] : m_defaults.examples)
            env[name] = value;
        return env;
    }

    Unit m_unit;
    Defaults m_defaults;
};

}  // namespace

TEST_F(StationUnit, SetsThePortsUpBeforeAndTearsThemDownAfter) {
    const auto env = Configured();
    for (const auto& [key, action] :
         {std::pair{"ExecStartPre", PortsAction::Setup}, {"ExecStopPost", PortsAction::Teardown}}) {
        SCOPED_TRACE(key);
        const ExecLine exec = Expand(Service(key), env);
        // Outside the sandbox, in the machine's mount namespace; its failure the station's.
        EXPECT_EQ(exec.prefixes, "-+");
        ASSERT_FALSE(exec.args.empty());
        EXPECT_EQ(exec.args[0], "/usr/bin/tarnvex-mini-cli");
        const CliOptions o = ParseCliOptions({exec.args.begin() + 1, exec.args.end()});
        EXPECT_EQ(o.command, Command::Ports) << o.error;
        EXPECT_EQ(o.portsAction, action);
        EXPECT_EQ(o.interfaces, SplitPortList(env.at("PORTS")));
        // With no ports set it is refused, and never tears down every port of the machine.
        std::map<std::string, std::string> unset = env;
        unset.erase("PORTS");
        const ExecLine none = Expand(Service(key), unset);
        EXPECT_EQ(ParseCliOptions({none.args.begin() + 1, none.args.end()}).command, Command::None);
    }
    EXPECT_EQ(NameListProblem(SplitPortList(Configured().at("PORTS")), kDeviceSlots,
                              InterfaceNameProblem),
              std::nullopt);
}

// The station runs the settings' batch on the settings' ports with its log in the log
// folder, its retries and its metrics folder, every word as the command line's own parser
// takes it.
TEST_F(StationUnit, RunsTheBatchOfTheSettings) {
    const ExecLine exec = Expand(Service("ExecStart"), Configured());
    EXPECT_EQ(exec.prefixes, "");
    ASSERT_FALSE(exec.args.empty());
    EXPECT_EQ(exec.args[0], "/usr/bin/tarnvex-mini-cli");
    const CliOptions o = ParseCliOptions({exec.args.begin() + 1, exec.args.end()});
    EXPECT_EQ(o.command, Command::Batch) << o.error;
    EXPECT_TRUE(o.acceptAgreement);
    EXPECT_EQ(o.batchFile, "/var/lib/tarnvex-mini-station/rows.csv");
    EXPECT_EQ(o.logFile, "/var/log/tarnvex-mini-station/results.csv");
    EXPECT_EQ(o.ports, SplitPortList(Configured().at("PORTS")));
    EXPECT_EQ(o.retries, 1);
    EXPECT_EQ(o.metricsDir, "/var/lib/prometheus/node-exporter");
    EXPECT_EQ(o.verbosity, CliOptions::Verbosity::Normal);

    // The unit's own defaults alone (nothing set but what a station cannot do without): the
    // retry count of the unit, no metrics file.
    std::map<std::string, std::string> bare = UnitEnvironment(m_unit);
    for (const char* needed : {"AGREEMENT", "PORTS", "ROWS"})
        bare[needed] = Configured().at(needed);
    const ExecLine plain = Expand(Service("ExecStart"), bare);
    const CliOptions defaults = ParseCliOptions({plain.args.begin() + 1, plain.args.end()});
    EXPECT_EQ(defaults.command, Command::Batch) << defaults.error;
    EXPECT_EQ(defaults.retries, 1);
    EXPECT_EQ(defaults.metricsDir, "");

    // The settings' other choice of rows, the line's queue: one word, --queue=WORDS, whose
    // libpq words the station takes whole, with the same log and ports.
    std::string queueRows;
    for (const std::string& line : m_defaults.lines) {
        if (line.rfind("#ROWS=--queue=", 0) == 0)
            queueRows = line.substr(6);
    }
    ASSERT_FALSE(queueRows.empty()) << "the settings show no queue";
    std::map<std::string, std::string> onQueue = Configured();
    onQueue["ROWS"] = queueRows;
    const ExecLine queueExec = Expand(Service("ExecStart"), onQueue);
    std::vector<std::string> queueArgs;
    for (size_t i = 1; i < queueExec.args.size(); ++i) {
        if (queueExec.args[i] == "--metrics-dir" && i + 1 < queueExec.args.size())
            ++i;
        else
            queueArgs.push_back(queueExec.args[i]);
    }
    const CliOptions station = ParseCliOptions(queueArgs);
    EXPECT_EQ(station.command, Command::Batch) << station.error;
    EXPECT_TRUE(station.queueGiven);
    EXPECT_EQ(station.queueConninfo, "service=tarnvex-line");
    EXPECT_TRUE(station.batchFile.empty());
    EXPECT_EQ(station.logFile, "/var/log/tarnvex-mini-station/results.csv");
    EXPECT_EQ(station.ports, SplitPortList(Configured().at("PORTS")));
    EXPECT_EQ(station.retries, 1);

    // Unset, the agreement is not given, and the station refuses with the bad-input status,
    // which does not restart it.
    std::map<std::string, std::string> env = Configured();
    env.erase("AGREEMENT");
    const ExecLine unaccepted = Expand(Service("ExecStart"), env);
    EXPECT_EQ(std::count(unaccepted.args.begin(), unaccepted.args.end(), "--accept-agreement"), 0);
}

// Stopping is the first interrupt; the second comes only past the longest dialogue, and
// systemd waits for both before it kills.
TEST_F(StationUnit, StopsAsATechnicianWould) {
    EXPECT_EQ(Service("KillSignal"), "SIGINT");
    EXPECT_EQ(Service("KillMode"), "control-group");
    const std::vector<std::string> stop = Words(Service("ExecStop"));
    ASSERT_EQ(stop.size(), 3u);
    EXPECT_EQ(stop[0], "/usr/libexec/tarnvex-mini-cli/station-stop");
    EXPECT_EQ(stop[1], "$MAINPID");
    const long long deadline = std::stoll(stop[2]);
    EXPECT_GE(deadline, LongestDeviceSeconds());
    EXPECT_EQ(LongestDeviceSeconds(), 1350);  // the figure docs/station-service.md gives
    // The script waits up to 30 s after the second interrupt, itself within TimeoutStopSec.
    EXPECT_GE(std::stoll(Service("TimeoutStopSec")), deadline + 1 + 30);
}

// What systemd does with each exit status of the command line: a station that has every row
// configured (0, also a run that finds nothing left in its log) stays stopped, a stop is a
// clean one, a setting or file it cannot use (2) is not tried again every 10 s, and every
// other failure starts it again, to go on from its log.
TEST_F(StationUnit, RestartsAfterACrashButNotOnWhatARestartCannotMend) {
    EXPECT_EQ(Service("Type"), "notify");
    EXPECT_EQ(Service("NotifyAccess"), "main");
    EXPECT_EQ(Service("Restart"), "on-failure");
    EXPECT_NE(Service("RestartSec"), "(no RestartSec)");
    const std::set<int> success = Statuses(Service("SuccessExitStatus"));
    const std::set<int> prevented = Statuses(Service("RestartPreventExitStatus"));
    EXPECT_EQ(success, std::set<int>{cli_status::kStopped});
    EXPECT_EQ(prevented, std::set<int>{cli_status::kBadInput});
    enum class Then { Stays, Restarts };
    struct Case {
        int status;
        Then then;
    };
    for (const Case& c :
         {Case{cli_status::kConfigured, Then::Stays}, Case{cli_status::kStopped, Then::Stays},
          Case{cli_status::kBadInput, Then::Stays}, Case{cli_status::kFailed, Then::Restarts},
          Case{cli_status::kNoIad, Then::Restarts}, Case{cli_status::kRefusedLogin, Then::Restarts},
          Case{cli_status::kBusy, Then::Restarts}}) {
        // Restart=on-failure: any status but 0 and the successful ones, unless prevented.
        const bool restarts =
            c.status != 0 && !success.count(c.status) && !prevented.count(c.status);
        EXPECT_EQ(restarts, c.then == Then::Restarts) << "status " << c.status;
    }
}

TEST_F(StationUnit, RunsWithTheCapabilitiesOfItsPortsAloneInASandbox) {
    EXPECT_EQ(Words(Service("CapabilityBoundingSet")),
              (std::vector<std::string>{"CAP_SYS_ADMIN", "CAP_NET_RAW"}));
    EXPECT_EQ(Service("AmbientCapabilities"), "");
    EXPECT_EQ(One(m_unit, "Service", "User"), "(no User)");  // root: its files, its netns
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"NoNewPrivileges", "yes"},
                                                          {"ProtectSystem", "strict"},
                                                          {"ProtectHome", "yes"},
                                                          {"PrivateTmp", "yes"},
                                                          {"PrivateDevices", "yes"},
                                                          {"RestrictNamespaces", "net"},
                                                          {"MemoryDenyWriteExecute", "yes"}})
        EXPECT_EQ(Service(key), value) << key;
    // The folders it writes are those of its defaults.
    const auto env = UnitEnvironment(m_unit);
    EXPECT_EQ("/var/log/" + Service("LogsDirectory"), env.at("LOG_DIR"));
    const std::string metrics = Configured().at("METRICS");
    EXPECT_EQ("--metrics-dir=" + Service("ReadWritePaths").substr(1), metrics);
    EXPECT_EQ(Service("ReadWritePaths")[0], '-') << "the collector's folder may be missing";
    EXPECT_EQ(env.at("XDG_RUNTIME_DIR"), "%t/" + Service("RuntimeDirectory"));
    EXPECT_EQ(Service("RuntimeDirectoryMode"), "0700");  // as a runtime folder must be
    EXPECT_EQ(One(m_unit, "Install", "WantedBy"), "multi-user.target");
}

// Every line of the settings file is a comment; it names every setting the unit reads, and
// only those; where the unit has a default, the example is that default.
TEST_F(StationUnit, SettingsFileHoldsEverySettingCommented) {
    for (const std::string& line : m_defaults.lines)
        EXPECT_TRUE(line.empty() || line[0] == '#') << line;
    std::set<std::string> used;
    for (const auto& [key, values] : m_unit.at("Service")) {
        if (key.rfind("Exec", 0) != 0)
            continue;
        for (const std::string& v : values) {
            const std::regex variable(R"(\$\{?(\w+)\}?)");
            for (auto it = std::sregex_iterator(v.begin(), v.end(), variable);
                 it != std::sregex_iterator(); ++it)
                used.insert((*it)[1]);
        }
    }
    used.erase("MAINPID");  // systemd's own
    std::set<std::string> documented;
    for (const auto& [name, value] : m_defaults.examples) {
        // What libpq reads from the station's environment (a queue's password file): no
        // setting of the unit's.
        if (name.rfind("PG", 0) == 0)
            EXPECT_TRUE(name == "PGPASSFILE" || name == "PGSERVICEFILE") << name;
        else
            documented.insert(name);
    }
    EXPECT_EQ(documented, used);
    // A password is never a setting: the queue's goes to a password file.
    for (const std::string& line : m_defaults.lines)
        EXPECT_EQ(line.find("password="), std::string::npos) << line;
    const auto env = UnitEnvironment(m_unit);
    for (const auto& [name, value] : m_defaults.examples) {
        if (env.count(name)) {
            EXPECT_EQ(value, env.at(name)) << name;
        }
    }
    EXPECT_EQ(One(m_unit, "Service", "EnvironmentFile"), "-/etc/default/tarnvex-mini-station");
}
