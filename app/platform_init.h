// Start-up of the platform libraries the wizard relies on. On Linux neither needs work,
// but the start-up keeps the paths on which they would report a failure.
#pragma once

// The socket library: true when it can be used.
bool AfxSocketInit();
// The rich text control: true when it can be used.
bool AfxInitRichEdit();

// A log line written to a closed pipe (the wizard's output piped into `head`, say) must not
// end the process in the middle of a configuration: such writes just fail.
void IgnoreBrokenPipes();
