// The attributes of a file beyond its data that a replacement keeps or
// gives. On POSIX systems: the extended attributes and the access ACL of an
// entry, read through a path that reaches it through the held directory, and
// the permissions a new file gets from a directory's default ACL. On Windows:
// whether a file is the running user's own (its security descriptor's
// owner). For the replacement's halves only.
#pragma once

#include <string>

#ifdef _WIN32

namespace rowshare {

// Whether the file at the whole path `path` is owned by the user the process
// runs as; not when that cannot be told.
bool owned_by_process_user(const std::wstring& path);

} // namespace rowshare

#else

#include <optional>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "descriptor.h"

namespace rowshare {

constexpr const char* access_acl_name = "system.posix_acl_access";
constexpr const char* default_acl_name = "system.posix_acl_default";
constexpr std::string_view user_attribute_prefix = "user.";
using Bytes = std::vector<char>;

// Whether `error` says that the file system keeps no attributes (or no ACLs).
bool is_unsupported(int error);

// Whether an open file can be reached, and so named, through /proc.
bool proc_shows_descriptors();
// The name through which the file open as `descriptor` is given a name.
std::string path_through_proc(int descriptor);

// The entry `name` of the directory open as `directory`, as a path for the
// calls that take nothing else: the name itself in the current directory
// (AT_FDCWD), through /proc where it shows descriptors,
// otherwise relative to the directory, made the current one for the life of
// this object.
class EntryPath {
  public:
    EntryPath(int directory, const std::string& name);
    ~EntryPath();
    EntryPath(const EntryPath&) = delete;
    EntryPath& operator=(const EntryPath&) = delete;

    // 0, or the errno value of what made the path unusable.
    int error() const { return error_; }
    const char* c_str() const { return path_.c_str(); }

  private:
    std::string path_;
    Descriptor saved_;
    bool moved_ = false;
    int error_ = 0;
};

// What a replacement keeps of an old file beyond its owner and mode: its
// access ACL (none where it has none), whether its file system keeps ACLs at
// all (a new file there may have one), and its user attributes.
struct KeptAttributes {
    std::optional<Bytes> acl;
    bool acls_kept_here = true;
    std::vector<std::pair<std::string, Bytes>> user_attributes;
};

// Reads them of the entry at `path`, which is not followed: 0, or the errno
// value of the read that failed (a user attribute that cannot be read is left
// out).
int read_attributes_to_keep(const char* path, KeptAttributes& into);

// Puts the attribute `name` with `value` on the open file `descriptor`, or
// removes it: 0, or -1 with errno set (ENOTSUP where the system keeps no such
// attributes).
int put_attribute(int descriptor, const char* name, const Bytes& value);
int remove_attribute(int descriptor, const char* name);

// The value of the attribute `name` of the entry at `path`, which is not
// followed; nullopt, with errno set, when it has none or it cannot be read.
std::optional<Bytes> attribute_of(const char* path, const char* name);

// The names of the attributes of the entry at `path`, each ending in a NUL.
std::optional<Bytes> attribute_names_of(const char* path);

// What a file created with mode 0666 in a directory with the default ACL
// `inherited` gets, as the kernel makes it: the ACL with its owner, group-
// class (the mask, or the owning group where there is no mask) and other
// entries cut to the mode, and the mode cut to them. `acl` is empty when the
// result needs no ACL beyond the mode.
struct NewFilePermissions {
    mode_t mode;
    Bytes acl;
};

std::optional<NewFilePermissions> permissions_from_default_acl(Bytes inherited);

} // namespace rowshare

#endif
