// Start-up of the platform libraries the wizard relies on. On Linux neither needs work,
// but the start-up keeps the paths on which they would report a failure.
#pragma once

// The socket library: true when it can be used.
bool AfxSocketInit();
// The rich text control: true when it can be used.
bool AfxInitRichEdit();

// The first thing both programs do, before anything else is opened:
//  - descriptors 0, 1 and 2 are made to exist (on /dev/null when closed), so that no socket
//    or file opened later takes their numbers and receives the progress text or the link
//    monitor's log;
//  - a write to a closed pipe just fails (IgnoreBrokenPipes);
//  - the process is kept out of core dumps and other users' debuggers
//    (KeepSecretsOutOfCoreDumps), since it holds the IAD's login password from start to end.
// False when the standard descriptors could not be made; nothing can be said then.
bool PrepareProcess();

// A log line written to a closed pipe (the wizard's output piped into `head`, say) must not
// end the process in the middle of a configuration: such writes just fail.
void IgnoreBrokenPipes();
