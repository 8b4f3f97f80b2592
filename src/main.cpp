// Start here: main hands the command line to run_program() (rowshare.cpp),
// which prepares the process and does all the work; see the README's source
// layout.
#include "rowshare.h"

int main(int argc, char** argv) {
    return rowshare::run_program(argc, argv);
}
