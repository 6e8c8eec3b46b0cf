/*
 * Command-line entry: hands every argument after the program name to RunRarTool.
 */
#include <iostream>
#include <string>
#include <vector>

#include "rar/RarTool.h"

int main(int argc, char** argv) {
    return Tools::Rar::RunRarTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
