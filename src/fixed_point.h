// Number fields as the percentage file writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rowshare {

// The most characters write_fixed_field writes: any double in fixed point
// (309 integer digits, the sign, the point, 8 decimals) or `width`, and `gap`.
constexpr std::size_t max_fixed_field(int width, int gap) {
    return static_cast<std::size_t>((width > 330 ? width : 330) + gap);
}

// Writes `value` as append_fixed does, right-aligned in `width` blanks and with
// `gap` more blanks in front, at `out`, which has room for max_fixed_field;
// returns the end of the field. Bytes after the field, within that room, may be
// overwritten too.
char* write_fixed_field(char* out, double value, int places, int width, int gap);

// Appends `value` in fixed point with `places` digits after the decimal point
// (no decimal point at 0 places), correctly rounded from the exact binary value
// with exact halves going to the even digit, right-aligned in `width` blanks and
// never cut. A negative value whose printed digits are all 0 loses its minus.
void append_fixed(std::string& out, double value, int places, int width);

// The same digits, made by the standard library's correctly rounded fixed-point
// conversion (slower; the reference the fast way is checked against).
std::string library_fixed(double value, int places);

// Appends a decimal integer right-aligned in `width` blanks, never cut.
void append_integer(std::string& out, std::int64_t value, int width);

// Appends `text` right- or left-aligned in `width` blanks, never cut.
void append_right(std::string& out, std::string_view text, int width);
void append_left(std::string& out, std::string_view text, int width);

} // namespace rowshare
