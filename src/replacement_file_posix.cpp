// The replacement on POSIX systems. Nothing is done by name but the last
// steps: the new file is written through its descriptor, every attribute is
// put on it through the descriptor, and only then is it named (or renamed over
// the old entry). The old entry is examined with calls that neither follow nor
// open it.
#include "replacement_file.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "failure_reason.h"
#include "path_separators.h"

namespace rowshare {

namespace {

constexpr const char* acl_attribute = "system.posix_acl_access";
constexpr std::string_view user_attribute_prefix = "user.";
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool unnamed_files_allowed = true;

int set_attribute_of_descriptor(int descriptor, const char* name, const void* value,
                                std::size_t size, int flags) {
    return ::fsetxattr(descriptor, name, value, size, flags);
}
SetAttribute set_attribute = &set_attribute_of_descriptor;

bool is_unsupported(int error) {
#if ENOTSUP == EOPNOTSUPP
    return error == ENOTSUP; // one value on Linux
#else
    return error == ENOTSUP || error == EOPNOTSUPP;
#endif
}

// The temporary file while it has a name, for the signal handler to remove:
// the name is complete whenever the flag is set.
std::array<char, 4096> named_temporary;
volatile std::sig_atomic_t temporary_is_named = 0;

extern "C" void remove_temporary_and_end(int signal_number) {
    if (temporary_is_named)
        ::unlink(named_temporary.data());
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number); // delivered, by its default action, once this returns
}

// Holds the interrupting signals back for the life of the object, so that a
// temporary name comes and goes with the flag above as one step.
class InterruptsHeld {
  public:
    InterruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : interrupting_signals)
            sigaddset(&held, signal_number);
        ::sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  private:
    sigset_t saved_;
};

void note_named_temporary(const std::string& path) {
    path.copy(named_temporary.data(), named_temporary.size() - 1);
    named_temporary[path.size()] = '\0';
    temporary_is_named = 1;
}

void note_temporary_gone() {
    temporary_is_named = 0;
}

// What `read` (a call of the getxattr family, given a buffer and its size)
// gives; nullopt, with errno set, when it fails. The call is made once to learn
// the size, and again should the value grow meanwhile.
template <typename Read> std::optional<std::vector<char>> read_sized(Read read) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size <= 0)
            return size == 0 ? std::optional<std::vector<char>>(std::vector<char>()) : std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size) + 1);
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

// The value of the attribute `name` of the entry `path`, which is not
// followed; nullopt, with errno set, when it has none or it cannot be read.
std::optional<std::vector<char>> attribute_of_entry(const char* path, const char* name) {
    return read_sized(
        [path, name](char* into, std::size_t size) { return ::lgetxattr(path, name, into, size); });
}

// The names of the attributes of the entry `path`, each ending in a NUL.
std::optional<std::vector<char>> attribute_names_of_entry(const char* path) {
    return read_sized(
        [path](char* into, std::size_t size) { return ::llistxattr(path, into, size); });
}

// The name through which the file open as `descriptor` is given a name.
std::string path_through_proc(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacementFile::ReplacementFile(std::string final_path) : final_path_(std::move(final_path)) {
    directory_ = directory_part(final_path_);
    if (::lstat(final_path_.c_str(), &old_) != 0)
        return; // creating the new file meets whatever made this fail
    existing_ = S_ISREG(old_.st_mode)   ? Entry::regular
                : S_ISLNK(old_.st_mode) ? Entry::link
                : S_ISDIR(old_.st_mode) ? Entry::directory
                                        : Entry::other;
}

bool ReplacementFile::open() {
    if (existing_ == Entry::directory)
        return fail(EISDIR);
    if (existing_ == Entry::other)
        return fail(not_a_regular_file);
    if (existing_ == Entry::regular && !may_replace())
        return false;
    if (create_unnamed())
        return true;
    // A file system that makes no files without a name says so with one of
    // these; any other error is the directory's own.
    if (error_ != 0 && !is_unsupported(error_) && error_ != EISDIR && error_ != EINVAL)
        return false;
    return create_named();
}

// Write permission is all it takes to replace a file; nothing needs to read it.
bool ReplacementFile::may_replace() {
    if (::faccessat(AT_FDCWD, final_path_.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno);
    return read_kept_attributes();
}

bool ReplacementFile::read_kept_attributes() {
    const char* const path = final_path_.c_str();
    acl_ = attribute_of_entry(path, acl_attribute);
    if (!acl_ && errno != ENODATA && !is_unsupported(errno))
        return fail(errno);
    const auto names = attribute_names_of_entry(path);
    if (!names)
        return is_unsupported(errno) || fail(errno);
    for (const char* name = names->data(); name < names->data() + names->size();
         name += std::string_view(name).size() + 1) {
        if (!std::string_view(name).starts_with(user_attribute_prefix))
            continue;
        // A value that cannot be read is not copied.
        if (auto value = attribute_of_entry(path, name))
            user_attributes_.emplace_back(name, std::move(*value));
    }
    return true;
}

bool ReplacementFile::create_unnamed() {
#ifdef O_TMPFILE
    // Such a file is named through /proc.
    static const bool can_be_named = ::access("/proc/self/fd", X_OK) == 0;
    if (!unnamed_files_allowed || !can_be_named)
        return false;
    // Made as any new file, so that the umask and a default ACL apply.
    const std::string directory = directory_.empty() ? "." : directory_;
    file_.reset(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file_.is_open())
        return fail(errno);
    unnamed_ = true;
    return true;
#else
    return false;
#endif
}

bool ReplacementFile::create_named() {
    return take_temporary_name([this](std::string candidate) {
        if (candidate.size() >= named_temporary.size())
            return ENAMETOOLONG;
        const InterruptsHeld held;
        // Only its writer may open it.
        file_.reset(
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file_.is_open())
            return errno;
        temporary_path_ = std::move(candidate); // takes no memory: nothing can fail here
        note_named_temporary(temporary_path_);
        return 0;
    });
}

bool ReplacementFile::put_attributes() {
    if (existing_ == Entry::regular)
        return put_kept_attributes();
    // A new file: the unnamed one was made with the mode of any new file.
    if (unnamed_ || ::fchmod(file_.get(), new_file_mode()) == 0)
        return true;
    return fail(errno);
}

// Owner and group first, then the attributes and the ACL, and the mode last,
// so that a mode without write permission for the owner blocks none of them.
bool ReplacementFile::put_kept_attributes() {
    const int descriptor = file_.get();
    struct stat now {};
    if (::fstat(descriptor, &now) != 0)
        return fail(errno);
    bool owner_and_group_kept = now.st_uid == old_.st_uid && now.st_gid == old_.st_gid;
    if (!owner_and_group_kept) {
        owner_and_group_kept = ::fchown(descriptor, old_.st_uid, old_.st_gid) == 0;
        // A member of the file's group keeps at least the group; the set-ID
        // bits go below whether it does or not.
        if (!owner_and_group_kept && now.st_gid != old_.st_gid) {
            [[maybe_unused]] const int group_kept =
                ::fchown(descriptor, static_cast<uid_t>(-1), old_.st_gid);
        }
    }
    for (const auto& [name, value] : user_attributes_)
        if (set_attribute(descriptor, name.c_str(), value.data(), value.size(), 0) != 0 &&
            !is_unsupported(errno))
            return fail(errno);
    // Without its ACL the file could be open to more users than before: not
    // replaced then. A file that had none loses one the directory gave it.
    if (acl_) {
        if (set_attribute(descriptor, acl_attribute, acl_->data(), acl_->size(), 0) != 0)
            return fail(errno);
    } else if (::fremovexattr(descriptor, acl_attribute) != 0 && errno != ENODATA &&
               !is_unsupported(errno)) {
        return fail(errno);
    }
    mode_t mode = old_.st_mode & 07777;
    if (!owner_and_group_kept)
        mode &= ~mode_t{S_ISUID | S_ISGID};
    if (::fchmod(descriptor, mode) != 0)
        return fail(errno);
    return true;
}

ReplacementFile::Commit ReplacementFile::commit() {
    if (!file_.is_open())
        return Commit::failed;
    if (!attributes_put_) {
        if (!put_attributes())
            return give_up(error_);
        attributes_put_ = true;
    }
    return existing_ == Entry::none && !name_taken_ ? name_new_file() : replace_entry();
}

// A name that was free at the check: an entry that took it since is not
// replaced before it is warned of.
ReplacementFile::Commit ReplacementFile::name_new_file() {
    const std::string& path = final_path_;
    if (unnamed_) {
        const std::string self = path_through_proc(file_.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                return give_up(errno);
            name_taken_ = true;
            return Commit::name_taken;
        }
    } else {
        const InterruptsHeld held;
        if (::renameat2(AT_FDCWD, temporary_path_.c_str(), AT_FDCWD, path.c_str(),
                        RENAME_NOREPLACE) != 0) {
            const int error = errno;
            // Some file systems cannot rename without replacing: there the
            // name is looked up first.
            const bool cannot_refuse = error == EINVAL || error == ENOSYS;
            struct stat existing {};
            if (error == EEXIST || (cannot_refuse && ::lstat(path.c_str(), &existing) == 0)) {
                name_taken_ = true;
                return Commit::name_taken;
            }
            if (!cannot_refuse)
                return give_up(error);
            if (::rename(temporary_path_.c_str(), path.c_str()) != 0)
                return give_up(errno);
        }
        temporary_path_.clear();
        note_temporary_gone();
    }
    if (!file_.close()) {
        const int error = errno;
        ::unlink(path.c_str());
        return give_up(error);
    }
    return Commit::done;
}

// What replaces an entry reaches the disk before it takes the name, so that
// no crash can leave the name on a file whose data is lost. The temporary name
// of a file made without one lives only while the interrupting signals are
// held back: an interrupt never finds it.
ReplacementFile::Commit ReplacementFile::replace_entry() {
    if (::fsync(file_.get()) != 0)
        return give_up(errno);
    const InterruptsHeld held;
    if (unnamed_) {
        const std::string self = path_through_proc(file_.get());
        const bool named = take_temporary_name([this, &self](std::string candidate) {
            if (candidate.size() >= named_temporary.size())
                return ENAMETOOLONG;
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) !=
                0)
                return errno;
            temporary_path_ = std::move(candidate); // takes no memory: nothing can fail here
            note_named_temporary(temporary_path_);
            return 0;
        });
        if (!named)
            return give_up(error_);
    }
    if (!file_.close())
        return give_up(errno);
    if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0)
        return give_up(errno);
    temporary_path_.clear();
    note_temporary_gone();
    return Commit::done;
}

void ReplacementFile::discard() {
    file_.reset();
    if (temporary_path_.empty())
        return;
    const InterruptsHeld held;
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
    note_temporary_gone();
}

void remove_temporary_file_on_interrupt() {
    for (const int signal_number : interrupting_signals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue; // ignored by whoever started the tool (nohup): it stays ignored
        struct sigaction handling {};
        handling.sa_handler = &remove_temporary_and_end;
        sigemptyset(&handling.sa_mask);
        for (const int other : interrupting_signals)
            sigaddset(&handling.sa_mask, other);
        ::sigaction(signal_number, &handling, nullptr);
    }
}

void allow_unnamed_files(bool allowed) {
    unnamed_files_allowed = allowed;
}

SetAttribute replace_attribute_setter(SetAttribute setter) {
    return std::exchange(set_attribute, setter ? setter : &set_attribute_of_descriptor);
}

} // namespace rowshare
