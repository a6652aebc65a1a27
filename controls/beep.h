// The desktop's bell: how a control refuses input it cannot take, such as pasted text that
// is no address. Tests listen for it instead.
#pragma once

#include <functional>

void Beep();

// Where beeps go from now on; an empty sink rings the desktop's bell again.
void SetBeepSink(std::function<void()> sink);
