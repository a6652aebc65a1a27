// Tells, before Qt starts, why no window could be shown.
#pragma once

#include <optional>
#include <string>

// A one-line reason when the chosen Qt platform cannot reach a display (an X11 platform
// with DISPLAY unset or unreachable); nothing when the start may go ahead.
std::optional<std::string> DisplayProblem();
