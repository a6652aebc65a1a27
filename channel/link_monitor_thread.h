// The link monitor's worker thread, as the apply page starts it (and every other front end
// of the channel the same way).
#pragma once

// The thread's entry: runs the link monitor until it ends; the parameter (the page that
// started it) is not used.
unsigned LinkMonitorThreadProc(void* page);

// Starts LinkMonitorThreadProc(page) on the system's one worker thread; false when no thread
// could be made.
bool StartLinkMonitorThread(void* page = nullptr);
