// The word that the link to the IAD is lost, from the link monitor's thread to a wait of the
// command channel. g_linkLost is what the channel tests; beside it an eventfd that is readable
// while the flag is raised, so that a wait blocked in poll(2) wakes the moment the monitor
// gives up on the device instead of when its own time runs out.
#pragma once

// Raises g_linkLost, then wakes every wait that watches the link. Any thread.
void RaiseLinkLost();
// Clears g_linkLost and takes back the wake-up a raise left.
void ClearLinkLost();
// The descriptor to poll for reading: readable from a raise until the next clear; -1 when the
// process has none (a wait then notices a raise by the flag alone, when its time is up). Each
// process has its own, so a process forked from another is not woken by the other's monitor.
int LinkLostWakeFd();
// Takes back a wake-up that the flag no longer stands behind (g_linkLost cleared by a plain
// store), so that no wait is woken for it again.
void DropStaleLinkLostWake();
