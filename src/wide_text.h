// Text as Windows names and command lines hold it (UTF-16 code units) and as
// the tool holds it (bytes): UTF-8, where an unpaired surrogate, which a
// Windows name may hold, is encoded as if it were a character (the encoding
// called WTF-8). Every sequence of code units converts to bytes and back
// unchanged, so a name given on the command line is always the name on disk:
// nothing is replaced by a look-alike or a question mark.
#pragma once

#include <string>
#include <string_view>

namespace rowshare {

std::string utf8_of_utf16(std::u16string_view units);

// The code units of `bytes`; a byte that begins no valid sequence stands for
// the code unit of its own value (so ASCII and every conversion above come
// back as they were).
std::u16string utf16_of_utf8(std::string_view bytes);

// `text`, UTF-8 as the arguments come, made wide, as the Windows calls take
// it: one wide character for each code unit.
std::wstring wide_text(std::string_view text);

} // namespace rowshare
