// The open directory on POSIX systems: a descriptor that names the directory
// without reading it (O_PATH), through which every name is looked up.
#include "directory.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "descriptor.h"
#include "directory_flags_posix.h"
#include "failure_reason.h"
#include "path_separators.h"

namespace rowshare {

namespace {

int descriptor_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

bool is_device(const struct stat& status) {
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

// A directory part of nothing, or of "./" alone (and "././", or more
// slashes), names the current directory.
bool names_current_directory(std::string_view part) {
    if (part.starts_with('/'))
        return false; // the root
    bool after_dot = false;
    for (const char c : part) {
        if (c == '.' && !after_dot)
            after_dot = true;
        else if (c == '/')
            after_dot = false;
        else
            return false;
    }
    return true;
}

} // namespace

// Nothing but the descriptor: the calls take it.
struct Directory::PlatformState {};

Directory::Directory() = default;

Directory::~Directory() {
    close();
}

inline bool Directory::hold(std::string_view path) {
    close();
    const std::string directory(path);
    const int descriptor = ::open(directory.c_str(), directory_flags);
    if (descriptor < 0)
        return false;
    handle_ = descriptor;
    return true;
}

// The current directory is the process's own, which no rename of any path
// can change: it is held as it stands (AT_FDCWD), without a descriptor.
bool Directory::open_holding(std::string_view path) {
    const std::string_view part = directory_part(path);
    if (!names_current_directory(part))
        return hold(part);
    close();
    handle_ = AT_FDCWD;
    return true;
}

// O_DIRECTORY refuses any other entry.
bool Directory::open_directory(std::string_view path) {
    return hold(path);
}

bool Directory::identify_entry(std::string_view name, FileIdentity& identity) const {
    const std::string entry(name);
    struct stat status {};
    if (::fstatat(descriptor_of(handle_), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    identity = {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino),
                static_cast<std::uint64_t>(status.st_uid)};
    return true;
}

void Directory::close() {
    if (handle_ != -1 && handle_ != AT_FDCWD)
        ::close(descriptor_of(handle_));
    handle_ = -1;
}

int Directory::open_for_reading(std::string_view name,
                                const std::function<void()>* before_waiting) {
    const std::string entry(name);
    // A device is refused before it is opened: opening one may act on it (a
    // terminal, a tape), and reading one may never end (/dev/zero).
    struct stat status {};
    if (::fstatat(descriptor_of(handle_), entry.c_str(), &status, 0) == 0 && is_device(status)) {
        errno = a_device;
        return -1;
    }
    if (before_waiting != nullptr && S_ISFIFO(status.st_mode))
        (*before_waiting)();
    const int descriptor =
        ::openat(descriptor_of(handle_), entry.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // The entry examined may have been swapped for another since: the file
    // opened is what counts.
    if (::fstat(descriptor, &status) == 0) {
        if (S_ISDIR(status.st_mode) || is_device(status)) {
            ::close(descriptor);
            errno = S_ISDIR(status.st_mode) ? EISDIR : a_device;
            return -1;
        }
        opened_file_ = {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_uid)};
        opened_regular_file_ = S_ISREG(status.st_mode);
        opened_size_ =
            opened_regular_file_ ? static_cast<std::uint64_t>(status.st_size) : unknown_size;
    }
    return descriptor;
}

bool Directory::holds_current_directory() const {
    return handle_ == AT_FDCWD;
}

bool Directory::identify(FileIdentity& identity) const {
    struct stat status {};
    if (::fstatat(descriptor_of(handle_), ".", &status, 0) != 0)
        return false;
    identity = {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino),
                static_cast<std::uint64_t>(status.st_uid)};
    return true;
}

// ext4 (and ext2 and ext3, which it serves) and tmpfs fold case in a
// directory marked so (chattr +F); btrfs never does. Any other file system
// may (vfat, NTFS, CIFS, an xfs made with ascii-ci), or may alias names.
bool Directory::names_are_exact() const {
    const Descriptor readable(
        ::openat(descriptor_of(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statfs system {};
    if (!readable.is_open() || ::fstatfs(readable.get(), &system) != 0)
        return false;
    const auto type = static_cast<unsigned long>(system.f_type);
    if (type == BTRFS_SUPER_MAGIC)
        return true;
    if (type != EXT4_SUPER_MAGIC && type != TMPFS_MAGIC)
        return false;
    int flags = 0;
    if (::ioctl(readable.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return type == TMPFS_MAGIC && errno == ENOTTY; // a tmpfs that keeps no flags folds none
    return (static_cast<unsigned>(flags) & FS_CASEFOLD_FL) == 0;
}

} // namespace rowshare
