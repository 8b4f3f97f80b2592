// The open directory on Windows: a handle held without delete sharing (and
// with a right to its contents, without which sharing is not checked), so
// that nobody can rename or remove the directory while the tool works in it,
// and the directory's final path, from which every name is reached as a
// whole path ("\\?\" and the path: no length limit and no reinterpretation).
#include "directory.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "failure_reason.h"
#include "path_separators.h"
#include "whole_path.h"
#include "wide_text.h"
#include "windows_support.h"

namespace rowshare {

namespace {

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

void set_errno_from_last_error() {
    errno = errno_of_windows_error(::GetLastError());
}

// The path of the directory open as `directory`, from the root of its drive,
// or the path it was opened by where the system cannot say.
std::wstring final_path(HANDLE directory, const std::wstring& opened_by) {
    if (std::wstring path = final_path_of(directory); !path.empty())
        return path;
    const DWORD size = ::GetFullPathNameW(opened_by.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(opened_by.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return opened_by;
    full.resize(length);
    return whole_path(full);
}

} // namespace

std::wstring final_path_of(void* file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(static_cast<HANDLE>(file), path.data(),
                                        static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
    return {};
}

// The directory's final path, from which every name is reached.
struct Directory::PlatformState {
    std::wstring whole_path;
};

Directory::Directory() : platform_(std::make_unique<PlatformState>()) {}

Directory::~Directory() {
    close();
}

const std::wstring& whole_path_of(const Directory& directory) {
    return directory.platform_state()->whole_path;
}

std::wstring entry_path(const Directory& directory, std::string_view name) {
    if (name == ".")
        return whole_path_of(directory);
    std::wstring path = whole_path_of(directory);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    // The system's own path handling drops trailing dots and blanks; a whole
    // path would take them literally.
    return path + wide_text(without_trailing_dots(name));
}

bool Directory::open_holding(std::string_view path) {
    const std::string_view part = directory_part(path);
    return hold(part.empty() ? std::string_view(".") : part);
}

// A file opens as well, with backup semantics: only a directory is held.
bool Directory::open_directory(std::string_view path) {
    if (!hold(path))
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle_of(handle_), &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    close();
    errno = ENOTDIR;
    return false;
}

bool Directory::identify_entry(std::string_view name, FileIdentity& identity) const {
    const std::wstring path = entry_path(*this, name);
    const HANDLE entry = ::CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return false;
    identity = identity_of(entry);
    ::CloseHandle(entry);
    return true;
}

bool Directory::hold(std::string_view path) {
    close();
    const std::wstring directory = wide_text(path);
    const HANDLE opened =
        ::CreateFileW(directory.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(opened);
    platform_->whole_path = final_path(opened, directory);
    return true;
}

void Directory::close() {
    if (handle_ != -1)
        ::CloseHandle(handle_of(handle_));
    handle_ = -1;
    platform_->whole_path.clear();
}

int Directory::open_for_reading(std::string_view name, const std::function<void()>*) {
    const std::wstring path = entry_path(*this, name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return -1;
    }
    const HANDLE opened = ::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    opened_file_ = identity_of(opened);
    opened_regular_file_ = ::GetFileType(opened) == FILE_TYPE_DISK;
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<std::intptr_t>(opened), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(opened);
        errno = EMFILE;
    }
    return descriptor;
}

// Commits run one at a time on Windows: nothing needs to know.
bool Directory::names_are_exact() const {
    return false;
}

bool Directory::holds_current_directory() const {
    return false;
}

bool Directory::identify(FileIdentity&) const {
    return false;
}

FileIdentity identity_of(void* file) {
    // Files have no inode numbers here: a file is its volume and its index
    // there, whatever the letter case of the name it is reached by.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(static_cast<HANDLE>(file), &information))
        return {};
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow, 0};
}

} // namespace rowshare
