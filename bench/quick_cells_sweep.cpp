// The sweep of every share the report's quick cells must write as the exact
// path does: every count 0 <= c <= t <= 2000, and every total from -2000 to
// 2000 with every count from -2000 to 12000, at every place from 0 to 8.
// Prints the first pairs that differ; exits 1 where any does.
//   build-bench/bench/rowshare_quick_cells_sweep
#include <cstdint>
#include <cstdio>

#include "quick_cells_check.h"

int main() {
    std::uint64_t checked = 0;
    std::uint64_t failed = 0;
    const auto check = [&](std::int64_t c, std::int64_t t) {
        for (int places = 0; places <= 8; ++places) {
            ++checked;
            if (const std::string fault = rowshare::quick_cell_fault(c, t, places);
                !fault.empty() && ++failed <= 10)
                std::printf("%s\n", fault.c_str());
        }
    };
    for (std::int64_t t = 0; t <= 2000; ++t)
        for (std::int64_t c = 0; c <= t; ++c)
            check(c, t);
    for (std::int64_t t = -2000; t <= 2000; ++t)
        for (std::int64_t c = -2000; c <= 12000; ++c)
            check(c, t);
    std::printf("%llu shares at their places, %llu differ from the exact path\n",
                static_cast<unsigned long long>(checked), static_cast<unsigned long long>(failed));
    return failed == 0 ? 0 : 1;
}
