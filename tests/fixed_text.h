// Fixed-point text for the tests and the benchmarks: the tool's number fields
// as strings, and the standard library's conversion they are checked against.
#pragma once

#include <charconv>
#include <string>

#include "fixed_point.h"

namespace test {

// `value` as the tool writes a number field: `places` decimals, right-aligned
// in `width` blanks, never cut, after `gap` more blanks (a report cell is the
// field of places + 4 after a gap of 2).
inline std::string fixed(double value, int places, int width = 0, int gap = 0) {
    std::string text(rowshare::max_fixed_field(width, gap), '#');
    const char* const end = rowshare::write_fixed_field(text.data(), value, places, width, gap);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// `value` as a CSV field: the number alone, `places` decimals.
inline std::string fixed_number(double value, int places) {
    std::string text(rowshare::max_fixed_field(0, 0), '#');
    const char* const end = rowshare::write_fixed_number(text.data(), value, places);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// `text` right-aligned in `width` blanks.
inline std::string right_aligned(const std::string& text, int width) {
    const auto size = static_cast<int>(text.size());
    return std::string(static_cast<std::size_t>(width > size ? width - size : 0), ' ') + text;
}

// The same digits from the standard library's correctly rounded conversion,
// without the minus sign of a value whose digits all round to zero.
inline std::string library_fixed(double value, int places) {
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    std::string printed(text, result.ptr);
    if (printed.starts_with('-') && printed.find_first_not_of("0.", 1) == std::string::npos)
        printed.erase(0, 1);
    return printed;
}

} // namespace test
