// The floor of the lab's whole-run benchmarks: the wizard's DHCP dialogue as an Expect-style
// script plays it, each prompt awaited and then the wizard's own bytes sent at once, none of
// the wizard's fixed pauses (or exactly those, where asked), and no wait on TCP's timers (its
// socket sends at once and acknowledges every read at once; a telnet daemon's negotiation it
// answers as the wizard does, at once). The IAD receives the same bytes as from the wizard.
#pragma once

namespace bench {

// The apply part's fixed pauses: the fourteen sends of its five exchanges, 100 ms after each.
constexpr double kApplyPauseSeconds = 1.4;

struct ScriptedRun {
    bool ok = false;
    // From the connect to the configuration prompt that the resynchronisation awaits: the
    // round trips the wizard must wait out one after another. From there on every reply comes
    // while the wizard pauses after its sends.
    double beforePausesSeconds = 0;
    double wholeSeconds = 0;  // to the device's "console exit"
};

// Whether the script pauses as the program does: each send of an exchange followed by its
// 100 ms, so that what remains of its time is what the device makes it wait for.
enum class Pauses { None, Program };

// Plays the dialogue with the IAD at 192.168.100.1:23; only inside the lab. With the program's
// pauses, `wholeSeconds` is the floor a device sets the program: nothing but its replies and
// the pauses, whichever comes later at every step.
ScriptedRun ScriptedDhcpRun(Pauses pauses = Pauses::None);

}  // namespace bench
