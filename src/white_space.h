// The bytes the tool treats as white space, wherever it skips or tests for it:
// 0x09 to 0x0D and the blank. No byte from 0x80 on is white space.
#pragma once

namespace rowshare {

constexpr bool is_white_space(int byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

} // namespace rowshare
