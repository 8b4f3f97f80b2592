// The Windows half of a ReplacementFile's state (replacement_file_windows.cpp
// defines it). For replacement_file_state.h only.
#pragma once

#include <string>

#include "directory.h"

namespace rowshare {

// The Windows half: the entry looked at by its whole path, the new file a
// temporary file until it takes the name.
struct ReplacementFile::State : ReplacementShared {
    using Commit = ReplacementFile::Commit;
    enum class Kind { none, file, link, directory };

    State(const Directory& in, std::string entry_name, const FileIdentity& matrix);

    bool replaces_entry() const { return existing != Kind::none; }
    bool is_matrix_file() const;
    bool create();
    // Nothing comes before the new file takes the name.
    bool prepare() { return true; }
    Commit name_new_file();
    Commit replace_entry();
    Commit replace_entry_that_appeared();
    void discard();
    Commit give_up(int why);
    Commit commit();

    // Looks at the entry of the name: 0 when it may be replaced, else why not.
    int examine();
    int examine_if_changed();
    bool close_to_disk();

    const std::wstring final_path;
    Kind existing = Kind::none;
    FileIdentity examined; // the entry's file, where it could be opened
    bool own_file = false;
    std::wstring temporary_path; // while the temporary file exists
};

} // namespace rowshare
