// Extended attributes and access ACLs on POSIX systems. The attributes'
// calls and the ACL's form in system.posix_acl_access are Linux's: on another
// system there are no attributes to keep (ENOTSUP). /proc, where it is
// missing, is done without.
#include "file_attributes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>
#include <utility>

#include "directory_flags_posix.h"

namespace rowshare {

namespace {

// What `read` (a call of the getxattr family, given a buffer and its size)
// gives; nullopt, with errno set, when it fails. The call is made once to learn
// the size, and again should the value grow meanwhile.
template <typename Read> std::optional<Bytes> read_sized(Read read) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size <= 0)
            return size == 0 ? std::optional<Bytes>(Bytes()) : std::nullopt;
        Bytes value(static_cast<std::size_t>(size) + 1);
        const ssize_t got = read(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// An access control list as the system stores it in its attribute: a 4-byte
// version, then entries of a 2-byte tag, 2-byte permissions and 4-byte id.
namespace acl {
constexpr std::uint32_t version = 2;
constexpr std::size_t header_size = 4;
constexpr std::size_t entry_size = 8;
constexpr std::uint16_t user_obj = 0x01, user = 0x02, group_obj = 0x04, group = 0x08, mask = 0x10,
                        other = 0x20;

std::uint16_t read16(const char* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
void write16(char* at, std::uint16_t value) {
    std::memcpy(at, &value, sizeof value);
}
} // namespace acl

} // namespace

bool is_unsupported(int error) {
#if ENOTSUP == EOPNOTSUPP
    return error == ENOTSUP; // one value on Linux
#else
    return error == ENOTSUP || error == EOPNOTSUPP;
#endif
}

bool proc_shows_descriptors() {
    static const bool shown = ::access("/proc/self/fd", X_OK) == 0;
    return shown;
}

std::string path_through_proc(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

EntryPath::EntryPath(int directory, const std::string& name) {
    if (directory == AT_FDCWD) {
        path_ = name;
        return;
    }
    if (proc_shows_descriptors()) {
        path_ = path_through_proc(directory) + "/" + name;
        return;
    }
    saved_.reset(::open(".", directory_flags));
    if (!saved_.is_open() || ::fchdir(directory) != 0) {
        error_ = errno;
        return;
    }
    moved_ = true;
    path_ = name;
}

EntryPath::~EntryPath() {
    if (moved_) {
        [[maybe_unused]] const int back = ::fchdir(saved_.get());
    }
}

#ifdef __linux__
std::optional<Bytes> attribute_of(const char* path, const char* name) {
    return read_sized(
        [path, name](char* into, std::size_t size) { return ::lgetxattr(path, name, into, size); });
}

std::optional<Bytes> attribute_names_of(const char* path) {
    return read_sized(
        [path](char* into, std::size_t size) { return ::llistxattr(path, into, size); });
}

int put_attribute(int descriptor, const char* name, const Bytes& value) {
    return ::fsetxattr(descriptor, name, value.data(), value.size(), 0);
}

int remove_attribute(int descriptor, const char* name) {
    return ::fremovexattr(descriptor, name);
}
#else
std::optional<Bytes> attribute_of(const char*, const char*) {
    errno = ENOTSUP;
    return std::nullopt;
}

std::optional<Bytes> attribute_names_of(const char*) {
    errno = ENOTSUP;
    return std::nullopt;
}

int put_attribute(int, const char*, const Bytes&) {
    errno = ENOTSUP;
    return -1;
}

int remove_attribute(int, const char*) {
    errno = ENOTSUP;
    return -1;
}
#endif

// The names come first: the ACL is an attribute among them, read only where
// it is named (most files have none, and then this is one call).
int read_attributes_to_keep(const char* path, KeptAttributes& into) {
    const auto names = attribute_names_of(path);
    if (!names) {
        if (!is_unsupported(errno))
            return errno;
        // No attributes here: an ACL only where the file system keeps ACLs
        // apart from them.
        into.acl = attribute_of(path, access_acl_name);
        if (!into.acl && errno != ENODATA && !is_unsupported(errno))
            return errno;
        into.acls_kept_here = into.acl || !is_unsupported(errno);
        return 0;
    }
    into.acls_kept_here = true;
    for (const char* at = names->data(); at < names->data() + names->size();
         at += std::strlen(at) + 1) {
        const std::string_view name(at);
        if (name == access_acl_name) {
            into.acl = attribute_of(path, access_acl_name);
            if (!into.acl && errno != ENODATA) {
                if (!is_unsupported(errno))
                    return errno;
                into.acls_kept_here = false;
            }
        } else if (name.starts_with(user_attribute_prefix)) {
            if (auto value = attribute_of(path, at))
                into.user_attributes.emplace_back(at, std::move(*value));
        }
    }
    return 0;
}

std::optional<NewFilePermissions> permissions_from_default_acl(Bytes inherited) {
    if (inherited.size() < acl::header_size ||
        (inherited.size() - acl::header_size) % acl::entry_size != 0)
        return std::nullopt;
    std::uint32_t version;
    std::memcpy(&version, inherited.data(), sizeof version);
    if (version != acl::version)
        return std::nullopt;
    mode_t mode = 0666;
    bool beyond_mode = false;
    char* group_class = nullptr;
    char* owning_group = nullptr;
    for (std::size_t at = acl::header_size; at < inherited.size(); at += acl::entry_size) {
        char* const entry = inherited.data() + at;
        const std::uint16_t tag = acl::read16(entry);
        const auto permissions = static_cast<mode_t>(acl::read16(entry + 2));
        if (tag == acl::user_obj) {
            acl::write16(entry + 2, static_cast<std::uint16_t>(permissions & (mode >> 6) & 7));
            mode &= static_cast<mode_t>((acl::read16(entry + 2) << 6) | ~S_IRWXU);
        } else if (tag == acl::other) {
            acl::write16(entry + 2, static_cast<std::uint16_t>(permissions & mode & 7));
            mode &= static_cast<mode_t>(acl::read16(entry + 2) | ~S_IRWXO);
        } else if (tag == acl::group_obj) {
            owning_group = entry;
        } else if (tag == acl::mask) {
            group_class = entry;
            beyond_mode = true;
        } else if (tag == acl::user || tag == acl::group) {
            beyond_mode = true;
        }
    }
    if (group_class == nullptr)
        group_class = owning_group;
    if (group_class == nullptr)
        return std::nullopt;
    const auto group_permissions = static_cast<mode_t>(acl::read16(group_class + 2));
    acl::write16(group_class + 2, static_cast<std::uint16_t>(group_permissions & (mode >> 3) & 7));
    mode &= static_cast<mode_t>((acl::read16(group_class + 2) << 3) | ~S_IRWXG);
    if (!beyond_mode)
        inherited.clear();
    return NewFilePermissions{mode, std::move(inherited)};
}

} // namespace rowshare
