// Text and paths as the Windows calls take them, in wide characters: for the
// Windows files of the tool only (their definitions are in
// directory_windows.cpp).
#pragma once

#include <string>
#include <string_view>

namespace rowshare {

class Directory;

// `text` in the console's code page, as the arguments come, made wide.
std::wstring wide_text(std::string_view text);

// The whole path of the entry `name` of `directory`; the directory's own for
// ".".
std::wstring entry_path(const Directory& directory, std::string_view name);

} // namespace rowshare
