// A matrix file read and checked as `--check --explain` does, in memory: what
// its explanation says (the detail lines, then the hints). Shared by the
// tests and the fuzz targets.
#pragma once

#include <cstddef>
#include <string>

#include "dos_text_input.h"

namespace test {

struct Explained {
    bool passed = false; // read whole, and its totals agree
    std::string lines;   // each after a line end
};

// The matrix file m.mtx holding `bytes`, read `block_size` bytes at a time.
Explained explain_file(const std::string& bytes,
                       std::size_t block_size = rowshare::DosTextInput::default_block_size);

// Its lines alone.
inline std::string
explained_lines(const std::string& bytes,
                std::size_t block_size = rowshare::DosTextInput::default_block_size) {
    return explain_file(bytes, block_size).lines;
}

} // namespace test
