#pragma once

#include <cstdio>

namespace velmora::benchmarks {

// One measured figure for scripts/bench.sh, on a line of its own beside the prose: "figure <name> <value>".
// The name says what and in which unit (`delivery.median_ms`); the script keys its table of goals on it.
inline void printFigure(const char *name, double value)
{
    std::printf("figure %s %.3f\n", name, value);
    std::fflush(stdout);
}

} // namespace velmora::benchmarks
