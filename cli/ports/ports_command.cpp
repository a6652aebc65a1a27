/*
 * Turns interfaces into ports with `ip` commands, undoes that, and lists what is there.
 * RunPortsCommand hands one action to a PortsRun, whose SetUpOne and TearDownOne each take one
 * interface and report through Progress. Both first gather facts (the mark, the open namespace,
 * and a PortView taken from inside it) and refuse before the first `ip` command changes anything.
 * The mark on disk is what ties a namespace to this program across runs, so it is written before
 * the namespace is made and removed after it is deleted.
 */
#include "cli/ports/ports_command.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "base/iad_constants.h"
#include "cli/cli_status.h"
#include "cli/port_names.h"
#include "cli/ports/default_route.h"
#include "cli/ports/ip_tool.h"
#include "cli/ports/link_flags.h"
#include "cli/ports/port_marks.h"
#include "cli/ports/port_namespace.h"
#include "cli/progress.h"

namespace {

using Action = CliOptions::PortsAction;
using Weight = Progress::Weight;

// The station's side of every port's cable.
constexpr const char* kStationAddress = "192.168.100.2/24";

std::string NetnsPath(const std::string& name) {
    return std::string(kNetnsDir) + "/" + name;
}

// This process's own network, as `ip` names a namespace by its path: the interfaces of a
// port go back where the command runs.
std::string HomeNetns() {
    // The pid is spelled out because `ip` opens this path itself: in `ip -n NAME`, /proc/self
    // would be the `ip` process, which is already inside the port. The path means whatever network
    // this process is in when `ip` runs, so it must not be used during a namespace visit.
    return "/proc/" + std::to_string(getpid()) + "/ns/net";
}

// An interface that was not found keeps the defaults, so flags and address mean something only
// when present is true.
struct LinkState {
    bool present = false;
    unsigned flags = 0;
    std::string address;  // "192.168.100.2/24", empty when none
};

// The interface's state in the network the process is in now; an AF_INET socket made only
// to ask the kernel (nothing is sent).
LinkState StateHere(const std::string& name) {
    LinkState state;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return state;
    // The flags alone decide whether the interface is present. One without an IPv4 address is
    // still present, with an empty address.
    if (const std::optional<unsigned> flags = LinkFlags(name)) {
        state.present = true;
        state.flags = *flags;
        ifreq address{};
        // The structure is zeroed and one byte is held back, so the name stays terminated even at
        // full length.
        std::strncpy(address.ifr_name, name.c_str(), IFNAMSIZ - 1);
        // Copied once the name is in and before the first request: the kernel writes each answer
        // into the same union, so the address and the mask need a structure each.
        ifreq mask = address;
        if (ioctl(fd, SIOCGIFADDR, &address) == 0 && ioctl(fd, SIOCGIFNETMASK, &mask) == 0) {
            char text[INET_ADDRSTRLEN] = "";
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address.ifr_addr);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            const auto* bits = reinterpret_cast<const sockaddr_in*>(&mask.ifr_netmask);
            state.address = std::string(text) + "/" +
                            std::to_string(__builtin_popcount(ntohl(bits->sin_addr.s_addr)));
        }
    }
    close(fd);
    return state;
}

// The order of the tests matters: an interface that is set down reads "down" whatever its carrier
// flag says, and "no-carrier" is kept for one that is up without a link.
std::string LinkWord(const LinkState& state) {
    if (!state.present)
        return "missing";
    if (!(state.flags & kLinkUp))
        return "down";
    return (state.flags & kLinkCarrier) ? "up" : "no-carrier";
}

// The interfaces of the network the process is in now, loopback left out.
std::set<std::string> InterfacesHere() {
    std::set<std::string> names;
    if (struct if_nameindex* list = if_nameindex()) {
        // The list has no length; an entry with index 0 ends it.
        for (struct if_nameindex* i = list; i->if_index != 0; ++i) {
            if (std::strcmp(i->if_name, "lo") != 0)
                names.insert(i->if_name);
        }
        if_freenameindex(list);
    }
    return names;
}

// What a namespace holds, looked at from inside.
struct PortView {
    // While this is false only error is filled in; the empty interface set then says nothing about
    // the namespace.
    bool entered = false;
    std::string error;
    std::set<std::string> interfaces;
    LinkState link;  // of the interface named after the namespace
};

PortView Look(const PortNamespace& ns) {
    PortView view;
    NamespaceVisit visit(ns.Fd(), &view.error);
    // InterfacesHere and StateHere ask about whatever network the process is in. Going on without
    // having entered would describe the machine's own network as if it were the port's.
    if (!visit.Entered())
        return view;
    view.entered = true;
    view.interfaces = InterfacesHere();
    view.link = StateHere(ns.Name());
    return view;
}

// For a namespace named usb0, no interfaces or just usb0 passes; eth0 alone, or usb0 with eth0,
// does not. Loopback never counts, since InterfacesHere leaves it out.
bool IsPort(const PortNamespace& ns, const PortView& view) {
    return view.interfaces.empty() ||
           (view.interfaces.size() == 1 && view.interfaces.count(ns.Name()));
}

// Whether the namespace open as `ns` is the one that `mark` was written for. A mark written
// before its namespace was made (a setup cut short) takes the namespace of its name when that
// is shaped as a port.
bool IsMarked(const PortMark& mark, const PortNamespace& ns, const PortView& view) {
    if (!mark.ns.Known())
        return IsPort(ns, view);
    // The name is not enough, as a namespace can be deleted and another made under the same name.
    // An identity that cannot be read counts as no match.
    const std::optional<NamespaceIdentity> identity = IdentityOf(ns.Fd());
    return identity && *identity == mark.ns;
}

std::string NotOursWords() {
    return std::string("it is no port of tarnvex-mini-cli (it has no mark in ") + kPortMarksDir +
           ") and is left alone";
}

class PortsRun {
  public:
    explicit PortsRun(bool json) : m_progress(json), m_json(json) {}

    int Setup(const std::vector<std::string>& names);
    int Teardown(std::vector<std::string> names);
    int List();

  private:
    bool Ip(const std::string& name, const std::vector<std::string>& args);
    bool SetUpOne(const std::string& name);
    // `named`: the user named the port, rather than every port that has a mark.
    bool TearDownOne(const std::string& name, bool named);
    void Failed(const std::string& name, const std::string& why);
    std::vector<std::string> Ports();

    Progress m_progress;
    bool m_json;
};

// Weight::Result gets the line past every verbosity setting, so a failure is told in a quiet run
// too.
void PortsRun::Failed(const std::string& name, const std::string& why) {
    m_progress.Step("port-failed", name + ": " + why, {{"port_name", QString::fromStdString(name)}},
                    Weight::Result);
}

// Reports its own failure, so callers only have to clean up and return. Clean-up steps call RunIp
// directly instead, which keeps the first failure the only one reported.
bool PortsRun::Ip(const std::string& name, const std::vector<std::string>& args) {
    const IpRun run = RunIp(args);
    if (run.ran && run.status == 0)
        return true;
    Failed(name, IpLine(args) + ": " + (run.output.empty() ? "failed" : run.output));
    return false;
}

// Brings one interface to the state of a port from wherever it is found: still in this network,
// already in its namespace, or come back beside an empty one. It can be run again on a finished
// port, because the settings are applied with commands that accept what is already there.
bool PortsRun::SetUpOne(const std::string& name) {
    std::string error;
    std::optional<PortNamespace> ns = PortNamespace::Open(name, false, &error);
    const LinkState here = StateHere(name);
    PortView inside;
    // Stays false when there is no namespace, even if an old mark exists; that mark is then
    // written afresh before a new namespace is made.
    bool ours = false;
    if (ns) {
        inside = Look(*ns);
        if (!inside.entered) {
            Failed(name, "cannot look into its namespace: " + inside.error);
            return false;
        }
        if (!IsPort(*ns, inside)) {
            Failed(name, "the namespace " + NetnsPath(name) +
                             " holds other interfaces: it is no port, and is left alone");
            return false;
        }
        std::string markError;
        const std::optional<PortMark> mark = ReadMark(name, &markError);
        ours = mark && IsMarked(*mark, *ns, inside);
    }
    // The interface already sits in its port, so finding none in this network is no error.
    const bool moved = ns && inside.link.present;
    if (!here.present && !moved) {
        Failed(name, ns ? "the interface is neither here nor in its port (unplugged?)"
                        : "there is no such interface here");
        return false;
    }
    // These refusals concern an interface about to be taken out of this network; one that is
    // already in its port needs neither.
    if (here.present) {
        if (here.flags & kLinkLoopback) {
            Failed(name, "it is the loopback interface");
            return false;
        }
        if (HoldsDefaultRouteHere(name)) {
            Failed(name,
                   "it carries this machine's default route; as a port it would take "
                   "the machine off its network");
            return false;
        }
    }
    const std::string path = NetnsPath(name);
    // Remembers whether this run creates the namespace, so that a failure deletes only what the
    // run itself made.
    const bool made = !ns;
    // The mark comes first: a setup cut short between the two leaves a mark that finds its
    // namespace, never a namespace that nothing says is ours.
    if (!ours && !WriteMark({name, name, {}}, &error)) {
        Failed(name, error);
        return false;
    }
    if (made && !Ip(name, {"netns", "add", name})) {
        RemoveMark(name);
        return false;
    }
    // Takes back what this run did, in reverse. The interface leaves first: deleting a namespace
    // that still holds it would destroy a virtual interface, and would send a physical one to the
    // initial network, which need not be the one the command runs in. A port that was ours before
    // keeps its namespace and mark.
    const auto undo = [&] {
        if (here.present)
            RunIp({"-n", name, "link", "set", "dev", name, "netns", HomeNetns()});
        if (made)
            RunIp({"netns", "delete", name});
        if (!ours)
            RemoveMark(name);
    };
    // When the move fails the interface is still here, so only the namespace and the mark are
    // taken back.
    if (here.present && !Ip(name, {"link", "set", "dev", name, "netns", path})) {
        if (made)
            RunIp({"netns", "delete", name});
        if (!ours)
            RemoveMark(name);
        return false;
    }
    const std::string route = std::string(kIadSecondAddress) + "/32";
    // The order is needed: the kernel accepts the route only when the interface is up and its
    // gateway is reachable, which the /24 address provides. `replace` rather than `add` lets a
    // second setup pass over an address or route that is already set.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-n", name, "link", "set", "dev", "lo", "up"},
          {"-n", name, "addr", "replace", kStationAddress, "dev", name},
          {"-n", name, "link", "set", "dev", name, "up"},
          {"-n", name, "route", "replace", route, "via", kIadFirstAddress, "dev", name}}) {
        if (!Ip(name, args)) {
            undo();
            return false;
        }
    }
    if (!ours) {
        // Opened again because ns is empty when the namespace was made in this run. Only now is
        // there an identity to put in the mark.
        std::optional<PortNamespace> port = PortNamespace::Open(name, false, &error);
        const std::optional<NamespaceIdentity> identity =
            port ? IdentityOf(port->Fd()) : std::nullopt;
        if (!identity || !WriteMark({name, name, *identity}, &error)) {
            Failed(name, identity ? error : "cannot tell its namespace: " + error);
            undo();
            return false;
        }
    }
    // The first case that holds wins. An adapter plugged in again finds its marked namespace, so
    // made is false, ours is true and here.present is true: "back in its port".
    const std::string how = made           ? "a port now"
                            : !ours        ? "a port now, in the namespace that was there"
                            : here.present ? "back in its port"
                                           : "a port already";
    m_progress.Step(
        "port",
        name + ": " + how + ", " + kStationAddress + ", the route to " + kIadSecondAddress +
            " via " + kIadFirstAddress,
        {{"port_name", QString::fromStdString(name)}, {"made", made}, {"moved", here.present}});
    return true;
}

// Removes one port, or only its mark when the namespace is gone or has been replaced. A stale mark
// cleared in a sweep over all ports counts as success.
bool PortsRun::TearDownOne(const std::string& name, bool named) {
    std::string error;
    std::string markError;
    const std::optional<PortMark> mark = ReadMark(name, &markError);
    std::optional<PortNamespace> ns = PortNamespace::Open(name, false, &error);
    if (!ns && mark) {
        RemoveMark(name);  // its namespace went without it: a crash, or `ip netns delete`
        m_progress.Step("port-removed",
                        name + ": its namespace was gone already; its mark is removed",
                        {{"port_name", QString::fromStdString(name)}, {"moved", false}});
        return true;
    }
    if (!ns) {
        Failed(name, "no such port (" + error + ")");
        return false;
    }
    if (!mark) {
        // An empty markError is taken to mean that there is no mark; otherwise the reason it could
        // not be read is told.
        Failed(name, markError.empty() ? NotOursWords() : markError);
        return false;
    }
    // Held until the namespace is gone, so that no batch starts on a port half torn down.
    if (!ns->Lock()) {
        Failed(name, "a batch is running on it: end the batch first");
        return false;
    }
    const PortView inside = Look(*ns);
    if (!inside.entered) {
        Failed(name, "cannot look into its namespace: " + inside.error);
        return false;
    }
    // Identity is judged before shape: a namespace that is not the marked one is left alone even
    // if it looks just like a port.
    if (!IsMarked(*mark, *ns, inside)) {
        // Ours went, and another program made a namespace of the same name since.
        RemoveMark(name);
        if (named) {
            Failed(name, "the namespace " + NetnsPath(name) +
                             " is not the port that was made here (its mark is removed): it "
                             "is left alone");
            return false;
        }
        m_progress.Step(
            "port-removed",
            name + ": its namespace is another one now, left alone; its mark is removed",
            {{"port_name", QString::fromStdString(name)}, {"moved", false}});
        return true;
    }
    if (!IsPort(*ns, inside)) {
        Failed(name, "the namespace holds other interfaces: it is no port, and is left alone");
        return false;
    }
    // The interface has to be out before the namespace is deleted. If either command fails, the
    // mark stays, so teardown can be run again.
    if (inside.link.present &&
        !Ip(name, {"-n", name, "link", "set", "dev", name, "netns", HomeNetns()}))
        return false;
    if (!Ip(name, {"netns", "delete", name}))
        return false;
    // `ip netns delete` removes the name, but an open descriptor keeps the namespace itself alive.
    // Ours is let go here, before the mark goes.
    ns.reset();
    RemoveMark(name);
    m_progress.Step(
        "port-removed",
        name + ": removed" + (inside.link.present ? ", the interface is back in this network" : ""),
        {{"port_name", QString::fromStdString(name)}, {"moved", inside.link.present}});
    return true;
}

// The ports this program made and that are there: marked, their namespaces the marked ones.
// A stale mark is told on stderr and left for teardown to remove.
std::vector<std::string> PortsRun::Ports() {
    std::vector<std::string> names;
    for (const std::string& name : MarkedPorts()) {
        std::string error;
        const std::optional<PortMark> mark = ReadMark(name, &error);
        std::optional<PortNamespace> ns = PortNamespace::Open(name, false, &error);
        // Look runs only when both the mark and the namespace are there, as the tests stop at the
        // first that fails.
        if (mark && ns && IsMarked(*mark, *ns, Look(*ns))) {
            names.push_back(name);
        } else if (mark) {
            std::fprintf(stderr,
                         "tarnvex-mini-cli: %s: its namespace is %s (ports teardown removes its "
                         "mark)\n",
                         name.c_str(), ns ? "another one now" : "gone");
        }
    }
    return names;
}

int PortsRun::Setup(const std::vector<std::string>& names) {
    bool all = true;
    // The call stands before `&& all` so that a failure does not skip the names after it: if the
    // second of three fails, the third is still set up and the status is kFailed.
    for (const std::string& name : names)
        all = SetUpOne(name) && all;
    return all ? cli_status::kConfigured : cli_status::kFailed;
}

int PortsRun::Teardown(std::vector<std::string> names) {
    // Without names: every port that has a mark, stale marks too (their namespaces are left).
    const bool named = !names.empty();
    if (!named)
        names = MarkedPorts();
    // Nothing to remove is a success: the loop below does not run and all stays true.
    if (names.empty())
        m_progress.Step("port-removed", "no ports to remove", {});
    bool all = true;
    for (const std::string& name : names)
        all = TearDownOne(name, named) && all;
    return all ? cli_status::kConfigured : cli_status::kFailed;
}

int PortsRun::List() {
    const std::vector<std::string> names = Ports();
    // Four is the length of the heading "PORT", so the column is never narrower than its title.
    size_t width = 4;
    for (const std::string& name : names)
        width = std::max(width, name.size());
    if (!m_json && !names.empty())
        std::printf("%-*s  %-10s  %-18s  %s\n", static_cast<int>(width), "PORT", "LINK", "ADDRESS",
                    "BATCH");
    for (const std::string& name : names) {
        std::string error;
        std::optional<PortNamespace> ns = PortNamespace::Open(name, false, &error);
        // The namespace may have gone since Ports() looked; the port is then left out.
        if (!ns)
            continue;
        const PortView view = Look(*ns);
        const std::string link = LinkWord(view.link);
        const bool inUse = ns->InUse();
        // One compact object per line. An absent address is an empty string here, while the table
        // shows "-".
        if (m_json) {
            QJsonObject object{{"step", "port"},
                               {"port_name", QString::fromStdString(name)},
                               {"link", QString::fromStdString(link)},
                               {"address", QString::fromStdString(view.link.address)},
                               {"in_use", inUse}};
            std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
        } else {
            std::printf("%-*s  %-10s  %-18s  %s\n", static_cast<int>(width), name.c_str(),
                        link.c_str(), view.link.address.empty() ? "-" : view.link.address.c_str(),
                        inUse ? "running" : "-");
        }
    }
    // Said on standard error, so that standard output stays empty for a script when there are no
    // ports.
    if (!m_json && names.empty())
        std::fprintf(stderr,
                     "%starnvex-mini-cli: no ports (tarnvex-mini-cli ports setup IFACE...)\n",
                     StderrPrefix(JournalPriority::Info));
    std::fflush(stdout);
    return cli_status::kConfigured;
}

}  // namespace

int RunPortsCommand(const CliOptions& options) {
    PortsRun run(options.json);
    // Checked before any action, list included, since looking into a port means entering its
    // namespace.
    if (geteuid() != 0) {
        std::fprintf(stderr,
                     "%starnvex-mini-cli: ports: network namespaces are root's: run it as root\n",
                     StderrPrefix(JournalPriority::Error));
        return cli_status::kFailed;
    }
    switch (options.portsAction) {
        case Action::Setup:
            return run.Setup(options.interfaces);
        case Action::Teardown:
            return run.Teardown(options.interfaces);
        case Action::List:
            break;
    }
    return run.List();
}
