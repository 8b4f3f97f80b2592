#include "process_start.h"

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

#include "temporary_cleanup.h"
#include "wide_text.h"
#include "windows_support.h"

// The start-up code's own expansion of the arguments is off: it hands them
// over in the ANSI code page, where a name may become another (a look-alike
// slash becomes a slash). The command line is read in wide characters below.
extern "C" {
int _dowildcard = 0;
}

namespace rowshare {

namespace {

// One argument of the command line, and whether a wildcard stood in it
// outside quotes (only such an argument is expanded).
struct Word {
    std::wstring text;
    bool wildcard = false;
};

// The arguments after the program's name, split as the C runtime splits
// them: blanks and tabs separate; quotes group and are dropped, and "" within
// quotes is a quote; 2n backslashes before a quote are n backslashes, 2n+1
// are n and a literal quote; other backslashes are themselves.
std::vector<Word> split_command_line(const wchar_t* line) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    // The program's name: up to a blank, or quoted, without escapes.
    if (*line == L'"') {
        for (++line; *line != L'\0' && *line != L'"'; ++line) {
        }
        if (*line == L'"')
            ++line;
    }
    while (*line != L'\0' && !blank(*line))
        ++line;
    std::vector<Word> words;
    for (;;) {
        while (blank(*line))
            ++line;
        if (*line == L'\0')
            return words;
        Word word;
        bool quoted = false;
        while (*line != L'\0' && (quoted || !blank(*line))) {
            if (*line == L'\\') {
                std::size_t backslashes = 0;
                while (*line == L'\\')
                    ++backslashes, ++line;
                if (*line != L'"') {
                    word.text.append(backslashes, L'\\');
                    continue;
                }
                word.text.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word.text += L'"';
                    ++line;
                    continue;
                }
            }
            if (*line == L'"') {
                if (quoted && line[1] == L'"') {
                    word.text += L'"';
                    line += 2;
                    continue;
                }
                quoted = !quoted;
                ++line;
                continue;
            }
            if (!quoted && (*line == L'*' || *line == L'?'))
                word.wildcard = true;
            word.text += *line++;
        }
        words.push_back(std::move(word));
    }
}

std::string narrow(const std::wstring& text) {
    return utf8_of_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The names a wildcard pattern matches in its directory, each with the
// pattern's directory part as written, in the order of their code units; the
// pattern itself where it matches nothing.
void expand(const Word& word, std::vector<std::string>& into) {
    const std::size_t separator = word.text.find_last_of(L"\\/:");
    const std::wstring directory =
        separator == std::wstring::npos ? std::wstring() : word.text.substr(0, separator + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(word.text.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    if (names.empty()) {
        into.push_back(narrow(word.text));
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names)
        into.push_back(narrow(directory + name));
}

} // namespace

void prepare_process() {
    remove_temporary_file_on_fatal_signals();
}

CommandLine::CommandLine(int argc, const char* const* argv) {
    texts_.push_back(argc > 0 ? argv[0] : "rowshare");
    for (const Word& word : split_command_line(::GetCommandLineW())) {
        if (word.wildcard)
            expand(word, texts_);
        else
            texts_.push_back(narrow(word.text));
    }
    for (const std::string& text : texts_)
        pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
    count_ = static_cast<int>(texts_.size());
    vector_ = pointers_.data();
}

} // namespace rowshare
