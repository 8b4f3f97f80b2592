// Start here: main hands the command line to run_program() (rowshare.cpp),
// which prepares the process and runs the loop over the files; each file goes
// through FileConversion::convert() (file_stages.cpp): opened, read whole
// (matrix_reader.cpp), checked (totals_check.cpp), written
// (percentage_file.cpp). See the README's source layout.
#include "rowshare.h"

int main(int argc, char** argv) {
    return rowshare::run_program(argc, argv);
}
