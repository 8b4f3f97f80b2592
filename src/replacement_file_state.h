// What both halves of a ReplacementFile share (replacement_file_posix.cpp and
// replacement_file_windows.cpp define the rest): the new file, the failure
// that ended it, and the platform's State. For those files and
// replacement_file.cpp only.
#pragma once

#include <memory>
#include <string>

#include "descriptor.h"
#include "directory.h"
#include "replacement_file.h"

namespace rowshare {

// What both halves' State holds: the held directory, why the entry may not be
// replaced or what failed since, the new file, and whether an entry took the
// name after the check.
struct ReplacementShared {
    ReplacementShared(const Directory& in, const FileIdentity& matrix)
        : directory(in), matrix_file(matrix) {}
    ReplacementShared(const ReplacementShared&) = delete;
    ReplacementShared& operator=(const ReplacementShared&) = delete;

    bool fail(int why) {
        error = why;
        return false;
    }

    const Directory& directory;
    // The matrix file the report is made of.
    FileIdentity matrix_file;
    int error = 0;
    Descriptor file;
    bool name_taken = false;
};

} // namespace rowshare

// The platform's State: a plain class, the one of the system built for. Each
// has these, which replacement_file.cpp calls: replaces_entry() and
// is_matrix_file() (of the entry examined), create() (the new file, the entry
// found replaceable), prepare() (once, before the new file takes the name),
// name_new_file() (a name free at the examination), replace_entry() (the
// place of the entry examined), replace_entry_that_appeared() (of the entry
// that took the name after the check), discard() (the new file and any name
// of it removed); and give_up() and commit(), defined there.
#ifdef _WIN32
#include "replacement_state_windows.h"
#else
#include "replacement_state_posix.h"
#endif

namespace rowshare {

// The platform's half, with the entry `name` of `directory` examined, for a
// report of `matrix_file`.
std::unique_ptr<ReplacementFile::State>
examined_replacement(const Directory& directory, std::string name, const FileIdentity& matrix_file);

} // namespace rowshare
