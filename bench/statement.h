// Every benchmark says, at the top of its output (console and JSON alike), what it compares and
// what its floor is, so that a number is never read without the yardstick it was taken with.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

inline void StateComparison(const char* compares, const char* floor) {
    benchmark::AddCustomContext("compares", compares);
    benchmark::AddCustomContext("floor", floor);
}

}  // namespace bench
