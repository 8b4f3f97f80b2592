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

// One argument of the command line, and whether it holds a wildcard, quoted
// or not: no Windows name holds * or ?, so only a pattern can.
struct Word {
    std::wstring text;
    bool wildcard = false;
};

// The prefix of a whole path ("\\?\") or a device path ("\\.\"), whose
// ? is no wildcard: as long as the prefix, or 0.
std::size_t path_prefix_length(std::wstring_view text) {
    return text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\") ? 4 : 0;
}

bool holds_wildcard(std::wstring_view text) {
    return text.find_first_of(L"*?", path_prefix_length(text)) != std::wstring_view::npos;
}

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
            word.text += *line++;
        }
        word.wildcard = holds_wildcard(word.text);
        words.push_back(std::move(word));
    }
}

std::string narrow(const std::wstring& text) {
    return utf8_of_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// Whether the characters `a` and `b` are the same but for letter case, as
// the file system compares names.
bool same_letter(wchar_t a, wchar_t b) {
    return a == b || ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// Whether `pattern` matches the whole of `name`: * any run of characters, ?
// any one, every other character itself in either letter case; a trailing
// ".*" matches the end of a name too, so that *.* matches every name.
bool matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos; // the last * met, and where its run ends
    std::size_t star_end = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            star_end = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || same_letter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1; // the * takes one character more
            n = ++star_end;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size() || pattern.substr(p) == L".*";
}

// An entry a wildcard leaves out: hidden or system entries, as dir and
// PowerShell leave them out (under Wine, a Unix dot file is hidden), and the
// entries of the directory itself and its parent.
bool left_out(const WIN32_FIND_DATAW& found) {
    const std::wstring_view name = found.cFileName;
    return name == L"." || name == L".." ||
           (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

// The names a wildcard pattern matches in its directory by their long names
// (the system's search matches short names too: *.mtx finds survey.mtx~ as
// SURVEY~1.MTX), each with the pattern's directory part as written, in the
// order of their code units; the pattern itself where it matches nothing.
void expand(const Word& word, std::vector<std::string>& into) {
    const std::size_t separator = word.text.find_last_of(L"\\/:");
    const std::wstring directory =
        separator == std::wstring::npos ? std::wstring() : word.text.substr(0, separator + 1);
    const std::wstring_view pattern = std::wstring_view(word.text).substr(directory.size());
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(word.text.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!left_out(found) && matches(pattern, found.cFileName))
                names.emplace_back(found.cFileName);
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

// The arguments in UTF-8, and main's vector of them.
struct CommandLine::Kept {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

CommandLine::CommandLine(int argc, const char* const* argv) : kept_(std::make_unique<Kept>()) {
    std::vector<std::string>& texts = kept_->texts;
    texts.push_back(argc > 0 ? argv[0] : "rowshare");
    std::vector<Word> words = split_command_line(::GetCommandLineW());
    // /? alone asks for the help, as of every Windows command.
    if (words.size() == 1 && words[0].text == L"/?")
        words[0] = {L"--help", false};
    for (const Word& word : words) {
        if (word.wildcard)
            expand(word, texts);
        else
            texts.push_back(narrow(word.text));
    }
    for (const std::string& text : texts)
        kept_->pointers.push_back(text.c_str());
    kept_->pointers.push_back(nullptr);
    count_ = static_cast<int>(texts.size());
    vector_ = kept_->pointers.data();
}

CommandLine::~CommandLine() = default;

} // namespace rowshare
