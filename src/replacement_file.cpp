// The steps of the replacement that are the same on every system.
#include "replacement_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "replacement_file_state.h"

namespace rowshare {

ReplacementFile::ReplacementFile(const Directory& directory, std::string name)
    : ReplacementFile(directory, std::move(name), directory.opened_file()) {}

ReplacementFile::ReplacementFile(const Directory& directory, std::string name,
                                 const FileIdentity& matrix_file)
    : state_(examined_replacement(directory, std::move(name), matrix_file)) {}

ReplacementFile::~ReplacementFile() {
    state_->discard();
}

bool ReplacementFile::replaces_entry() const {
    return state_->replaces_entry();
}

bool ReplacementFile::is_matrix_file() const {
    return state_->is_matrix_file();
}

int ReplacementFile::descriptor() const {
    return state_->file.get();
}

int ReplacementFile::error() const {
    return state_->error;
}

bool ReplacementFile::open() {
    return state_->error == 0 && state_->create();
}

ReplacementFile::Commit ReplacementFile::commit() {
    return state_->commit();
}

ReplacementFile::Commit ReplacementFile::State::give_up(int why) {
    error = why;
    discard();
    return Commit::failed;
}

// The order of the steps of a commit, the same on every system.
ReplacementFile::Commit ReplacementFile::State::commit() {
    if (!file.is_open())
        return Commit::failed;
    if (name_taken)
        return replace_entry_that_appeared();
    if (!prepare())
        return give_up(error);
    return replaces_entry() ? replace_entry() : name_new_file();
}

std::string temporary_name() {
    // The names need not be secret: the file is created only where no entry
    // has the name, and another name is tried when one has.
    static std::atomic<std::uint64_t> state = [] {
        static const int somewhere = 0; // where the program was loaded
        return static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (reinterpret_cast<std::uintptr_t>(&somewhere) << 16);
    }();
    constexpr std::uint64_t step = 0x9e3779b97f4a7c15u;
    std::uint64_t bits = state.fetch_add(step) + step;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    static constexpr char hex[] = "0123456789abcdef";
    std::string name = ".rowshare-";
    for (int i = 0; i < 12; ++i, bits >>= 4)
        name += hex[bits & 15];
    name += ".tmp";
    return name;
}

} // namespace rowshare
