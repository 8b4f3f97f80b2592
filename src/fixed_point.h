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

// Writes `value` in fixed point with `places` digits after the decimal point
// (no decimal point at 0 places), correctly rounded from the exact binary value
// with exact halves going to the even digit, right-aligned in `width` blanks and
// never cut, with `gap` more blanks in front. A negative value whose printed
// digits are all 0 loses its minus. `out` has room for max_fixed_field; returns
// the end of the field. Bytes after the field, within that room, may be
// overwritten too.
char* write_fixed_field(char* out, double value, int places, int width, int gap);
// The same by the exact path alone, which write_fixed_field leaves only for
// the usual value whose digits one multiplication proves: what the tests hold
// the quick path to.
char* write_fixed_field_exactly(char* out, double value, int places, int width, int gap);

// write_fixed_field(out, value, places, 0, 0): the number alone, with no
// blank, the usual one in a few steps.
char* write_fixed_number(char* out, double value, int places);

// Appends a decimal integer right-aligned in `width` blanks, never cut.
void append_integer(std::string& out, std::int64_t value, int width);
// The same at `out`, which has room for max(width, 20) bytes and 16 more
// (bytes past the field may be overwritten); returns the field's end.
char* write_integer_field(char* out, std::int64_t value, int width);

// Appends `text` right-aligned in `width` blanks, never cut.
void append_right(std::string& out, std::string_view text, int width);

} // namespace rowshare
