// What INT, TERM and HUP (a closed terminal, a dropped ssh) do to a run. A configuration
// takes seconds; cut in the middle it leaves the device at its "[Y|N]:" prompt with half a
// configuration, so a signal during the apply lets it finish unless it is repeated.
// Everything a handler does is async-signal-safe: flags, write(2), the batch device's last
// word (SetStopAtOnce), _exit.
#pragma once

#include <sys/types.h>

#include <string>

// A single run, or a batch's device process (`inBatch`).
//  Before the apply a signal ends the process at once, by the signal's own action as any
//  program ends (in a batch: after its SetStopAtOnce word, with status 130).
//  During the apply the first lets the sequence finish and says how long that may take at
//  most (SetApplyDeadline); the second ends at once, saying the device may be half-configured.
//  In a batch the terminal's INT and HUP, which reach every process of the run, are the
//  batch's to judge (ignored here); its SIGUSR1 ends the device at once.
//  `quiet`: the handlers say nothing (a batch on ports tells what happened, port by port).
void GuardDeviceRun(bool inBatch, bool quiet = false);
// The apply begins (the first configuration command is about to go) or has ended.
void SetApplying(bool applying);
// True when a signal came during the apply and was held.
bool InterruptHeld();
// When the held signal came, in MonotonicMs; 0 when none is held (yet).
long long InterruptHeldAtMs();
// The latest the apply can end, in MonotonicMs (0: not known): kept up to date while the
// sequence runs, since the handler that says it cannot work it out.
void SetApplyDeadline(long long monotonicMs);
long long ApplyDeadlineMs();
// CLOCK_MONOTONIC in milliseconds; async-signal-safe.
long long MonotonicMs();
// What the batch's device process does when a signal ends it at once, just before it ends
// (its "interrupted" line into the results log); async-signal-safe, and made beforehand,
// since a handler cannot format a line. Null: nothing.
void SetStopAtOnce(void (*lastWord)());

// A batch's own process. The first INT, TERM or HUP asks to stop after the current device
// and says so; a second one within 5 s stops now: the device's process (`SetDeviceProcess`)
// gets SIGUSR1, which ends it at once.
// A batch on ports has a device process per port (`slot`), and says nothing from the
// handler (`quiet`): each signal writes a byte to `wakeFd` (non-blocking; -1: none), and the
// batch's loop tells what it means.
void GuardBatch(bool quiet = false, int wakeFd = -1);
bool StopAsked();
bool StopNow();
inline constexpr int kDeviceSlots = 64;
void SetDeviceProcess(pid_t pid, int slot = 0);  // 0: none runs in the slot
// Forgets a stop (a new batch in the same process, tests).
void ResetBatchStop();
