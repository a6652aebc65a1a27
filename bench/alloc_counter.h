// Counts heap allocations made by the benchmark process, so a benchmark can report how many
// one iteration makes.
#pragma once

#include <atomic>
#include <cstddef>

namespace bench {
extern std::atomic<std::size_t> g_allocations;
}
