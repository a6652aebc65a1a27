// Milliseconds since the system started, in 32 bits that wrap after about 49.7 days.
#pragma once

#include <cstdint>

uint32_t TickCount();
