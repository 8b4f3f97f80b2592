// The replacement on Windows. The new file is a temporary file in the held
// directory, created anew and shared with nobody while it is written (others
// may only delete it). A file of the running user's own is then replaced with
// ReplaceFileW, which keeps its attributes and security descriptor; any other
// entry with MoveFileExW, so that the new file has what any new file there
// gets; a new name is taken with MoveFileExW, which refuses a name that
// appeared meanwhile. Every path is whole: the directory's final path and the
// name.
#include "replacement_file.h"

#include <aclapi.h>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

#include "descriptor.h"
#include "directory.h"
#include "failure_reason.h"
#include "file_attributes.h"
#include "replacement_file_state.h"
#include "temporary_cleanup.h"
#include "windows_support.h"

namespace rowshare {

namespace {

int last_error() {
    return errno_of_windows_error(::GetLastError());
}

using Kind = ReplacementFile::State::Kind;

// Whether two whole paths name the same entry, as the system compares names:
// without regard to letter case.
bool same_path(const std::wstring& one, const std::wstring& other) {
    return ::CompareStringOrdinal(one.c_str(), static_cast<int>(one.size()), other.c_str(),
                                  static_cast<int>(other.size()), TRUE) == CSTR_EQUAL;
}

// Whether two identities are one known file.
bool same_file(const FileIdentity& one, const FileIdentity& other) {
    return one.device == other.device && one.number == other.number &&
           (one.device != 0 || one.number != 0);
}

// An entry as examined.
struct Look {
    Kind kind = Kind::none;
    bool readonly = false;
    FileIdentity identity;
};

// What the entry at `path` is: by its attributes, and, for what they call a
// file, by the final path of the opened entry, which is another where the
// entry is a link that the attributes do not show (a Unix link under Wine).
// The entry is opened with no right to its contents, and not through a
// reparse point.
Look look_at(const std::wstring& path) {
    Look look;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return look;
    look.readonly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    look.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY)       ? Kind::directory
                : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::link
                                                              : Kind::file;
    const HANDLE entry = ::CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return look;
    look.identity = identity_of(entry);
    if (look.kind == Kind::file && !same_path(final_path_of(entry), path))
        look.kind = Kind::link;
    ::CloseHandle(entry);
    return look;
}

} // namespace

ReplacementFile::State::State(const Directory& in, std::string entry_name,
                              const FileIdentity& matrix)
    : ReplacementShared(in, matrix), final_path(entry_path(in, entry_name)) {}

int ReplacementFile::State::examine() {
    const Look look = look_at(final_path);
    existing = look.kind;
    examined = look.identity;
    own_file = false;
    if (existing == Kind::none)
        return 0;
    if (existing == Kind::directory)
        return EISDIR;
    if (existing == Kind::file && look.readonly)
        return EACCES;
    own_file = existing == Kind::file && owned_by_process_user(final_path);
    return 0;
}

// 0 when the entry of the name is still the one examined; else the entry now
// there examined as the first was.
int ReplacementFile::State::examine_if_changed() {
    const Look now = look_at(final_path);
    if (now.kind == existing && now.identity.device == examined.device &&
        now.identity.number == examined.number)
        return 0;
    return examine();
}

bool ReplacementFile::State::create() {
    const int why = try_temporary_names([this](const std::string& name) {
        std::wstring candidate = entry_path(directory, name);
        const TemporaryNameChange held;
        // Shared with nobody: others may only delete it.
        const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return last_error();
        temporary_path = std::move(candidate); // takes no memory: nothing can fail here
        record_named_temporary(directory, name);
        file.reset(
            ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY));
        if (!file.is_open()) {
            ::CloseHandle(handle);
            return EMFILE; // the temporary file is removed with the rest
        }
        return 0;
    });
    return why == 0 || fail(why);
}

// What replaces an entry reaches the disk before it takes the name.
bool ReplacementFile::State::close_to_disk() {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
    if (!::FlushFileBuffers(handle))
        return fail(last_error());
    return file.close() || fail(EIO);
}

ReplacementFile::Commit ReplacementFile::State::name_new_file() {
    {
        const TemporaryNameChange held;
        // Renaming the open file keeps it to this process until it has its name.
        if (!::MoveFileExW(temporary_path.c_str(), final_path.c_str(), 0)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
                name_taken = true;
                return Commit::name_taken;
            }
            return give_up(errno_of_windows_error(code));
        }
        temporary_path.clear();
        record_temporary_gone();
    }
    if (!file.close()) {
        ::DeleteFileW(final_path.c_str());
        return give_up(EIO);
    }
    return Commit::done;
}

// Just before the rename the name is looked at again: an entry that took the
// place of the one examined is examined in its turn.
ReplacementFile::Commit ReplacementFile::State::replace_entry() {
    if (!close_to_disk())
        return give_up(error);
    if (const int why = examine_if_changed())
        return give_up(why);
    const TemporaryNameChange held;
    // A file of the user's own keeps its attributes and security descriptor.
    bool replaced = own_file && ::ReplaceFileW(final_path.c_str(), temporary_path.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // Anybody else's file, a link, or a file that went away meanwhile.
    if (!replaced && (!own_file || ::GetLastError() == ERROR_FILE_NOT_FOUND))
        replaced = ::MoveFileExW(temporary_path.c_str(), final_path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced)
        return give_up(last_error());
    temporary_path.clear();
    record_temporary_gone();
    return Commit::done;
}

void ReplacementFile::State::discard() {
    file.reset();
    if (temporary_path.empty())
        return;
    const TemporaryNameChange held;
    ::DeleteFileW(temporary_path.c_str());
    temporary_path.clear();
    record_temporary_gone();
}

// A file is known by the examination; a link's target is opened to be known.
bool ReplacementFile::State::is_matrix_file() const {
    const FileIdentity& matrix = matrix_file;
    if (existing == Kind::file)
        return same_file(examined, matrix);
    if (existing != Kind::link)
        return false;
    const HANDLE named =
        ::CreateFileW(final_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const FileIdentity target = identity_of(named);
    ::CloseHandle(named);
    return same_file(target, matrix);
}

// The entry that took the name is examined as the first one was.
ReplacementFile::Commit ReplacementFile::State::replace_entry_that_appeared() {
    if (const int why = examine())
        return give_up(why);
    return replace_entry();
}

// Commits run one at a time on Windows.
bool ReplacementFile::commit_may_run_apart() const {
    return false;
}

FileIdentity ReplacementFile::replaced_entry() const {
    return {};
}

void ask_run_settings() {}

std::unique_ptr<ReplacementFile::State> examined_replacement(const Directory& directory,
                                                             std::string name,
                                                             const FileIdentity& matrix_file) {
    auto state = std::make_unique<ReplacementFile::State>(directory, std::move(name), matrix_file);
    state->error = state->examine();
    return state;
}

} // namespace rowshare
