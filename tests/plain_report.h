// A percentage report made the plain way, with the C library's formatting, to
// check the tool's against: the layout's rules, for matrix files without
// negative counts (where the library's "-0.0" would differ) or row totals of 0.
#pragma once

#include <string>

namespace test {

// The report of `matrix` at `places` up to its TOTAL line, with "\n" line ends;
// the trailing text and the closing line ends are the caller's.
std::string plain_report(const std::string& matrix, int places);

} // namespace test
