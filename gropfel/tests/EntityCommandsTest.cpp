#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"

namespace {

using EntityCommands = PlayerWithPlugin;

TEST_F(EntityCommands, CreationNamesEachNewComplexWithTheFirstFreeNumber) {
    RunCases(m_player,
             {
                 {"createmodifier", {kModifier, "A"}, {{1, "OK;Complex 0"}}},
                 {"CreateModifier", {"plugin\\test modifier", "B"}, {{1, "OK;Complex 1"}}},
                 {"createcontroller", {kController, "K"}, {{1, "OK;Complex 2"}}},
                 {"createmodifier", {"Plugin\\Nothing", "X"}, Failure("Error finding factory for modifier 'X'")},
                 {"createcontroller", {"Plugin\\Nothing", "X"}, Failure("Error finding factory for controller 'X'")},
                 {"createcontroller",
                  {kModifier, "X"},
                  Failure("Error creating entity! The created entity is no controller! (Typename 'Plugin\\Test "
                          "Modifier').")},
                 {"createmodifier",
                  {kController, "X"},
                  Failure("Error creating entity! The created entity is no modifier! (Typename 'Plugin\\Test "
                          "Controller').")},
                 {"createmodifier", {kModifier}, Failure("Error creating modifier: not enough arguments!"), 1},
                 {"createcontroller", {}, Failure("Error creating controller: not enough arguments!")},
                 // The emptied complex keeps its place under another name, so
                 // its number is free again.
                 {"delen", {"A", "Complex 0"}, kOk},
                 {"createmodifier", {kModifier, "C"}, {{1, "OK;Complex 0"}}},
                 {"createmodifier", {kModifier, "D"}, {{1, "OK;Complex 3"}}},
             });
    // The entity created last is selected.
    EXPECT_EQ(m_player.Command("setparam", {"Amount", "0.5"}), kOk);
    EXPECT_EQ(m_player.Command("selectentity", {"D", "Complex 3"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "0.5");
}

TEST_F(EntityCommands, ConnectingMergesComplexesAndARefusalChangesNothing) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createmodifier", kModifier, "B", "Complex 1");
    Create("createmodifier", kModifier, "C", "Complex 2");
    Create("createcontroller", kController, "K", "Complex 3");
    Create("createcontroller", kController, "L", "Complex 4");
    ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 3", "B", "Amount", "Complex 1"}), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 1", "0", "10000"}), kOk);

    const std::string cyclic = "AddEdge failed: DAG would be cyclic otherwise.";
    RunCases(
        m_player,
        {
            {"conmods",
             {"A", "Nope", "0", "B", "Complex 1", "0"},
             Failure("Error connecting modifiers: Couldn't find complecis for both modifiers.")},
            {"conmods",
             {"A", "Complex 0", "0", "B", "Nope", "0"},
             Failure("Error connecting modifiers: Couldn't find complecis for both modifiers.")},
            {"conmods", {"Z", "Complex 0", "0", "B", "Complex 1", "0"}, Failure("Error: Couldn't find both modifiers")},
            {"conmods", {"A", "Complex 0", "0", "Z", "Complex 1", "0"}, Failure("Error: Couldn't find both modifiers")},
            {"conmods",
             {"A", "Complex 0", "0", "L", "Complex 4", "0"},
             Failure("Error: Not both entities are modifiers!")},
            {"conmods", {"A", "Complex 0", "1", "B", "Complex 1", "0"}, Failure("Output slot 1 does not exist!")},
            {"conmods", {"A", "Complex 0", "0", "B", "Complex 1", "-1"}, Failure("Input slot -1 does not exist!")},
            {"conmods", {"A", "Complex 0", "0", "$global", "__global__", "0"}, Failure("Input slot 0 does not exist!")},
            {"conmods", {"A", "Complex 0", "0", "A", "Complex 0", "0"}, Failure(cyclic)},
            {"conmods",
             {"A", "Complex 0", "0", "B", "Complex 1"},
             Failure("Error connecting modifier: not enough arguments!"),
             5},
            // Nothing moved or was renamed.
            {"selectentity", {"A", "Complex 0"}, kOk},
            {"selectentity", {"B", "Complex 1"}, kOk},
            {"conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}, kOk},
            {"selectentity", {"B", "Complex 1"}, Failure("Error selecting entity: could not find complex 'Complex 1'")},
            {"selectentity", {"B", "Complex 0"}, kOk},
        });
    // The timeline entry of B's old complex runs the merged one, controller
    // included.
    EXPECT_EQ(m_player.Command("st", {"500"}), kOk);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "0.5");

    Create("createmodifier", kModifier, "D", "Complex 1");
    Create("createmodifier", kModifier, "E", "Complex 3");
    RunCases(
        m_player,
        {
            // A cycle through two and through three modifiers.
            {"conmods", {"B", "Complex 0", "0", "A", "Complex 0", "0"}, Failure(cyclic)},
            {"conmods", {"B", "Complex 0", "0", "C", "Complex 2", "0"}, kOk},
            {"conmods", {"C", "Complex 0", "0", "A", "Complex 0", "0"}, Failure(cyclic)},
            {"selectentity", {"A", "Complex 0"}, kOk},
            // Of two complexes of one name the last one is taken.
            {"renamecplx", {"D", "Twin"}, kOk},
            {"renamecplx", {"E", "Twin"}, kOk},
            {"conmods", {"A", "Complex 0", "0", "D", "Twin", "0"}, Failure("Error: Couldn't find both modifiers")},
            {"conmods", {"A", "Complex 0", "0", "E", "Twin", "0"}, kOk},
            {"selectentity", {"D", "Twin"}, kOk},
            // Within one complex the complex is still named unused.
            {"conmods", {"B", "Complex 0", "0", "E", "Complex 0", "0"}, kOk},
            {"selectentity", {"E", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
        });
}

TEST_F(EntityCommands, AttachingTakesFiveArgumentsAndNeedsAControllerAndAParameter) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createcontroller", kController, "K", "Complex 1");
    Create("createcontroller", kController, "L", "Complex 2");
    const std::string tooFew = "FAILED.Error attaching controller: not enough arguments!";
    const std::string noComplex = "FAILED. Could not attach controller: one or both complecis have not been found.";
    const std::string noVertex = "FAILED. At least one complex vertex couldn't be found.";
    RunCases(
        m_player,
        {
            // Short of arguments, only the top one is taken.
            {"attachcontroller", {"K", "Complex 1", "A", "Amount"}, Failure(tooFew), 3},
            {"attachcontroller", {"K"}, Failure(tooFew)},
            {"attachcontroller", {}, Failure(tooFew)},
            {"attachcontroller", {"K", "Nope", "A", "Amount", "Complex 0"}, Failure(noComplex)},
            {"attachcontroller", {"K", "Complex 1", "A", "Amount", "Nope"}, Failure(noComplex)},
            {"attachcontroller", {"Z", "Complex 1", "A", "Amount", "Complex 0"}, Failure(noVertex)},
            {"attachcontroller", {"K", "Complex 1", "Z", "Amount", "Complex 0"}, Failure(noVertex)},
            {"attachcontroller",
             {"A", "Complex 0", "A", "Amount", "Complex 0"},
             Failure("FAILED. Entity 'A' is not a controller!")},
            {"attachcontroller",
             {"K", "Complex 1", "A", "Nope", "Complex 0"},
             Failure("FAILED. CKWParamBlock::GetByName failed: Could not find object with name 'Nope'!")},
            // A controller has no parameters to drive.
            {"attachcontroller",
             {"K", "Complex 1", "L", "Amount", "Complex 2"},
             Failure("FAILED. CKWParamBlock::GetByName failed: Could not find object with name 'Amount'!")},
            {"attachcontroller", {"K", "Complex 1", "A", "amount", "Complex 0"}, kOk},
            {"selectentity", {"K", "Complex 1"}, Failure("Error selecting entity: could not find complex 'Complex 1'")},
            {"selectentity", {"K", "Complex 0"}, kOk},
            {"gcv", {"A", "Complex 0", "0", "1000", "500"}, {{1, "0.;0.5;"}}},
        });
}

TEST_F(EntityCommands, DeletingAConnectionSplitsOffTheDisconnectedPart) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createmodifier", kModifier, "B", "Complex 1");
    Create("createcontroller", kController, "K", "Complex 2");
    ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 2", "B", "Amount", "Complex 1"}), kOk);
    // Two edges from A to B: removing one leaves the graph whole.
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 0", "0"}), kOk);
    ASSERT_EQ(m_player.Command("renamecplx", {"A", "Main"}), kOk);
    RunCases(m_player, {
                           {"delcon", {"A", "B"}, kUnderflow},
                           {"delcon", {"A", "B", "Nope"}, Failure("Couldn't find entity 'A'")},
                           {"delcon", {"Z", "B", "Main"}, Failure("Couldn't find entity 'Z'")},
                           {"delcon", {"A", "Z", "Main"}, Failure("Couldn't find entity 'Z'")},
                           {"delcon", {"B", "A", "Main"}, Failure("FAILED. No connection between 'B' and 'A'")},
                           {"delcon", {"K", "A", "Main"}, Failure("FAILED. No connection between 'K' and 'A'")},
                           {"delcon", {"A", "B", "Main"}, kOk},
                           {"delcon", {"A", "B", "Main"}, {{1, "OK;Complex 0"}}},
                           {"selectentity", {"B", "Complex 0"}, kOk},
                           {"selectentity", {"K", "Complex 0"}, kOk},
                           // A controller's connection runs from the entity it drives.
                           {"delcon", {"K", "B", "Complex 0"}, {{1, "OK;Complex 1"}}},
                           {"selectentity", {"K", "Complex 1"}, kOk},
                           {"delcon", {"K", "B", "Complex 1"}, Failure("Couldn't find entity 'B'")},
                           {"selectentity", {"A", "Main"}, kOk},
                       });
}

// Whatever referred to a deleted entity (the selection, a consumer's input,
// a controller's target, a parameter's controller) lets go of it; the
// sanitizer build checks that nothing reads it afterwards.
TEST_F(EntityCommands, DeletingAnEntityLeavesNothingPointingAtIt) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createmodifier", kModifier, "B", "Complex 1");
    Create("createcontroller", kController, "K", "Complex 2");
    ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 2", "B", "Amount", "Complex 1"}), kOk);
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    RunCases(
        m_player,
        {
            {"delen", {}, Failure("Error deleting entity: Too few arguments!")},
            {"delen", {"A"}, Failure("Error deleting entity: Too few arguments!"), 1},
            {"delen", {"Z", "Complex 0"}, Failure("OnDeleteEntity Couldn't find vertex named Z!")},
            {"delen", {"A", "Nope"}, Failure("OnDeleteEntity Couldn't find vertex named A!")},
            {"selectentity", {"A", "Complex 0"}, kOk},
            {"delen", {"A", "Complex 0"}, kOk},
            {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
            // The complex is renamed although B and K remain in it.
            {"selectentity", {"B", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
            {"selectentity", {"B", "__unused__"}, kOk},
            {"renamecplx", {"B", "Rest"}, kOk},
            {"st", {"500"}, kOk},
            {"df", {"false"}, kOk},
            {"getparam", {"Amount"}, {{1, "0.5"}}},
            {"delen", {"K", "Rest"}, kOk},
            {"renamecplx", {"B", "Rest"}, kOk},
            {"st", {"750"}, kOk},
            {"df", {"false"}, kOk},
            {"getparam", {"Amount"}, {{1, "0.5"}}},
            {"delen", {"B", "Rest"}, kOk},
            {"df", {"false"}, kOk},
        });

    // A controller whose target went is left without one.
    Create("createmodifier", kModifier, "C", "Complex 0");
    Create("createcontroller", kController, "L", "Complex 1");
    RunCases(m_player, {
                           {"attachcontroller", {"L", "Complex 1", "C", "Amount", "Complex 0"}, kOk},
                           {"gcv", {"L", "Complex 0", "0", "1000", "500"}, {{1, "0.;0.5;"}}},
                           {"delen", {"C", "Complex 0"}, kOk},
                           {"renamecplx", {"L", "Rest"}, kOk},
                           {"gcv", {"L", "Rest", "0", "1000", "500"}, {{1, ""}}},
                           {"delen", {"L", "Rest"}, kOk},
                       });
}

TEST_F(EntityCommands, RenamingFindsTheEntityOrTheFirstComplexHoldingIt) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createmodifier", kModifier, "Twin", "Complex 1");
    ASSERT_EQ(m_player.Command("setparam", {"Amount", "0.5"}), kOk);
    Create("createmodifier", kModifier, "Twin", "Complex 2");
    RunCases(m_player,
             {
                 {"renameentity", {}, Failure("Error renaming entity: Too few arguments!")},
                 {"renameentity", {"A", "Complex 0"}, Failure("Error renaming entity: Too few arguments!"), 2},
                 {"renameentity", {"Z", "Complex 0", "Y"}, Failure("Error reniming entity 'Z': couldn't find entity.")},
                 {"renameentity", {"A", "Nope", "Y"}, Failure("Error reniming entity 'A': couldn't find entity.")},
                 {"renameentity", {"a", "complex 0", "Renamed"}, kOk},
                 {"selectentity", {"A", "Complex 0"}, kOk},
                 {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
                 {"selectentity", {"Renamed", "Complex 0"}, kOk},
                 {"getparam", {"Amount"}, {{1, "0.25"}}},

                 {"renamecplx", {}, Failure("Error renaming complex: not enough arguments")},
                 {"renamecplx", {"Renamed"}, Failure("Error renaming complex: not enough arguments"), 1},
                 {"renamecplx", {"Z", "X"}, Failure("FAILED. Couldn't find complex holding entity 'Z'")},
                 {"renamecplx", {"Renamed", "Mine"}, kOk},
                 {"selectentity", {"Renamed", "Mine"}, kOk},
                 {"selectentity",
                  {"Renamed", "Complex 0"},
                  Failure("Error selecting entity: could not find complex 'Complex 0'")},
                 {"renamecplx", {"twin", "First"}, kOk},
                 {"selectentity", {"Twin", "First"}, kOk},
                 {"getparam", {"Amount"}, {{1, "0.5"}}},
                 {"selectentity", {"Twin", "Complex 2"}, kOk},
             });
}

TEST_F(EntityCommands, SlotsOutputsAndExportDescribeOnlyModifiers) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createcontroller", kController, "K", "Complex 1");
    const std::string tooFew = "FAILED: Error sending modifier-slot info: not enough arguments!";
    const std::string noScene = "Type error: Selected entity seems not to be a scene!";
    RunCases(m_player,
             {
                 {"slots", {"A"}, {{2, "1;1"}, {1, "OK"}}},
                 {"slots", {"$global"}, {{2, "0;0"}, {1, "OK"}}},
                 {"slots", {"K"}, Failure("FAILED: entity is no modifier!")},
                 {"slots", {"Z"}, Failure("FAILED: Modifier not found")},
                 {"slots", {}, Failure(tooFew)},

                 {"osi", {"A", "0"}, {{1, "class vorlak::ITexture;class vorlak::ITexture;"}}},
                 {"osi", {"A", "1"}, {{1, "<N/A>;<N/A>;<N/A>"}}},
                 {"osi", {"A", "-1"}, {{1, "<N/A>;<N/A>;<N/A>"}}},
                 {"osi", {"K", "0"}, Failure("FAILED: Error: entity is no modifier!")},
                 {"osi", {"Z", "0"}, Failure("FAILED: Modifier not found")},
                 {"osi", {"A"}, Failure(tooFew), 1},

                 {"expsc", {"A", "Complex 0", "scene.vlk", "True"}, Failure(noScene)},
                 {"expsc", {"K", "Complex 1", "scene.vlk", "false"}, Failure(noScene)},
                 {"expsc", {"Z", "Complex 0", "scene.vlk", "True"}, Failure("Couldn't find entity 'Z'")},
                 {"expsc", {"A", "Nope", "scene.vlk", "True"}, Failure("Couldn't find entity 'A'")},
                 {"expsc", {"A", "Complex 0", "scene.vlk"}, Failure("Error exporting scene: not enough arguments!"), 3},
             });
    EXPECT_FALSE(std::filesystem::exists(m_player.Folder() / "scene.vlk"));
}

}  // namespace
