// A private scratch directory for the fuzz targets, and their way of failing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

// The fuzz targets read in blocks this small, so that the edges of blocks fall
// everywhere in the fuzzer's small inputs.
constexpr std::size_t input_block_size = 64;

// A directory of this process's own, made once (in memory where the system
// offers it) and removed at exit.
const std::filesystem::path& private_directory();

// Makes the private directory the current one, emptied, until the end of
// its scope; the fuzzer's own relative paths work again afterwards.
class InPrivateDirectory {
  public:
    InPrivateDirectory();
    ~InPrivateDirectory();
    InPrivateDirectory(const InPrivateDirectory&) = delete;
    InPrivateDirectory& operator=(const InPrivateDirectory&) = delete;

  private:
    std::filesystem::path saved_;
};

// The names of the entries in the private directory, sorted.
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
