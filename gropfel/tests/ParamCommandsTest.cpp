/*
 * Drives a player process through its text commands and checks each reply, the parameters read
 * back and the log files left behind. Most fixtures build on PlayerWithPlugin and create entities
 * first: DrivenModifier sets up a modifier whose "Amount" a controller sets from the clock, so
 * that setting the time, drawing a frame and reading "Amount" shows whether a timeline item ran
 * its complex and at what time. KeyFrameCommands and SampledValues attach keyed controllers so
 * their keys and sampled values can be listed. State carries from one command to the next within a
 * test: the selected entity, the argument stack, the timeline and the clock. Log contents are
 * checked only after Quit has returned 0, by reading files from the player's folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestSupport.h"

namespace {

using ParamCommands = PlayerWithPlugin;

// A modifier "C" in "Complex 0" whose "Amount" a controller sets to the
// time in seconds whenever the complex runs; "C" is selected.
class DrivenModifier : public PlayerWithPlugin {
protected:
    // The extra arguments are handed on to PlayerWithPlugin; VideoRecording and DebugLogged use
    // this to start the same scene with one more switch.
    explicit DrivenModifier(std::vector<std::string> extraArguments = {})
        : PlayerWithPlugin(std::move(extraArguments)) {}

    // The order matters: the base SetUp must succeed before any command is sent, and
    // ASSERT_NO_FATAL_FAILURE ends the setup if it did not.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "C", "Complex 0");
        // Creating "K" makes it the selected entity, because the entity created last is the
        // selected one; the explicit selection at the end of SetUp is what points getparam and
        // setparam back at "C".
        Create("createcontroller", kController, "K", "Complex 1");
        // The arguments are the controller and its complex, then the target entity, the target
        // parameter and the target's complex.
        ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 1", "C", "Amount", "Complex 0"}), kOk);
        ASSERT_EQ(m_player.Command("selectentity", {"C", "Complex 0"}), kOk);
    }

    // Draws a frame at the time; "C"'s "Amount" afterwards: "9." when no
    // timeline entry ran its complex.
    std::string DrawnAt(int time) {
        // "9" is a marker: the controller only overwrites it when a timeline item runs "Complex 0"
        // at the drawn time, so reading back "9." means nothing ran.
        EXPECT_EQ(m_player.Command("setparam", {"Amount", "9"}), kOk);
        // "st" sets the clock in milliseconds; a time of 1500 with the item running gives an
        // "Amount" of "1.5", the time in seconds.
        EXPECT_EQ(m_player.Command("st", {std::to_string(time)}), kOk);
        EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
        // The value comes back as the player prints it, so a whole number reads as "9." with a
        // trailing point.
        return GetParam(m_player, "Amount");
    }

    // Parses the reply as a float, for checks against a moving clock where the exact text cannot
    // be known in advance.
    float Amount() { return std::stof(GetParam(m_player, "Amount")); }
};

// The same scene, started with "-video"; the recording test expects this to write "bla.01.avi"
// into the player's folder.
class VideoRecording : public DrivenModifier {
protected:
    VideoRecording() : DrivenModifier({"-video"}) {}
};

// The same scene, started with "-dbg"; the logging test expects this to make the player write
// "Debug.log".
class DebugLogged : public DrivenModifier {
protected:
    DebugLogged() : DrivenModifier({"-dbg"}) {}
};

// The commands that read their arguments from the stack, with nothing on it.
TEST(CommandArguments, ACommandWithoutArgumentsFailsWithItsOwnText) {
    PlayerProcess player;
    // Every command needs a live connection, so the test stops here rather than failing each case
    // on its own.
    ASSERT_TRUE(player.IsConnected());
    // Nothing is pushed before each command, so each one meets an empty stack; some reply with
    // their own "not enough arguments" text, while others report the stack underflow itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"createmodifier", "Error creating modifier: not enough arguments!"},
        {"createcontroller", "Error creating controller: not enough arguments!"},
        {"conmods", "Error connecting modifier: not enough arguments!"},
        {"attachcontroller", "FAILED.Error attaching controller: not enough arguments!"},
        {"delcon", "FAILED: FATAL: A stack underflow occurred!"},
        {"delen", "Error deleting entity: Too few arguments!"},
        {"renameentity", "Error renaming entity: Too few arguments!"},
        {"renamecplx", "Error renaming complex: not enough arguments"},
        {"slots", "FAILED: Error sending modifier-slot info: not enough arguments!"},
        {"osi", "FAILED: Error sending modifier-slot info: not enough arguments!"},
        {"expsc", "Error exporting scene: not enough arguments!"},
        {"selectentity", "Error selecting entity: not enough arguments!"},
        {"getparam", "FAILED. Error getting parameter: not enough arguments!"},
        {"setparam", "Error setting parameter: not enough arguments!"},
        {"gvs", "Error getting valueset: not enough arguments!"},
        {"ackf", "Error adding controller key frame: not enough arguments!"},
        {"dckf", "Error deleting controller key frame: not enough arguments!"},
        {"uckf", "Error adding controller key frame: not enough arguments!"},
        {"gckf", "Error getting controller key frames: not enough arguments!"},
        {"gcv", "Error getting controller values: not enough arguments!"},
        {"nsi", "Error sending sequencer-item info: not enough arguments!"},
        {"usi", "Error updating sequencer-item info: not enough arguments!"},
        {"esi", "Error erasing sequencer-item info: not enough arguments!"},
        {"ssc", "Error setting slot count: not enough params."},
        {"st", "FAILED: FATAL: A stack underflow occurred!"},
        {"setcurdir", "FAILED: FATAL: A stack underflow occurred!"},
        {"setdemolength", "FAILED: FATAL: A stack underflow occurred!"},
        {"msg", "FAILED: FATAL: A stack underflow occurred!"},
    };
    for (const auto& [command, text] : cases) {
        // The trace names the command in a failure, since one EXPECT in the loop covers every
        // case.
        SCOPED_TRACE(command);
        EXPECT_EQ(player.Command(command), Failure(text));
    }
}

// The arguments a failed command would have used are still there for the
// next one, which then fails as short of arguments too.
TEST(CommandArguments, ACommandShortOfArgumentsTakesNone) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    // Each case gives one argument fewer than the command takes elsewhere in this file: four for
    // nsi and two each for setparam, gckf and selectentity.
    RunCases(
        player,
        {
            {"nsi", {"0", "Complex 0", "0"}, Failure("Error sending sequencer-item info: not enough arguments!"), 3},
            {"setparam", {"Amount"}, Failure("Error setting parameter: not enough arguments!"), 1},
            {"gckf", {"K"}, Failure("Error getting controller key frames: not enough arguments!"), 1},
            {"selectentity", {"A"}, Failure("Error selecting entity: not enough arguments!"), 0},
        });
}

TEST_F(ParamCommands, WithoutASelectionNoParameterIsReadOrWritten) {
    // A fresh player has no entity selected, so each of the three parameter commands fails with
    // its own "Cannot" text.
    RunCases(m_player, {
                           {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
                           {"setparam", {"Amount", "0.5"}, Failure("FAILED. Cannot set parameter")},
                           {"gvs", {"Amount"}, Failure("FAILED. Cannot get valueset")},
                       });
}

// The entity created last is the selected one.
TEST_F(ParamCommands, TheSelectedEntitysParameterIsFoundWhateverTheCaseOfItsName) {
    // Creating "A" selects it; its "Amount" starts at 0.25, and gvs reports the range 0 to 1.
    Create("createmodifier", kModifier, "A", "Complex 0");
    RunCases(m_player, {
                           {"getparam", {"Amount"}, {{1, "0.25"}}},
                           {"setparam", {"aMOUNT", "0.75"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.75"}}},
                           {"gvs", {"Amount"}, {{1, "[0.0,1.0]"}}},
                       });
}

// All three commands fail with the same lookup text when no parameter has the name.
TEST_F(ParamCommands, AnUnknownParameterIsRefused) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    const std::string missing = "CKWParamBlock::GetByName failed: Could not find object with name 'Nope'!";
    RunCases(m_player, {
                           {"getparam", {"Nope"}, Failure(missing)},
                           {"setparam", {"Nope", "1"}, Failure(missing)},
                           {"gvs", {"Nope"}, Failure(missing)},
                       });
}

// Refusals of the value or its callback come from the command reader.
TEST_F(ParamCommands, AValueThatItsParameterRefusesIsNotSet) {
    // The global entity is selected by the name "$global" in the complex "__global__". Although
    // gvs reports the full int range for "curtl", the value 3 is still refused, and the read back
    // shows it stayed at 0.
    RunCases(m_player,
             {
                 {"selectentity", {"$global", "__global__"}, kOk},
                 {"getparam", {"curtl"}, {{1, "0"}}},
                 {"gvs", {"curtl"}, {{1, "[-2147483648,2147483647]"}}},
                 {"setparam", {"curtl", "3"}, Failure("FAILED: Index out of bounds")},
                 {"getparam", {"curtl"}, {{1, "0"}}},
                 {"setparam", {"dumpfiles", "maybe"}, Failure("FAILED: Conversion fault converting to bool!")},
             });
}

// Counts, passes and sizes outside their bounds are held to them as they are
// set, whether or not the modifier draws, and the editor reads back the
// value held; each holding writes one error line. "{largest}" is the
// device's largest texture side (at least 1024, which stays allowed), read
// back in the first case; "{name}" is the render texture's name.
TEST_F(ParamCommands, AValueOutsideItsBoundsIsHeldAndReadBackAsHeld) {
    // kind is the modifier type handed to createmodifier; set is the text written; held is the
    // value expected back; line is the text expected in "Error.log".
    struct Case {
        const char* kind;
        const char* parameter;
        const char* set;
        const char* held;
        const char* line;
    };
    // The first case must be the one that holds its value at {largest}, because the loop reads
    // that value back to fill the mark for all later cases.
    const Case cases[] = {
        {"RenderTexture", "Height", "2000000000", "{largest}",
         "[RenderTexture]: Size 2000000000 of '{name}' is outside 1 to {largest}; {largest} is used."},
        {"RenderTexture", "Width", "0", "1",
         "[RenderTexture]: Size 0 of '{name}' is outside 1 to {largest}; 1 is used."},
        {"Effects\\Per-Mesh-Motionblur", "# Frames", "-1", "1024",
         "[Per-Mesh-Motionblur]: # Frames 4294967295 is above 1024; 1024 is used."},
        {"Effects\\Convolution Blur", "Num Passes", "-1", "0",
         "[Convolution Blur]: Num Passes -1 is outside 0 to 1000; 0 is used."},
        {"Effects\\Glare", "Num Passes", "1001", "1000",
         "[Convolution Blur]: Num Passes 1001 is outside 0 to 1000; 1000 is used."},
        {"Effects\\Convolution Blur (ps 2.0)", "Num Passes", "70000", "1000",
         "[Convolution Blur (ps 2.0)]: Num Passes 70000 is outside 0 to 1000; 1000 is used."},
        {"Effects\\Post Processing", "Scratch Texture Width", "0", "1",
         "[Post Processing]: Scratch size 0 is outside 1 to {largest}; 1 is used."},
        {"Effects\\Post Processing", "Scratch Texture Height", "-1", "{largest}",
         "[Post Processing]: Scratch size 4294967295 is outside 1 to {largest}; {largest} is used."},
        {"PSys\\Particle System (Basic)", "Number Of Particles", "-1", "1048576",
         "[vorlak][particles]: A capacity of 4294967295 particles is outside 1 to 1048576; 1048576 is used."},
        {"PSys\\Particle System (Basic)", "Number Of Particles", "0", "1",
         "[vorlak][particles]: A capacity of 0 particles is outside 1 to 1048576; 1 is used."},
    };
    std::string largest;
    // Replaces every occurrence of mark with value. The next search starts after the inserted
    // text, so a value that contains the mark is not scanned again. For example, with largest
    // "4096", "1 to {largest}" becomes "1 to 4096".
    const auto filled = [&](std::string text, const std::string& mark, const std::string& value) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
        return text;
    };
    std::vector<std::string> lines;
    // Each case gets its own complex and entity name ("held0" in "Complex 0", "held1" in "Complex
    // 1" and so on), so no case changes another case's modifier.
    int complex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.parameter + " " + c.set);
        const std::string name = "held" + std::to_string(complex);
        Create("createmodifier", c.kind, name, "Complex " + std::to_string(complex++));
        // setparam replies OK even when the value is held; the holding shows only in the read back
        // and in the log.
        EXPECT_EQ(m_player.Command("setparam", {c.parameter, c.set}), kOk);
        const std::string read = GetParam(m_player, c.parameter);
        // Filled from the first case's read back, which the Height of 2000000000 has pushed up to
        // the device's largest side.
        if (largest.empty()) {
            largest = read;
            EXPECT_GE(std::stoul(largest), 1024u);
        }
        EXPECT_EQ(read, filled(c.held, "{largest}", largest));
        std::string line = filled(c.line, "{largest}", largest);
        // The render texture's name is read from its own "Name" parameter, which works because
        // Create leaves the new modifier selected.
        if (line.find("{name}") != std::string::npos) line = filled(line, "{name}", GetParam(m_player, "Name"));
        lines.push_back(line);
    }
    // The player must quit before "Error.log" is read, so the file is read only once the player
    // has exited with code 0.
    ASSERT_EQ(m_player.Quit(), 0);
    const std::string errors = m_player.Folder().ReadFile("Error.log");
    for (const std::string& line : lines) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
        // find and rfind agree only when the line occurs exactly once, so each holding is logged
        // once and not repeated.
        EXPECT_EQ(errors.find(line), errors.rfind(line)) << line;
    }
    size_t held = 0;
    // Counts every " is used." in the log; the search moves on by one character so that each match
    // is counted once. The count must equal the number of cases, so nothing else was held along
    // the way.
    for (size_t at = errors.find(" is used."); at != std::string::npos; at = errors.find(" is used.", at + 1)) ++held;
    EXPECT_EQ(held, lines.size()) << errors;
}

TEST_F(ParamCommands, SelectingInAMissingComplexKeepsTheSelection) {
    // After a failed selection the global entity stays selected, which the successful read of
    // "curtl" shows.
    Create("createmodifier", kModifier, "A", "Complex 0");
    RunCases(m_player,
             {
                 {"selectentity", {"$global", "__global__"}, kOk},
                 {"selectentity", {"A", "Nope"}, Failure("Error selecting entity: could not find complex 'Nope'")},
                 {"getparam", {"curtl"}, {{1, "0"}}},
             });
}

TEST_F(ParamCommands, SelectingAMissingEntityOfAComplexSelectsNothing) {
    // Selecting "Z" in an existing complex replies OK but leaves nothing selected. Selecting "a"
    // in "complex 0" then finds "A" despite the case, and the 0.75 set earlier is still there.
    Create("createmodifier", kModifier, "A", "Complex 0");
    RunCases(m_player, {
                           {"setparam", {"Amount", "0.75"}, kOk},
                           {"selectentity", {"Z", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
                           {"selectentity", {"a", "complex 0"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.75"}}},
                       });
}

TEST_F(ParamCommands, AControllerWithoutParametersHasNoneToRead) {
    // The controller created last is selected, and getparam fails on it in the same way as with no
    // selection at all.
    Create("createcontroller", kController, "K", "Complex 0");
    RunCases(m_player, {{"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")}});
}

// Keys take the value type of the target, so there is none to make yet.
TEST_F(ParamCommands, AKeyNeedsATargetToTakeItsTypeFrom) {
    Create("createmodifier", kModifier, "B", "Complex 0");
    // "KF" is created but attached to nothing, so ackf cannot make a key.
    Create("createcontroller", kKeyed, "KF", "Complex 1");
    RunCases(m_player, {{"ackf", {"KF", "Complex 1", "0", "1"}, Failure("Couldn't create keyframe!")}});
}

// A modifier "B" whose "Amount" the keyed controller "KF" drives, both in
// "Complex 0", and a controller "K" without keys in "Complex 2".
class KeyFrameCommands : public PlayerWithPlugin {
protected:
    // Attaching "KF" to "B"'s "Amount" gives its keys a value type. From then on, the key commands
    // below find "KF" by naming "Complex 0", the complex of its target.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "B", "Complex 0");
        Create("createcontroller", kKeyed, "KF", "Complex 1");
        Create("createcontroller", kController, "K", "Complex 2");
        ASSERT_EQ(m_player.Command("attachcontroller", {"KF", "Complex 1", "B", "Amount", "Complex 0"}), kOk);
    }

    // Adds the keys (time and value) in this order and checks that "gckf"
    // then lists them as expected, so that a case about one command starts
    // from keys it can trust.
    void AddKeys(const std::vector<std::pair<std::string, std::string>>& keys, const std::string& listed) {
        for (const auto& [time, value] : keys)
            ASSERT_EQ(m_player.Command("ackf", {"KF", "Complex 0", time, value}), kOk) << time;
        // The listing is time;value; pairs, such as "0;0.;500;0.5;". The extra parentheses keep
        // the comma inside the braces from splitting the macro's arguments.
        ASSERT_EQ(m_player.Command("gckf", {"KF", "Complex 0"}), (Replies{{1, listed}}));
    }
};

TEST_F(KeyFrameCommands, EveryKeyCommandNeedsAKeyFrameableController) {
    struct Lookup {
        std::string entity, complex, failure;
    };
    // Every one of the four lookups fails in its own way: a missing complex, a missing entity, a
    // modifier in place of a controller, and a controller without keys.
    const Lookup lookups[] = {
        {"KF", "Nope", "FAILED. Couldn't find complex 'Nope'"},
        {"Z", "Complex 0", "FAILED. Couldnt find entity 'Z' in complex 'Complex 0'"},
        {"B", "Complex 0", "FAILED. entity 'B' is not a controller!"},
        {"K", "Complex 2", "FAILED: Entity 'K' is not keyframable!"},
    };
    // The arguments after the lookup are well formed, so only the lookup can make a command fail.
    // Each pairing runs as its own RunCases call.
    const std::pair<std::string, std::vector<std::string>> commands[] = {
        {"ackf", {"100", "0.5"}}, {"dckf", {"0"}}, {"uckf", {"0", "100", "0.5"}}, {"gckf", {}}};
    for (const auto& [command, rest] : commands) {
        for (const Lookup& lookup : lookups) {
            std::vector<std::string> arguments{lookup.entity, lookup.complex};
            arguments.insert(arguments.end(), rest.begin(), rest.end());
            RunCases(m_player, {{command, arguments, Failure(lookup.failure)}});
        }
    }
}

TEST_F(KeyFrameCommands, AKeyCommandShortOfArgumentsTakesNone) {
    const std::string tooFewAdd = "Error adding controller key frame: not enough arguments!";
    // Each case is one argument short: ackf takes four, dckf three, uckf five and gckf two. uckf
    // reports its shortage with ackf's text.
    RunCases(
        m_player,
        {
            {"ackf", {"KF", "Complex 0", "0"}, Failure(tooFewAdd), 3},
            {"dckf", {"KF", "Complex 0"}, Failure("Error deleting controller key frame: not enough arguments!"), 2},
            {"uckf", {"KF", "Complex 0", "0", "0"}, Failure(tooFewAdd), 4},
            {"gckf", {"KF"}, Failure("Error getting controller key frames: not enough arguments!"), 1},
        });
}

TEST_F(KeyFrameCommands, KeysAreListedInTheOrderOfTheirTimes) {
    // A controller without keys lists as empty text. The key at 500 is added first, yet the
    // listing puts it after the key at 0, and the lowercase names still find "KF".
    RunCases(m_player, {
                           {"gckf", {"KF", "Complex 0"}, {{1, ""}}},
                           {"ackf", {"KF", "Complex 0", "500", "0.5"}, kOk},
                           {"ackf", {"kf", "complex 0", "0", "0"}, kOk},
                           {"gckf", {"KF", "Complex 0"}, {{1, "0;0.;500;0.5;"}}},
                       });
}

// A key goes before the first key of equal or later time.
TEST_F(KeyFrameCommands, ANewKeyGoesBeforeTheKeysOfItsTime) {
    ASSERT_NO_FATAL_FAILURE(AddKeys({{"0", "0"}, {"500", "0.5"}}, "0;0.;500;0.5;"));
    // The new 0.75 at 500 lists before the 0.5 already at 500.
    RunCases(m_player, {
                           {"ackf", {"KF", "Complex 0", "500", "0.75"}, kOk},
                           {"gckf", {"KF", "Complex 0"}, {{1, "0;0.;500;0.75;500;0.5;"}}},
                       });
}

// Of two keys at one time, the one the index names goes.
TEST_F(KeyFrameCommands, DeletingRemovesTheKeyTheIndexNames) {
    // Indexes count from 0 in listing order: index 1 is 500;0.75 and index 2 is 500;0.5, so
    // deleting index 2 leaves the 0.75.
    ASSERT_NO_FATAL_FAILURE(AddKeys({{"0", "0"}, {"500", "0.5"}, {"500", "0.75"}}, "0;0.;500;0.75;500;0.5;"));
    RunCases(m_player, {
                           {"dckf", {"KF", "Complex 0", "2"}, kOk},
                           {"gckf", {"KF", "Complex 0"}, {{1, "0;0.;500;0.75;"}}},
                       });
}

// Of two keys at one time, the one the index names changes.
TEST_F(KeyFrameCommands, UpdatingChangesTheKeyTheIndexNames) {
    // Adding 0.75 and then 0.5 at 500 lists the 0.5 first. Updating index 2 (the 0.75) to 0.25 at
    // the same time leaves it after the 0.5.
    ASSERT_NO_FATAL_FAILURE(AddKeys({{"0", "0"}, {"500", "0.75"}, {"500", "0.5"}}, "0;0.;500;0.5;500;0.75;"));
    RunCases(m_player, {
                           {"uckf", {"KF", "Complex 0", "2", "500", "0.25"}, kOk},
                           {"gckf", {"KF", "Complex 0"}, {{1, "0;0.;500;0.5;500;0.25;"}}},
                       });
}

TEST_F(KeyFrameCommands, UpdatingMovesTheKeyToItsNewTime) {
    // Index 1 is 500;0.5; moved to 250, it lists between the keys at 0 and 500.
    ASSERT_NO_FATAL_FAILURE(AddKeys({{"0", "0"}, {"500", "0.25"}, {"500", "0.5"}}, "0;0.;500;0.5;500;0.25;"));
    RunCases(m_player, {
                           {"uckf", {"KF", "Complex 0", "1", "250", "0.125"}, kOk},
                           {"gckf", {"KF", "Complex 0"}, {{1, "0;0.;250;0.125;500;0.25;"}}},
                       });
}

TEST_F(KeyFrameCommands, AnIndexOutsideTheKeysIsRefused) {
    ASSERT_NO_FATAL_FAILURE(AddKeys({{"0", "0"}, {"250", "0.125"}, {"500", "0.25"}}, "0;0.;250;0.125;500;0.25;"));
    // With three keys, only indexes 0 to 2 exist, so 3 and -1 are refused. The listing afterwards
    // shows that no key changed.
    RunCases(m_player, {
                           {"dckf", {"KF", "Complex 0", "3"}, Failure("Index out of bounds")},
                           {"dckf", {"KF", "Complex 0", "-1"}, Failure("Index out of bounds")},
                           {"uckf", {"KF", "Complex 0", "3", "0", "1"}, Failure("Index out of bounds")},
                           {"gckf", {"KF", "Complex 0"}, {{1, "0;0.;250;0.125;500;0.25;"}}},
                       });
}

TEST_F(KeyFrameCommands, TheKeysDriveTheTarget) {
    ASSERT_NO_FATAL_FAILURE(AddKeys({{"0", "0"}, {"250", "0.125"}, {"500", "0.25"}}, "0;0.;250;0.125;500;0.25;"));
    // The gcv arguments after the complex are start, end and step, so samples fall at 0, 300, 600
    // and 900. The one at 300 reads 0.125, the value of the key at 250, so the value between two
    // keys is that of the earlier key; 1200 lies past the end and is not sampled.
    RunCases(m_player, {{"gcv", {"B", "Complex 0", "0", "1000", "300"}, {{1, "0.;0.125;0.25;0.25;"}}}});
}

// "K" drives "C"'s "Amount" in "Complex 0" with the time in seconds; "L" in
// "Complex 1" drives nothing; "A" in "Complex 2" is driven by nothing; the
// keyed "KF" drives "B"'s "Amount" in "Complex 3" with four keys.
class SampledValues : public PlayerWithPlugin {
protected:
    // "K" is created in "Complex 1" but is read in "Complex 0" after it is attached to "C", while
    // "L" stays in "Complex 1". The keys of "KF" at 0, 20, 45 and 70 ms carry the values 0 to 3.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "C", "Complex 0");
        Create("createcontroller", kController, "K", "Complex 1");
        ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 1", "C", "Amount", "Complex 0"}), kOk);
        Create("createcontroller", kController, "L", "Complex 1");
        Create("createmodifier", kModifier, "A", "Complex 2");
        Create("createmodifier", kModifier, "B", "Complex 3");
        Create("createcontroller", kKeyed, "KF", "Complex 4");
        ASSERT_EQ(m_player.Command("attachcontroller", {"KF", "Complex 4", "B", "Amount", "Complex 3"}), kOk);
        const std::pair<std::string, std::string> keys[] = {{"0", "0"}, {"20", "1"}, {"45", "2"}, {"70", "3"}};
        for (const auto& [time, value] : keys)
            ASSERT_EQ(m_player.Command("ackf", {"KF", "Complex 3", time, value}), kOk);
    }

    const std::string m_sTooMany = "FAILED. Too many values: at most 1000000 can be sampled at once!";
};

TEST_F(SampledValues, AreTakenFromStartToEndByStep) {
    // Samples fall at 0, 250, 500 and 750, and the end of 1000 is not included. The results read
    // the same whether the target "C" or its controller "K" is named.
    RunCases(m_player, {
                           {"gcv", {"C", "Complex 0", "0", "1000", "250"}, {{1, "0.;0.25;0.5;0.75;"}}},
                           {"gcv", {"K", "Complex 0", "0", "1000", "250"}, {{1, "0.;0.25;0.5;0.75;"}}},
                           // Samples at 0, 25, 50 and 75 fall under four different keys.
                           {"gcv", {"B", "Complex 3", "0", "100", "25"}, {{1, "0.;1.;2.;3.;"}}},
                       });
}

TEST_F(SampledValues, AnEmptyRangeHasNone) {
    // A start equal to or after the end gives an empty reply, not a failure.
    RunCases(m_player, {
                           {"gcv", {"C", "Complex 0", "500", "500", "10"}, {{1, ""}}},
                           {"gcv", {"C", "Complex 0", "600", "500", "10"}, {{1, ""}}},
                       });
}

// A million samples at most, whatever the range.
TEST_F(SampledValues, AreRefusedBeyondAMillion) {
    RunCases(m_player, {
                           {"gcv", {"C", "Complex 0", "0", "2147483647", "1"}, Failure(m_sTooMany)},
                           {"gcv", {"C", "Complex 0", "-2147483648", "2147483647", "4294"}, Failure(m_sTooMany)},
                           {"gcv", {"C", "Complex 0", "0", "1000001", "1"}, Failure(m_sTooMany)},
                       });
}

TEST_F(SampledValues, AreGivenUpToAMillion) {
    // From 0 to 1000000 with step 1 gives exactly 1000000 samples, because the end is not
    // included. Each sample ends with ';', so counting semicolons counts the samples.
    const Replies most = m_player.Command("gcv", {"C", "Complex 0", "0", "1000000", "1"});
    ASSERT_EQ(most.size(), 1u);
    EXPECT_EQ(std::count(most[0].text.begin(), most[0].text.end(), ';'), 1000000);
    EXPECT_EQ(most[0].text.substr(0, 3), "0.;");
}

TEST_F(SampledValues, NeedAStepAboveZero) {
    const std::string noStep = "FAILED. Step must be greater than 0!";
    // A step of zero or below is refused before anything is sampled.
    RunCases(m_player, {
                           {"gcv", {"C", "Complex 0", "0", "1000", "0"}, Failure(noStep)},
                           {"gcv", {"C", "Complex 0", "0", "1000", "-250"}, Failure(noStep)},
                       });
}

TEST_F(SampledValues, NeedAnExistingComplexAndFiveArguments) {
    RunCases(m_player, {
                           {"gcv", {"C", "Nope", "0", "1000", "250"}, Failure("FAILED. Couldn't find complex 'Nope'")},
                           {"gcv",
                            {"C", "Complex 0", "0", "1000"},
                            Failure("Error getting controller values: not enough arguments!"),
                            4},
                       });
}

// A missing entity, a controller without a target and a modifier without one.
TEST_F(SampledValues, AreNoneWithoutAControllerAndItsTarget) {
    // Each case gives an empty reply, not a failure: "Z" does not exist, "L" has no target, and
    // "A" has no controller.
    RunCases(m_player, {
                           {"gcv", {"Z", "Complex 0", "0", "1000", "250"}, {{1, ""}}},
                           {"gcv", {"L", "Complex 1", "0", "1000", "250"}, {{1, ""}}},
                           {"gcv", {"A", "Complex 2", "0", "1000", "250"}, {{1, ""}}},
                       });
}

TEST_F(SampledValues, LeaveTheTargetAtTheLastSample) {
    // Sampling leaves "C"'s "Amount" at the last sample, 0.75, as the read back afterwards shows.
    RunCases(m_player, {
                           {"gcv", {"C", "Complex 0", "0", "1000", "250"}, {{1, "0.;0.25;0.5;0.75;"}}},
                           {"selectentity", {"C", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.75"}}},
                       });
}

using TimelineCommands = DrivenModifier;

TEST_F(TimelineCommands, PlacingNeedsAnExistingComplexAndSlot) {
    const std::string outside = "FAILED: Index out of bounds";
    // The nsi arguments are slot, complex, start and end. A new timeline has slots 0 to 5, so 6
    // and -1 are outside.
    RunCases(m_player, {
                           {"nsi", {"0", "Nope", "1000", "2000"}, Failure("FAILED: Couldn't find complex 'Nope'")},
                           {"nsi", {"6", "Complex 0", "1000", "2000"}, Failure(outside)},
                           {"nsi", {"-1", "Complex 0", "1000", "2000"}, Failure(outside)},
                       });
    // "9." shows that none of the refused items was placed.
    EXPECT_EQ(DrawnAt(1500), "9.");
}

TEST_F(TimelineCommands, APlacedItemRunsItsComplexWithinItsInterval) {
    // Before any item is placed, the complex does not run and the marker stays.
    EXPECT_EQ(DrawnAt(1500), "9.");
    RunCases(m_player, {{"nsi", {"0", "Complex 0", "1000", "2000"}, kOk}});
    // The item runs from 1000 up to but not including 2000. At 1500 the value is 1.5; at 500 and
    // at 2000 the marker "9." stays.
    EXPECT_EQ(DrawnAt(1500), "1.5");
    EXPECT_EQ(DrawnAt(500), "9.");
    EXPECT_EQ(DrawnAt(2000), "9.");
}

TEST_F(TimelineCommands, MovingNeedsAnExistingItemAndSlot) {
    const std::string outside = "FAILED: Index out of bounds";
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "1000", "2000"}), kOk);
    // The usi arguments start with the source slot, the index within it and the target slot. The
    // cases name an index 1 where slot 0 holds only index 0, a target slot 6 and a source slot 6.
    RunCases(m_player, {
                           {"usi", {"0", "1", "1", "0", "3000", "4000"}, Failure(outside)},
                           {"usi", {"0", "0", "6", "0", "3000", "4000"}, Failure(outside)},
                           {"usi", {"6", "0", "1", "0", "3000", "4000"}, Failure(outside)},
                       });
    // The item still runs where it was placed, so the refused moves changed nothing.
    EXPECT_EQ(DrawnAt(1500), "1.5");
}

TEST_F(TimelineCommands, MovingAnItemToAnotherSlotGivesItTheNewInterval) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "1000", "2000"}), kOk);
    // The last two arguments are the new interval. The fourth argument is 12345 here and 0
    // elsewhere, with the same outcome.
    RunCases(m_player, {{"usi", {"0", "0", "1", "12345", "3000", "4000"}, kOk}});
    EXPECT_EQ(DrawnAt(1500), "9.");
    EXPECT_EQ(DrawnAt(3500), "3.5");
}

TEST_F(TimelineCommands, MovingAnItemWithinItsSlotGivesItTheNewInterval) {
    ASSERT_EQ(m_player.Command("nsi", {"1", "Complex 0", "3000", "4000"}), kOk);
    // The source and target slot are both 1, so the item only gets the new interval.
    RunCases(m_player, {{"usi", {"1", "0", "1", "0", "5000", "6000"}, kOk}});
    EXPECT_EQ(DrawnAt(3500), "9.");
    EXPECT_EQ(DrawnAt(5500), "5.5");
}

TEST_F(TimelineCommands, ErasingNeedsAnExistingItem) {
    ASSERT_EQ(m_player.Command("nsi", {"1", "Complex 0", "5000", "6000"}), kOk);
    // esi takes a slot and an index. Slot 0 is empty, so its index 0 is outside.
    RunCases(m_player, {
                           {"esi", {"1"}, Failure("Error erasing sequencer-item info: not enough arguments!"), 1},
                           {"esi", {"0", "0"}, Failure("FAILED: Index out of bounds")},
                       });
    // The item in slot 1 still runs, so neither refused erase touched it.
    EXPECT_EQ(DrawnAt(5500), "5.5");
}

TEST_F(TimelineCommands, AnErasedItemNoLongerRuns) {
    ASSERT_EQ(m_player.Command("nsi", {"1", "Complex 0", "5000", "6000"}), kOk);
    RunCases(m_player, {
                           {"esi", {"1", "0"}, kOk},
                           {"esi", {"1", "0"}, Failure("FAILED: Index out of bounds")},
                       });
    EXPECT_EQ(DrawnAt(5500), "9.");
}

TEST_F(TimelineCommands, ASlotCountAbove4096IsRefused) {
    const std::string badCount = "Error setting slot count: invalid count.";
    // Both refused counts leave the six slots: slot 5 still takes an item, while slot 6 does not.
    RunCases(m_player, {
                           {"ssc", {"-1"}, Failure(badCount)},
                           {"ssc", {"4097"}, Failure(badCount)},
                           // The six slots of a new timeline are left.
                           {"nsi", {"5", "Complex 0", "0", "1000"}, kOk},
                           {"nsi", {"6", "Complex 0", "0", "1000"}, Failure("FAILED: Index out of bounds")},
                       });
}

// Items in the slots that go are dropped with them.
TEST_F(TimelineCommands, TheSlotCountSetsTheSlotsItemsCanTake) {
    const std::string outside = "FAILED: Index out of bounds";
    RunCases(m_player, {
                           {"ssc", {"4096"}, kOk},
                           {"nsi", {"4095", "Complex 0", "0", "1000"}, kOk},
                           {"ssc", {"2"}, kOk},
                           {"esi", {"4095", "0"}, Failure(outside)},
                           {"nsi", {"2", "Complex 0", "0", "1000"}, Failure(outside)},
                           {"nsi", {"1", "Complex 0", "0", "1000"}, kOk},
                       });
    // The item placed in slot 1 over 0 to 1000 runs at 500, giving 0.5.
    EXPECT_EQ(DrawnAt(500), "0.5");
}

TEST_F(DebugLogged, PlacingAnItemIsLogged) {
    RunCases(m_player, {{"nsi", {"0", "Complex 0", "1000", "2000"}, kOk}});
    EXPECT_EQ(m_player.Quit(), 0);
    const std::string debug = m_player.Folder().ReadFile("Debug.log");
    // The line must match exactly, spacing and "\r\n" line ending included.
    EXPECT_NE(debug.find("Creating sequencer item: 'Complex 0' slot:0 start: 1000 end: 2000\r\n"), std::string::npos)
        << debug;
}

TEST_F(DrivenModifier, AStoppedClockStandsAtTheTimeSet) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    // Without play, the clock stays where "st" set it, even after time passes and another frame is
    // drawn.
    EXPECT_EQ(DrawnAt(2500), "2.5");
    Sleep(50);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "2.5");
}

// Running, the frames drawn follow the clock.
TEST_F(DrivenModifier, ARunningClockMovesTheFramesOn) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    // Playing draws frames on its own, so "Amount" is read here without "df".
    EXPECT_EQ(m_player.Command("play"), kOk);
    Sleep(100);
    const float first = Amount();
    Sleep(100);
    // 200 ms of play must have moved the value past the first reading.
    EXPECT_GT(Amount(), first);
    // Setting the time while playing jumps the clock to 5 s. The upper bound of 9 allows a slow
    // machine several seconds, yet still shows the clock did not run far past the time set.
    EXPECT_EQ(m_player.Command("st", {"5000"}), kOk);
    Sleep(50);
    const float set = Amount();
    EXPECT_GE(set, 5.0f);
    EXPECT_LT(set, 9.0f);
}

// Paused, every frame is drawn at the time it stands at, until it plays on.
TEST_F(DrivenModifier, APausedClockHoldsTheFramesUntilItPlays) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    ASSERT_EQ(m_player.Command("play"), kOk);
    // Paused far from 0, where playing on starts the clock again today, so
    // that the frames before and after cannot agree by chance.
    ASSERT_EQ(m_player.Command("st", {"5000"}), kOk);
    Sleep(50);
    // Once paused, a frame drawn now and one drawn 100 ms later must show the same value.
    EXPECT_EQ(m_player.Command("pause"), kOk);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    const float paused = Amount();
    Sleep(100);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    EXPECT_EQ(Amount(), paused);
    // Play resumes with pause followed by play, and the polling loop below waits up to 5 s for the
    // value to move.
    EXPECT_EQ(m_player.Command("pause"), kOk);
    EXPECT_EQ(m_player.Command("play"), kOk);
    // Playing on moves the frames on, however long a loaded machine takes
    // to draw the next one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Amount() == paused && std::chrono::steady_clock::now() < end) Sleep(20);
    EXPECT_NE(Amount(), paused);
}

// The clock is the music's position: play continues from a time set while
// stopped, and from where a pause left it. The clock may not run ahead of
// the time that passed for the test (plus a frame's rounding), however slow
// the machine.
TEST_F(DrivenModifier, PlayContinuesFromTheSetTimeAndResumesAfterPause) {
    using Clock = std::chrono::steady_clock;
    // Returns the time passed since the given point, plus 0.05 s for a frame's rounding. For
    // example, 0.1 s after "started" the first reading must stay below about 3.15.
    const auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<float>(Clock::now() - since).count() + 0.05f;
    };
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    EXPECT_EQ(m_player.Command("st", {"3000"}), kOk);
    const auto started = Clock::now();
    EXPECT_EQ(m_player.Command("play"), kOk);
    Sleep(100);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    const float playing = Amount();
    // Play starts from the 3 s set while stopped, not from 0.
    EXPECT_GE(playing, 3.0f);
    EXPECT_LT(playing, 3.0f + seconds(started));

    EXPECT_EQ(m_player.Command("pause"), kOk);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    const float paused = Amount();
    // Pausing keeps the clock at or after the last value read while playing.
    EXPECT_GE(paused, playing);
    Sleep(100);
    const auto resumed = Clock::now();
    EXPECT_EQ(m_player.Command("play"), kOk);
    Sleep(50);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    // After resuming, the clock continues from the paused value and moves on by no more than the
    // time since resuming.
    EXPECT_GE(Amount(), paused);
    EXPECT_LT(Amount(), paused + seconds(resumed));
}

// A recording drives the clock itself: play changes nothing, and every frame
// is drawn one frame's time after the one before, at k x 1000 / 60 ms,
// whatever time the frames take.
TEST_F(VideoRecording, TheRecordingDrivesTheClockFrameByFrame) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "100000"}), kOk);
    EXPECT_EQ(m_player.Command("play"), kOk);
    // The frame times are k * 1000 / 60 ms in integer division (0, 16, 33, 50, and so on) for 6000
    // frames, which stay inside the item's 100000 ms. The list rises steadily, which binary_search
    // needs.
    auto frameTimes = [] {
        std::vector<int> times;
        for (int k = 0; k < 6000; ++k) times.push_back(k * 1000 / 60);
        return times;
    }();
    int last = -1;
    for (int reading = 0; reading < 3; ++reading) {
        Sleep(100);
        // "Amount" is the time in seconds, so multiplying by 1000 and rounding gives milliseconds
        // that must hit one of the frame times exactly.
        const int time = static_cast<int>(std::lround(Amount() * 1000.0f));
        EXPECT_TRUE(std::binary_search(frameTimes.begin(), frameTimes.end(), time)) << time;
        // Each reading must land on a later frame than the one before.
        EXPECT_GT(time, last);
        last = time;
    }
    // The recording is written into the player's folder under the name "bla.01.avi".
    EXPECT_TRUE(std::filesystem::exists(m_player.Folder() / "bla.01.avi"));
}

TEST_F(DrivenModifier, ResetKeepsOnlyTheGlobalComplexAndEmptiesTheTimeline) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    ASSERT_EQ(m_player.Command("play"), kOk);
    // Reset clears the selection and removes "Complex 0" and the timeline's item, and no complex
    // "__unused__" is left; the global entity remains, with "curtl" at 0.
    RunCases(
        m_player,
        {
            {"reset", {}, kOk},
            {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
            {"selectentity", {"C", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
            {"selectentity",
             {"K", "__unused__"},
             Failure("Error selecting entity: could not find complex '__unused__'")},
            {"esi", {"0", "0"}, Failure("FAILED: Index out of bounds")},
            {"selectentity", {"$global", "__global__"}, kOk},
            {"getparam", {"curtl"}, {{1, "0"}}},
        });
}

// The names are free again, and the clock stands at 0.
TEST_F(DrivenModifier, AfterAResetTheNamesAreFreeAndTheClockStandsAtZero) {
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    ASSERT_EQ(m_player.Command("play"), kOk);
    ASSERT_EQ(m_player.Command("reset"), kOk);
    // The same names can be created again after the reset.
    Create("createmodifier", kModifier, "C", "Complex 0");
    Create("createcontroller", kController, "K", "Complex 1");
    ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 1", "C", "Amount", "Complex 0"}), kOk);
    ASSERT_EQ(m_player.Command("selectentity", {"C", "Complex 0"}), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    // No play is sent after the reset. A frame drawn 100 ms later reads "0.", so the clock stood
    // at 0 and was not left running.
    Sleep(100);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "0.");
}

TEST_F(DrivenModifier, ResetWorksWithoutTheGlobalEntity) {
    // Reset succeeds even after the global entity has been deleted, and the scene's complexes are
    // still removed.
    RunCases(
        m_player,
        {
            {"delen", {"$global", "__global__"}, kOk},
            {"reset", {}, kOk},
            {"selectentity", {"C", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
        });
}

TEST(PlayerState, MsgTakesTheTextOnTopOfTheStack) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    // msg takes the single text pushed for it.
    RunCases(player, {{"msg", {"Hello"}, kOk}});
}

// "push" pushes its own text.
TEST(PlayerState, PushPushesItsOwnText) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    // The trailing 1 is passed to RunCases, as in the other short-argument cases.
    RunCases(player, {{"push", {}, kOk, 1}});
    EXPECT_EQ(player.Command("push"), kOk);
    EXPECT_EQ(player.Command("push"), kOk);
    // Two more pushes leave "push" texts on the stack, and selectentity takes them as its entity
    // and complex, so it looks for a complex named "push".
    EXPECT_EQ(player.Command("selectentity"), Failure("Error selecting entity: could not find complex 'push'"));
}

TEST(PlayerState, TheCurrentDirectoryMovesRelativeToItself) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    player.Folder().AddDirectory("sub/inner");
    // Each successful setcurdir moves relative to the current directory. After "sub", a second
    // "sub" fails because there is no "sub/sub"; "inner" then succeeds, and "../.." returns to the
    // start, where "sub" works again.
    RunCases(player, {
                         {"setcurdir", {"missing"}, Failure("FAILED. Could not set current directory 'missing'")},
                         {"setcurdir", {"sub"}, kOk},
                         // Relative to the new directory now.
                         {"setcurdir", {"sub"}, Failure("FAILED. Could not set current directory 'sub'")},
                         {"setcurdir", {"inner"}, kOk},
                         {"setcurdir", {"../.."}, kOk},
                         {"setcurdir", {"sub"}, kOk},
                     });
}

TEST(PlayerState, TheLogsAndTheFileListStayWhereThePlayerStarted) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    player.Folder().AddFile("elsewhere/filelist.txt", "kept");
    // The current directory moves to "elsewhere" before an error is logged and before dumpfiles is
    // switched on.
    RunCases(player,
             {
                 {"setcurdir", {"elsewhere"}, kOk},
                 {"selectentity", {"X", "Nope"}, Failure("Error selecting entity: could not find complex 'Nope'")},
                 {"selectentity", {"$global", "__global__"}, kOk},
                 {"setparam", {"dumpfiles", "true"}, kOk},
             });
    EXPECT_EQ(player.Quit(), 0);
    // The file list in "elsewhere" keeps its text, and no logs appear there; the error log and a
    // new file list are found in the folder where the player started.
    EXPECT_EQ(player.Folder().ReadFile("elsewhere/filelist.txt"), "kept");
    for (const char* name : {"Error.log", "Info.log"})
        EXPECT_FALSE(std::filesystem::exists(player.Folder() / (std::string("elsewhere/") + name))) << name;
    EXPECT_NE(player.Folder().ReadFile("Error.log").find("could not find complex 'Nope'"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(player.Folder() / "filelist.txt"));
}

TEST(PlayerState, ADemoLengthBelowOneIsRefused) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    const std::string negative = "FAILED: Interval's length has been set negative!";
    // Both zero and a negative length are refused with the same text.
    RunCases(player, {
                         {"setdemolength", {"0"}, Failure(negative)},
                         {"setdemolength", {"-5"}, Failure(negative)},
                     });
}

TEST(PlayerState, TheDemoEndsAtTheLengthSet) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    // At 999 the demo has not reached its length of 1000, so 100 ms later the player still answers
    // an unknown command.
    RunCases(player, {
                         {"setdemolength", {"1000"}, kOk},
                         {"st", {"999"}, kOk},
                     });
    Sleep(100);
    EXPECT_EQ(player.Send(1, "bogus"), Failure("Unrecognized command 'bogus'"));
    // The reply is not checked, because the player may end before it answers.
    player.Command("st", {"1000"});
    // The main loop ends at the end of the demo; the connection goes with it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool answered = true;
    // Polls for up to 5 s until a sent command gets no reply, so a slow shutdown does not fail the
    // test.
    while (answered && std::chrono::steady_clock::now() < end) {
        answered = !player.Send(1, "bogus").empty();
        Sleep(10);
    }
    EXPECT_FALSE(answered);
}

}  // namespace
