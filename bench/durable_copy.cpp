// The plainest durable copier, for the benchmark to weigh replacing against:
// each NAME.mtx named is copied to NAME.pct through a temporary file in the
// same directory, written, flushed to the disk (fsync) and renamed over it.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool copy_durably(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    const std::string temporary = to + ".tmp";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(128 * 1024);
    bool good = out >= 0;
    for (ssize_t got; good && (got = ::read(in, block.data(), block.size())) > 0;)
        good = ::write(out, block.data(), static_cast<std::size_t>(got)) == got;
    good = good && ::fsync(out) == 0;
    good = ::close(out) == 0 && good;
    ::close(in);
    return good && ::rename(temporary.c_str(), to.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        const std::string to = name.substr(0, name.rfind('.')) + ".pct";
        if (!copy_durably(name, to)) {
            std::perror(argv[i]);
            return 1;
        }
    }
    return 0;
}
