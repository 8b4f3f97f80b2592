// The replacement on Windows. The new file is a temporary file in the same
// directory, created anew and shared with nobody while it is written (others
// may only delete it). An existing file is then replaced with ReplaceFileW,
// which keeps its attributes and security descriptor; a new name is taken with
// MoveFileExW, which refuses a name that appeared meanwhile.
#include "replacement_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <utility>
#include <windows.h>

#include "failure_reason.h"
#include "path_separators.h"

namespace rowshare {

namespace {

int last_error() {
    return errno_of_windows_error(::GetLastError());
}

// A path as the wide-character calls take it; the arguments come in the
// console's code page.
std::wstring wide(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                          length);
    return converted;
}

// `path` from the root of its drive; as it stands when that cannot be had.
std::wstring full_path(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

// The temporary file while it has a name, for the console's break handler,
// which runs in a thread of its own: the lock makes a name and its flag come
// and go as one step.
std::array<wchar_t, 32768> named_temporary;
bool temporary_is_named = false;
SRWLOCK temporary_lock = SRWLOCK_INIT;

class TemporaryLocked {
  public:
    TemporaryLocked() { ::AcquireSRWLockExclusive(&temporary_lock); }
    ~TemporaryLocked() { ::ReleaseSRWLockExclusive(&temporary_lock); }
    TemporaryLocked(const TemporaryLocked&) = delete;
    TemporaryLocked& operator=(const TemporaryLocked&) = delete;
};

void note_named_temporary(const std::wstring& path) {
    path.copy(named_temporary.data(), named_temporary.size() - 1);
    named_temporary[path.size()] = L'\0';
    temporary_is_named = true;
}

BOOL WINAPI remove_temporary_on_break(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        const TemporaryLocked locked;
        if (temporary_is_named)
            ::DeleteFileW(named_temporary.data()); // removed once its handle is closed
    }
    return FALSE; // the default handler then ends the process
}

} // namespace

ReplacementFile::ReplacementFile(std::string final_path) : final_path_(wide(final_path)) {
    directory_ = directory_part(final_path);
    const DWORD attributes = ::GetFileAttributesW(final_path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    existing_ = (attributes & FILE_ATTRIBUTE_DIRECTORY)       ? Entry::directory
                : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Entry::link
                                                              : Entry::file;
    read_only_ = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ReplacementFile::open() {
    if (existing_ == Entry::directory)
        return fail(EISDIR);
    if (existing_ == Entry::file && read_only_)
        return fail(EACCES);
    return take_temporary_name([this](const std::string& name) {
        std::wstring candidate = wide(name);
        if (candidate.size() >= named_temporary.size())
            return ENAMETOOLONG;
        const TemporaryLocked locked;
        // Shared with nobody: others may only delete it.
        const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return last_error();
        temporary_path_ = std::move(candidate); // takes no memory: nothing can fail here
        note_named_temporary(temporary_path_);
        file_.reset(
            ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY));
        if (!file_.is_open()) {
            ::CloseHandle(handle);
            return EMFILE; // the temporary file is removed with the rest
        }
        return 0;
    });
}

// What replaces an entry reaches the disk before it takes the name.
bool ReplacementFile::close_to_disk() {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_.get()));
    if (!::FlushFileBuffers(handle))
        return fail(last_error());
    return file_.close() || fail(EIO);
}

ReplacementFile::Commit ReplacementFile::commit() {
    if (!file_.is_open())
        return Commit::failed;
    if (existing_ == Entry::none && !name_taken_) {
        // Renaming the open file keeps it to this process until it has its name.
        if (!::MoveFileExW(temporary_path_.c_str(), final_path_.c_str(), 0)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
                name_taken_ = true;
                return Commit::name_taken;
            }
            return give_up(errno_of_windows_error(code));
        }
        {
            const TemporaryLocked locked;
            temporary_path_.clear();
            temporary_is_named = false;
        }
        if (!file_.close()) {
            ::DeleteFileW(final_path_.c_str());
            return give_up(EIO);
        }
        return Commit::done;
    }
    if (!close_to_disk()) {
        discard();
        return Commit::failed;
    }
    if (!move_over_entry())
        return give_up(error_);
    return Commit::done;
}

bool ReplacementFile::move_over_entry() {
    const TemporaryLocked locked;
    // Given whole paths: some implementations find no directory in a name alone.
    bool replaced =
        existing_ == Entry::file &&
        ::ReplaceFileW(full_path(final_path_).c_str(), full_path(temporary_path_).c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // A link, a file that appeared after the check, or one that went away.
    if (!replaced && (existing_ != Entry::file || ::GetLastError() == ERROR_FILE_NOT_FOUND))
        replaced = ::MoveFileExW(temporary_path_.c_str(), final_path_.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced)
        return fail(last_error());
    temporary_path_.clear();
    temporary_is_named = false;
    return true;
}

void ReplacementFile::discard() {
    file_.reset();
    if (temporary_path_.empty())
        return;
    const TemporaryLocked locked;
    ::DeleteFileW(temporary_path_.c_str());
    temporary_path_.clear();
    temporary_is_named = false;
}

void remove_temporary_file_on_interrupt() {
    ::SetConsoleCtrlHandler(&remove_temporary_on_break, TRUE);
}

void allow_unnamed_files(bool) {} // Windows makes no files without a name

} // namespace rowshare
