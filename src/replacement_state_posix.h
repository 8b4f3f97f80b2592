// The POSIX half of a ReplacementFile's state (replacement_file_posix.cpp
// defines it). For replacement_file_state.h only.
#pragma once

#include <string>
#include <sys/stat.h>
#include <utility>

#include "directory.h"
#include "file_attributes.h"

namespace rowshare {

// The POSIX half: the entry examined through the directory's descriptor, the
// new file made without a name where the system allows.
struct ReplacementFile::State : ReplacementShared {
    using Commit = ReplacementFile::Commit;
    enum class Kind { none, regular, link, directory, other };

    // The entry of the name as examined, and what it gives the new file.
    struct Entry : KeptAttributes {
        Kind kind = Kind::none;
        struct stat status {};
        bool kept = false; // a regular file that gives the new file its attributes
    };

    State(const Directory& in, std::string entry_name, const FileIdentity& matrix)
        : ReplacementShared(in, matrix), name(std::move(entry_name)) {}

    bool replaces_entry() const { return entry.kind != Kind::none; }
    bool is_matrix_file() const;
    bool create();
    bool prepare();
    Commit name_new_file();
    Commit replace_entry();
    Commit replace_entry_that_appeared();
    void discard();
    Commit give_up(int why);
    Commit commit();

    int dir() const { return static_cast<int>(directory.handle()); }
    int examine(Entry& into) const;
    int look_at(Entry& into, bool& changed) const;
    bool is_still(const struct stat& seen) const;
    bool keeps_attributes_of(const struct stat& old) const;
    int read_kept_attributes(Entry& into) const;

    bool create_unnamed();
    bool create_named();
    bool put_attributes(const Entry& of);
    bool put_kept_attributes(const Entry& of);
    bool put_new_file_permissions();
    bool put_new_file_attributes_again();
    int examine_late_entry();
    int examine_if_changed();

    const std::string name;
    Entry entry;
    bool unnamed = false;
    bool attributes_put = false;
    std::string temporary; // while the new file has a temporary name
};

} // namespace rowshare
