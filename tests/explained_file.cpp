/*
 * Runs one matrix, given as bytes, through the program's own input, reader and totals check, and
 * returns the details collected on the way. The bytes go into a file in memory because the input
 * reads from a descriptor. Calls share one set of tables, so they must not overlap.
 */
#include "explained_file.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

#include "descriptor.h"
#include "matrix_reader.h"
#include "totals_check.h"

namespace test {

namespace {

// What the run keeps from one file to the next, made once.
struct Reading {
    std::unique_ptr<rowshare::MatrixTable> table = std::make_unique<rowshare::MatrixTable>();
    std::unique_ptr<rowshare::MatrixPlaces> places = std::make_unique<rowshare::MatrixPlaces>();
    std::unique_ptr<rowshare::ComputedTotals> totals = std::make_unique<rowshare::ComputedTotals>();
    // Declared after the tables it refers to: members are made in order of declaration.
    rowshare::MatrixReader reader{*table, *places};
    rowshare::Refusal refusal;
};

rowshare::Descriptor file_in_memory(const std::string& bytes) {
    rowshare::Descriptor file(::memfd_create("rowshare-explained", MFD_CLOEXEC));
    // Writing leaves the offset at the end, so without the seek back the reader would find no
    // bytes.
    if (!file.is_open() || !rowshare::write_all(file.get(), bytes.data(), bytes.size()) ||
        ::lseek(file.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot make a file in memory");
    return file;
}

} // namespace

Explained explain_file(const std::string& bytes, std::size_t block_size) {
    static Reading kept;
    rowshare::DosTextInput input(block_size);
    input.open(file_in_memory(bytes), true);
    kept.refusal.start("m.mtx");
    Explained explained;
    const rowshare::MatrixReading read = kept.reader.read(input, "m.mtx", true, kept.refusal);
    if (read.matrix != nullptr)
        explained.passed =
            rowshare::check_totals(*read.matrix, "m.mtx", *kept.totals, kept.refusal);
    std::ostringstream lines;
    kept.refusal.details().write(lines);
    explained.lines = lines.str();
    return explained;
}

} // namespace test
