/*
 * Tests that SplitCommandLine puts the program file name first and then the words separated by
 * runs of spaces. Quotes and tabs get no special treatment, and blank input gives no words.
 */
#include "common/KWCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Kabelwurm::Common::SplitCommandLine;

namespace {

std::vector<std::string> Split(const char* commandLine) {
    auto arguments = SplitCommandLine(commandLine);
    std::vector<std::string> texts;
    // Each argument is held through a pointer whose text is copied out for comparison.
    for (auto& argument : arguments) texts.emplace_back(argument->GetText());
    return texts;
}

}  // namespace

TEST(CommandLine, ProgramFileNameFirstThenTheSpaceSeparatedWords) {
    const struct {
        const char* commandLine;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"    ", {}},
        {"  -w    -s   ", {"-w", "-s"}},
        {"-i FILE C:\\My Demos\\demo.rar", {"-i", "FILE", "C:\\My", "Demos\\demo.rar"}},
        // Quotes and tabs are ordinary characters.
        {"\"a b\"\tc d", {"\"a", "b\"\tc", "d"}},
    };
    for (const auto& c : cases) {
        // The first argument is always the test executable's name, "kwcode_tests", even for an
        // empty command line.
        std::vector<std::string> expected = {"kwcode_tests"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Split(c.commandLine), expected) << '"' << c.commandLine << '"';
    }
}
