// Writes an Ogg Vorbis test tune:
//   tunegen OUTPUT [--rate HZ] [--channels N] [--seconds S] [--tone HZ]...
//                  [--click SECONDS]... [--quality Q]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "TuneWriter.h"

int main(int argc, char** argv) {
    using Tools::Tune::CTuneRecipe;
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: tunegen OUTPUT [--rate HZ] [--channels N] [--seconds S] [--tone HZ]... "
                     "[--click SECONDS]... [--quality Q]\n");
        return 2;
    }
    CTuneRecipe recipe;
    bool tonesGiven = false;
    // Options come in pairs from argv[2]. Each option takes the next argument as its value, so an
    // option with nothing after it stops with exit status 2.
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tunegen: %s needs a value\n", option.c_str());
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--rate") {
            // Values are read with atoi and atof, which give 0 for text that is not a number.
            // Formats the encoder refuses surface as an exception from WriteTune, giving exit
            // status 1.
            recipe.rate = std::atoi(value);
        } else if (option == "--channels") {
            recipe.channels = std::atoi(value);
        } else if (option == "--seconds") {
            recipe.seconds = std::atof(value);
        } else if (option == "--tone") {
            // The first --tone drops the two default tones and later ones append: --tone 300
            // --tone 500 gives {300, 500}.
            if (!tonesGiven) recipe.frequencies.clear();
            tonesGiven = true;
            recipe.frequencies.push_back(std::atof(value));
        } else if (option == "--click") {
            recipe.clicks.push_back(std::atof(value));
        } else if (option == "--quality") {
            recipe.quality = static_cast<float>(std::atof(value));
        } else {
            std::fprintf(stderr, "tunegen: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Encoding and writing errors exit with 1, apart from the usage errors, which exit with 2.
    try {
        Tools::Tune::WriteTune(recipe, argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tunegen: %s\n", error.what());
        return 1;
    }
    return 0;
}
