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

#include "descriptor.h"
#include "failure_reason.h"
#include "path_separators.h"

namespace rowshare {

namespace {

// The errno value whose words fit a Windows error, so that both builds write
// the same message for the same failure.
int errno_of(DWORD code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_ENOUGH_QUOTA:
#ifdef ERROR_DISK_QUOTA_EXCEEDED
    case ERROR_DISK_QUOTA_EXCEEDED:
#endif
        return disk_quota_exceeded;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return EIO;
    }
}

int last_error() {
    return errno_of(::GetLastError());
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

std::string temporary_name(std::string_view directory) {
    static std::uint64_t state = [] {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return static_cast<std::uint64_t>(now.QuadPart) ^
               (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40);
    }();
    std::uint64_t bits = state += 0x9e3779b97f4a7c15u;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    static constexpr char hex[] = "0123456789abcdef";
    std::string name(directory);
    name += ".rowshare-";
    for (int i = 0; i < 12; ++i, bits >>= 4)
        name += hex[bits & 15];
    name += ".tmp";
    return name;
}

} // namespace

class ReplacementFile::Platform {
  public:
    explicit Platform(std::string final_path);
    ~Platform() { discard(); }

    bool replaces_entry() const { return existing_ != Entry::none; }
    bool open();
    int descriptor() const { return file_.get(); }
    Commit commit();
    int error() const { return error_; }

  private:
    enum class Entry { none, file, link, directory };

    bool fail(int error) {
        error_ = error;
        return false;
    }
    Commit give_up(int error) {
        error_ = error;
        discard();
        return Commit::failed;
    }
    bool close_to_disk();
    void discard();

    std::wstring final_path_;
    std::string directory_;
    Entry existing_ = Entry::none;
    bool read_only_ = false;
    Descriptor file_;
    std::wstring temporary_path_; // while the temporary file exists
    bool name_taken_ = false;
    int error_ = 0;
};

ReplacementFile::Platform::Platform(std::string final_path)
    : final_path_(wide(final_path)), directory_(directory_part(final_path)) {
    const DWORD attributes = ::GetFileAttributesW(final_path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    existing_ = (attributes & FILE_ATTRIBUTE_DIRECTORY)       ? Entry::directory
                : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Entry::link
                                                              : Entry::file;
    read_only_ = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ReplacementFile::Platform::open() {
    if (existing_ == Entry::directory)
        return fail(EISDIR);
    if (existing_ == Entry::file && read_only_)
        return fail(EACCES);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring candidate = wide(temporary_name(directory_));
        if (candidate.size() >= named_temporary.size())
            return fail(ENAMETOOLONG);
        const TemporaryLocked locked;
        const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return fail(last_error());
        }
        temporary_path_ = candidate;
        note_named_temporary(temporary_path_);
        file_.reset(
            ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY));
        if (!file_.is_open()) {
            ::CloseHandle(handle);
            return fail(EMFILE);
        }
        return true;
    }
    return fail(EEXIST);
}

// What replaces an entry reaches the disk before it takes the name.
bool ReplacementFile::Platform::close_to_disk() {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_.get()));
    if (!::FlushFileBuffers(handle))
        return fail(last_error());
    return file_.close() || fail(EIO);
}

ReplacementFile::Commit ReplacementFile::Platform::commit() {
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
            return give_up(errno_of(code));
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
    const TemporaryLocked locked;
    bool replaced = existing_ == Entry::file &&
                    ::ReplaceFileW(final_path_.c_str(), temporary_path_.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // A link, a file that appeared after the check, or one that went away.
    if (!replaced && (existing_ != Entry::file || ::GetLastError() == ERROR_FILE_NOT_FOUND))
        replaced = ::MoveFileExW(temporary_path_.c_str(), final_path_.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced)
        return give_up(last_error());
    temporary_path_.clear();
    temporary_is_named = false;
    return Commit::done;
}

void ReplacementFile::Platform::discard() {
    file_.reset();
    if (temporary_path_.empty())
        return;
    const TemporaryLocked locked;
    ::DeleteFileW(temporary_path_.c_str());
    temporary_path_.clear();
    temporary_is_named = false;
}

ReplacementFile::ReplacementFile(std::string final_path)
    : platform_(std::make_unique<Platform>(std::move(final_path))) {}
ReplacementFile::~ReplacementFile() = default;
bool ReplacementFile::replaces_entry() const {
    return platform_->replaces_entry();
}
bool ReplacementFile::open() {
    return platform_->open();
}
int ReplacementFile::descriptor() const {
    return platform_->descriptor();
}
ReplacementFile::Commit ReplacementFile::commit() {
    return platform_->commit();
}
int ReplacementFile::error() const {
    return platform_->error();
}

void remove_temporary_file_on_interrupt() {
    ::SetConsoleCtrlHandler(&remove_temporary_on_break, TRUE);
}

void allow_unnamed_files(bool) {} // Windows makes no files without a name

} // namespace rowshare
