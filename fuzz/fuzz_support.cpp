/*
 * Runs the tool inside the fuzzing process, in a scratch directory that is emptied for each input.
 * A target first makes an InPrivateDirectory, then writes its files by relative name, calls
 * run_tool and compares what is left. The directory's path is shared by the whole process, and so
 * is the current directory, so only one input can run at a time.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>

#include "rowshare.h"

namespace fs = std::filesystem;

namespace fuzz {

// Made once and never destroyed: the handler that removes it at exit runs
// after the destructors of statics made later than its registration.
const fs::path& private_directory() {
    static const fs::path* const directory = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process number keeps fuzzers running side by side apart; whatever an earlier process
        // with the same number left is removed first.
        fs::path made = base / ("rowshare-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(made);
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(private_directory(), ignored);
        });
        return new fs::path(std::move(made));
    }();
    return *directory;
}

// The old current directory is saved before anything moves, and the emptying comes before the
// entry.
InPrivateDirectory::InPrivateDirectory() : saved_(fs::current_path()) {
    for (const auto& entry : fs::directory_iterator(private_directory()))
        fs::remove_all(entry.path());
    fs::current_path(private_directory());
}

InPrivateDirectory::~InPrivateDirectory() {
    // The error code keeps a failed return from throwing out of a destructor.
    std::error_code ignored;
    fs::current_path(saved_, ignored);
}

std::vector<std::string> directory_entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(private_directory()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void fail(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "\nBROKEN PROMISE: %s\n%s\n", what.c_str(), detail.c_str());
    // abort skips the exit handlers, so the scratch directory stays behind after a failure.
    std::abort();
}

Run run_tool(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"rowshare"};
    for (const auto& arg : args)
        argv.push_back(arg.c_str());
    // The closing null is not counted: "-p", "2" makes four entries and an argc of 3. The pointers
    // borrow from args, which outlives the call.
    argv.push_back(nullptr);
    std::ostringstream err;
    std::ostringstream out;
    const int status = rowshare::run(static_cast<int>(argv.size() - 1), argv.data(), err, out,
                                     fuzz::input_block_size);
    return {status, err.str(), out.str()};
}

} // namespace fuzz
