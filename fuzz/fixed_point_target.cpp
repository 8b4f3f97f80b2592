// Any double at any number of places from 0 to 8, written as the report writes
// its number fields, against the standard library's correctly rounded
// conversion: the first 8 bytes are the double, the next the places and the
// width of the field.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fixed_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 10)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value))
        return 0;
    const int places = data[8] % 9;
    const int width = data[9] % 48;
    const std::string library = test::library_fixed(value, places);
    if (test::fixed(value, places, width) != test::right_aligned(library, width))
        fuzz::fail("a number field differs from the library's conversion", library);
    if (test::fixed(value, places, places + 4, 2) !=
        "  " + test::right_aligned(library, places + 4))
        fuzz::fail("a report cell differs from the library's conversion", library);
    if (test::fixed_number(value, places) != library)
        fuzz::fail("a CSV field differs from the library's conversion", library);
    return 0;
}
