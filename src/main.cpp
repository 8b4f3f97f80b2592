#include <exception>
#include <iostream>

#include "rowshare.h"

int main(int argc, char** argv) {
    try {
        return rowshare::run(argc, argv, std::cerr, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "\nERROR: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "\nERROR: unexpected failure\n";
    }
    return 1;
}
