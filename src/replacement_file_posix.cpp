// The replacement on POSIX systems. Every name is looked up in the open
// directory, never along a path again. The new file is written through its
// descriptor, every attribute is put on it through the descriptor, and only
// then is it named (or renamed over the old entry). The old entry is examined
// with calls that neither follow nor open it; the attribute calls, which take
// paths only, reach it through the directory's descriptor in /proc (or, where
// /proc is missing, with the directory made the current one meanwhile). What
// only Linux has is used where the system has it (O_TMPFILE, renameat2, the
// attributes): elsewhere the new file has a temporary name from the start.
#include "replacement_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "descriptor.h"
#include "directory.h"
#include "failure_reason.h"
#include "replacement_file_state.h"
#include "temporary_cleanup.h"

namespace rowshare {

namespace {

// How often an entry that changes while it is examined is examined in all.
constexpr int examinations = 8;

// The umask, and the user the process runs as, which stay the same for the
// run: asked once.
mode_t process_umask() {
    static const mode_t mask = [] {
        const mode_t asked = ::umask(0);
        ::umask(asked);
        return asked;
    }();
    return mask;
}

uid_t effective_user() {
    static const uid_t user = ::geteuid();
    return user;
}

// Renames `from` to `to` in `directory` where no entry has that name: -1,
// with errno set, where one has, or where the system cannot refuse to
// replace (ENOSYS where it has no such call; Linux has renameat2).
int rename_without_replacing(int directory, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(directory, from, directory, to, RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

// An entry that changes while it is examined (another run replacing it) is
// examined again: what the new file keeps is what one entry had.
int ReplacementFile::State::examine(Entry& into) const {
    int last = 0;
    for (int attempt = 0; attempt < examinations; ++attempt) {
        Entry seen;
        bool changed = false;
        last = look_at(seen, changed);
        into = std::move(seen);
        if (!changed)
            break;
    }
    return last;
}

// One look at the entry: 0 when it may be replaced, else why not. `changed` is
// set, with a nonzero result, when it changed or vanished meanwhile.
int ReplacementFile::State::look_at(Entry& into, bool& changed) const {
    if (::fstatat(dir(), name.c_str(), &into.status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    const mode_t type = into.status.st_mode;
    into.kind = S_ISREG(type)   ? Kind::regular
                : S_ISLNK(type) ? Kind::link
                : S_ISDIR(type) ? Kind::directory
                                : Kind::other;
    if (into.kind == Kind::directory)
        return EISDIR;
    if (into.kind == Kind::other)
        return not_a_regular_file;
    if (into.kind == Kind::link)
        return 0;
    // Write permission is all it takes to replace a file; nothing needs to read it.
    int why = 0;
    if (::faccessat(dir(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        why = errno;
    } else {
        into.kept = keeps_attributes_of(into.status);
        if (into.kept)
            why = read_kept_attributes(into);
    }
    if (!is_still(into.status)) {
        changed = true;
        return why != 0 ? why : EAGAIN;
    }
    return why;
}

bool ReplacementFile::State::is_still(const struct stat& seen) const {
    struct stat now {};
    return ::fstatat(dir(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           now.st_ctim.tv_sec == seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

// The running user's own file, or for root a file whose owner also owns the
// matrix file (an administrator converting a user's files). Whoever else may
// write in the directory decides nothing of the new file.
bool ReplacementFile::State::keeps_attributes_of(const struct stat& old) const {
    const uid_t user = effective_user();
    return old.st_uid == user ||
           (user == 0 && matrix_file.owner == static_cast<std::uint64_t>(old.st_uid));
}

int ReplacementFile::State::read_kept_attributes(Entry& into) const {
    const EntryPath path(dir(), name);
    return path.error() != 0 ? path.error() : read_attributes_to_keep(path.c_str(), into);
}

bool ReplacementFile::State::create_unnamed() {
#ifdef O_TMPFILE
    if (!proc_shows_descriptors())
        return false; // it could not be named
    // Made as any new file, so that the umask or a default ACL applies.
    file.reset(::openat(dir(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file.is_open())
        return fail(errno);
    unnamed = true;
    return true;
#else
    return false;
#endif
}

bool ReplacementFile::State::create_named() {
    const int why = try_temporary_names([this](std::string candidate) {
        const TemporaryNameChange held;
        // Only its writer may open it, whatever a default ACL says.
        file.reset(::openat(dir(), candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.is_open())
            return errno;
        temporary = std::move(candidate); // takes no memory: nothing can fail here
        record_named_temporary(directory, temporary);
        return 0;
    });
    return why == 0 || fail(why);
}

bool ReplacementFile::State::put_attributes(const Entry& of) {
    if (of.kept)
        return put_kept_attributes(of);
    // A file made without a name was made as any new file is.
    return unnamed || put_new_file_permissions();
}

// Owner and group first, then the attributes and the ACL, and the mode last,
// so that a mode without write permission for the owner blocks none of them.
// What the new file has already is not put again.
bool ReplacementFile::State::put_kept_attributes(const Entry& of) {
    const int descriptor = file.get();
    const struct stat& old = of.status;
    struct stat now {};
    if (::fstat(descriptor, &now) != 0)
        return fail(errno);
    bool group_kept = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    if (!group_kept && effective_user() == 0)
        group_kept = ::fchown(descriptor, old.st_uid, old.st_gid) == 0;
    // A user keeps the group where it is still one of the user's groups.
    if (!group_kept && now.st_gid != old.st_gid)
        group_kept = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
    for (const auto& [attribute, value] : of.user_attributes)
        if (put_attribute(descriptor, attribute.c_str(), value) != 0 && !is_unsupported(errno))
            return fail(errno);
    // Without its ACL the file could be open to more users than before: not
    // replaced then. A file that had none loses one the directory gave it,
    // where its file system keeps ACLs at all.
    if (of.acl) {
        if (put_attribute(descriptor, access_acl_name, *of.acl) != 0)
            return fail(errno);
    } else if (of.acls_kept_here && remove_attribute(descriptor, access_acl_name) != 0 &&
               errno != ENODATA && !is_unsupported(errno)) {
        return fail(errno);
    }
    // A report is never a program. Where the group is another, it gets
    // nothing of the old group's rights (the ACL's mask follows the mode).
    mode_t mode = old.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID};
    if (!group_kept)
        mode &= ~mode_t{S_IRWXG};
    // An ACL put above gave the mode's group bits from its mask: put it again.
    if ((now.st_mode & 07777) == mode && !of.acl)
        return true;
    return ::fchmod(descriptor, mode) == 0 || fail(errno);
}

// What creating the file with mode 0666 in the directory would have given it:
// the directory's default ACL, or else 0666 less the umask. Put on it only
// now, so that while it was written its writer alone could open it.
bool ReplacementFile::State::put_new_file_permissions() {
    const int descriptor = file.get();
    std::optional<Bytes> inherited;
    const EntryPath here(dir(), ".");
    if (here.error() == 0)
        inherited = attribute_of(here.c_str(), default_acl_name);
    if (inherited && !inherited->empty()) {
        if (const auto made = permissions_from_default_acl(std::move(*inherited))) {
            if (made->acl.empty())
                return ::fchmod(descriptor, made->mode) == 0 || fail(errno);
            // The system takes the mode from the ACL.
            return put_attribute(descriptor, access_acl_name, made->acl) == 0 || fail(errno);
        }
    }
    return ::fchmod(descriptor, 0666 & ~process_umask()) == 0 || fail(errno);
}

// A name that was free at the check: an entry that took it since is not
// replaced before it is warned of and examined.
ReplacementFile::Commit ReplacementFile::State::name_new_file() {
    if (unnamed) {
        const std::string self = path_through_proc(file.get());
        if (::linkat(AT_FDCWD, self.c_str(), dir(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                return give_up(errno);
            name_taken = true;
            return Commit::name_taken;
        }
    } else {
        const TemporaryNameChange held;
        if (rename_without_replacing(dir(), temporary.c_str(), name.c_str()) != 0) {
            const int why = errno;
            // Some file systems cannot rename without replacing: there the
            // name is looked up first.
            const bool cannot_refuse = why == EINVAL || why == ENOSYS;
            struct stat existing {};
            if (why == EEXIST || (cannot_refuse && ::fstatat(dir(), name.c_str(), &existing,
                                                             AT_SYMLINK_NOFOLLOW) == 0)) {
                name_taken = true;
                return Commit::name_taken;
            }
            if (!cannot_refuse)
                return give_up(why);
            if (::renameat(dir(), temporary.c_str(), dir(), name.c_str()) != 0)
                return give_up(errno);
        }
        temporary.clear();
        record_temporary_gone();
    }
    if (!file.close()) {
        const int why = errno;
        ::unlinkat(dir(), name.c_str(), 0);
        return give_up(why);
    }
    return Commit::done;
}

// What replaces an entry reaches the disk before it takes the name, so that
// no crash can leave the name on a file whose data is lost. Just before the
// rename the name is looked at again: an entry that took the place of the one
// examined is examined in its turn. A file made without a name gets a
// temporary one for the rename, while the signals that would remove it are
// held back: one that comes meanwhile finds it recorded.
ReplacementFile::Commit ReplacementFile::State::replace_entry() {
    if (::fsync(file.get()) != 0)
        return give_up(errno);
    if (const int why = examine_if_changed())
        return give_up(why);
    const TemporaryNameChange held;
    if (unnamed) {
        const std::string self = path_through_proc(file.get());
        const int why = try_temporary_names([this, &self](std::string candidate) {
            if (::linkat(AT_FDCWD, self.c_str(), dir(), candidate.c_str(), AT_SYMLINK_FOLLOW) != 0)
                return errno;
            temporary = std::move(candidate); // takes no memory: nothing can fail here
            record_named_temporary(directory, temporary);
            return 0;
        });
        if (why != 0)
            return give_up(why);
    }
    if (!file.close())
        return give_up(errno);
    if (::renameat(dir(), temporary.c_str(), dir(), name.c_str()) != 0)
        return give_up(errno);
    temporary.clear();
    record_temporary_gone();
    return Commit::done;
}

// 0 when the entry of the name is still the one examined (or none was
// there: a name that was free is taken only where it still is); else the
// entry now there examined as the first was.
int ReplacementFile::State::examine_if_changed() {
    if (entry.kind == Kind::none || is_still(entry.status))
        return 0;
    return examine_late_entry();
}

// The entry that took the name after it was examined (or after the check
// found it free), examined as the first one was: refused for the same
// reasons, and where accepted what it gives the new file replaces what the
// new file was given.
int ReplacementFile::State::examine_late_entry() {
    Entry late;
    if (const int why = examine(late))
        return why;
    if (attributes_put) {
        if (late.kept ? !put_kept_attributes(late) : entry.kept && !put_new_file_attributes_again())
            return error;
    }
    entry = std::move(late);
    return 0;
}

// The new file, given the kept attributes of an entry that has since been
// replaced by one that gives none, made again as any new file is: the
// running user's, without that entry's ACL or attributes.
bool ReplacementFile::State::put_new_file_attributes_again() {
    const int descriptor = file.get();
    if (effective_user() == 0 && ::fchown(descriptor, 0, ::getegid()) != 0)
        return fail(errno);
    for (const auto& [attribute, value] : entry.user_attributes)
        remove_attribute(descriptor, attribute.c_str());
    if (remove_attribute(descriptor, access_acl_name) != 0 && errno != ENODATA &&
        !is_unsupported(errno))
        return fail(errno);
    return put_new_file_permissions();
}

ReplacementFile::Commit ReplacementFile::State::replace_entry_that_appeared() {
    if (const int why = examine_late_entry())
        return give_up(why);
    return replace_entry();
}

void ReplacementFile::State::discard() {
    file.reset();
    if (temporary.empty())
        return;
    const TemporaryNameChange held;
    ::unlinkat(dir(), temporary.c_str(), 0);
    temporary.clear();
    record_temporary_gone();
}

bool ReplacementFile::State::is_matrix_file() const {
    const FileIdentity& matrix = matrix_file;
    struct stat target = entry.status;
    if (entry.kind == Kind::link && ::fstatat(dir(), name.c_str(), &target, 0) != 0)
        return false;
    return (entry.kind == Kind::regular || entry.kind == Kind::link) &&
           static_cast<std::uint64_t>(target.st_dev) == matrix.device &&
           static_cast<std::uint64_t>(target.st_ino) == matrix.number;
}

// A file system that makes no files without a name says so with one of the
// errors below; any other is the directory's own.
bool ReplacementFile::State::create() {
    if (create_unnamed())
        return true;
    if (error != 0 && !is_unsupported(error) && error != EISDIR && error != EINVAL)
        return false;
    error = 0;
    return create_named();
}

// The attributes, put on the new file once, before it takes any name.
bool ReplacementFile::State::prepare() {
    if (attributes_put)
        return true;
    if (!put_attributes(entry))
        return false;
    attributes_put = true;
    return true;
}

bool ReplacementFile::commit_may_run_apart() const {
    const State& state = *state_;
    const State::Kind kind = state.entry.kind;
    return state.error == 0 && state.file.is_open() && state.unnamed && !state.name_taken &&
           (kind == State::Kind::regular || kind == State::Kind::none) && proc_shows_descriptors();
}

FileIdentity ReplacementFile::replaced_entry() const {
    const struct stat& status = state_->entry.status;
    if (!replaces_entry())
        return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_uid)};
}

void ask_run_settings() {
    process_umask();
    effective_user();
}

std::unique_ptr<ReplacementFile::State> examined_replacement(const Directory& directory,
                                                             std::string name,
                                                             const FileIdentity& matrix_file) {
    auto state = std::make_unique<ReplacementFile::State>(directory, std::move(name), matrix_file);
    state->error = state->examine(state->entry);
    return state;
}

} // namespace rowshare
