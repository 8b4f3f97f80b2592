// The hints' properties (tests/hint_properties.h) on seeds the fuzzer makes:
// the input's bytes choose the property, the size of the blocks read and the
// seed of the random matrix and its fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hint_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // FNV-1a over the bytes after the first.
    std::uint64_t seed = 14695981039346656037u;
    for (std::size_t i = 1; i < size; ++i)
        seed = (seed ^ data[i]) * 1099511628211u;
    const std::size_t block = data[0] / 2 % 4 == 0 ? 1 + data[0] % 61 : fuzz::input_block_size;
    const std::string fault = data[0] % 5 == 0   ? check::fault_in_mistyped_number_hint(seed, block)
                              : data[0] % 5 == 1 ? check::fault_in_row_per_line_hint(seed, block)
                              : data[0] % 5 == 2 ? check::fault_in_split_row_hint(seed, block)
                              : data[0] % 5 == 3 ? check::fault_in_column_name_hint(seed, block)
                                                 : check::fault_in_row_name_hint(seed, block);
    if (!fault.empty())
        fuzz::fail(fault);
    return 0;
}
