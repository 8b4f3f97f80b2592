// A private scratch directory for the fuzz targets, and their way of failing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

// A directory of this process's own, made once (in memory where the system
// offers it) and made the current directory.
const std::filesystem::path& private_directory();

// Removes every entry of the current directory.
void clear_directory();

// The names of the entries in the current directory, sorted.
std::vector<std::string> directory_entries();

void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);

// Reports a broken promise of the tool and aborts, so that the fuzzer keeps
// the input.
[[noreturn]] void fail(const std::string& what, const std::string& detail = "");

struct Run {
    int status;
    std::string err;
    std::string out;
};
Run run_tool(const std::vector<std::string>& args);

} // namespace fuzz
