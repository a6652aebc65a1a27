// The monitor's way out when it cannot work at all: a modal system message box, then the end
// of the whole process with status 1.
//
// It runs on the monitor's worker thread while the user-interface thread, the only one that
// may show a widget, can be inside a command wait that lasts minutes. So the process image is
// replaced at once by the alert program: the wizard stops where it stands and can report
// nothing more, and the new image shows the box on its own user-interface thread within a
// fraction of a second, then ends the same process with status 1.
#pragma once

#include <string>

#include "base/system_message.h"

// The monitor's fatal box: caption "Error", the error icon, no owner.
SystemMessage MonitorFatalMessage(const std::string& text);

// Does not return, except where the front end ends the process its own way and that returns
// (MonitorConfig::fatalEnd).
void EndProcessWithBox(const SystemMessage& message);

// The alert program: the program's own directory, then "tarnvex-mini-alert".
std::string DefaultAlertProgram();

// Arguments of the alert program after its name: icon word, caption, text.
inline constexpr const char* kAlertIconError = "error";
inline constexpr const char* kAlertIconExclamation = "exclamation";
