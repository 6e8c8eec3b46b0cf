/*
 * Drives a player process with a test plug-in through its entity commands: creating modifiers and
 * controllers into numbered complexes, connecting them, attaching controllers, removing
 * connections, deleting, renaming and describing slots. Each fixture derives from PlayerWithPlugin
 * and builds a small graph in SetUp with Create and Command. Each test then hands RunCases a list
 * of cases, each a command, its arguments and the replies expected, run in order against the same
 * player. The cases depend on one another: a later case's complex name follows from how earlier
 * ones merged, split or renamed complexes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"

namespace {

using EntityCommands = PlayerWithPlugin;

// Numbers count across modifiers and controllers alike, 0, 1, 2. The second case spells both the
// command and the type name in lower case and is still served.
TEST_F(EntityCommands, EachNewEntityGetsAComplexNamedWithTheFirstFreeNumber) {
    RunCases(m_player, {
                           {"createmodifier", {kModifier, "A"}, {{1, "OK;Complex 0"}}},
                           {"CreateModifier", {"plugin\\test modifier", "B"}, {{1, "OK;Complex 1"}}},
                           {"createcontroller", {kController, "K"}, {{1, "OK;Complex 2"}}},
                       });
}

// A refused creation leaves no complex behind, so the next one still takes
// number 0.
TEST_F(EntityCommands, ARefusedCreationNamesTheFaultAndTakesNoNumber) {
    // The factory errors name the entity being created ('X'), not the type asked for. A type of
    // the wrong kind is named by its type name instead.
    RunCases(m_player,
             {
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
             });
    // Six refusals in a row, and the first success still takes number 0, so none of them held a
    // number.
    Create("createmodifier", kModifier, "A", "Complex 0");
}

// The emptied complex keeps its place under another name, so its number is
// free again.
TEST_F(EntityCommands, TheNumberOfAnEmptiedComplexIsFreeAgain) {
    // A, B and K take 0, 1 and 2; deleting A empties 0, so C gets 0 again and D skips the held 1
    // and 2 to take 3.
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createmodifier", kModifier, "B", "Complex 1");
    Create("createcontroller", kController, "K", "Complex 2");
    RunCases(m_player, {
                           {"delen", {"A", "Complex 0"}, kOk},
                           {"createmodifier", {kModifier, "C"}, {{1, "OK;Complex 0"}}},
                           {"createmodifier", {kModifier, "D"}, {{1, "OK;Complex 3"}}},
                       });
}

// The setparam goes to D, the last created. D reads 0.5, while A, never set, keeps 0.25, the value
// an untouched test modifier reads.
TEST_F(EntityCommands, TheEntityCreatedLastIsSelected) {
    Create("createmodifier", kModifier, "A", "Complex 0");
    Create("createmodifier", kModifier, "D", "Complex 1");
    EXPECT_EQ(m_player.Command("setparam", {"Amount", "0.5"}), kOk);
    EXPECT_EQ(m_player.Command("selectentity", {"D", "Complex 1"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "0.5");
    EXPECT_EQ(m_player.Command("selectentity", {"A", "Complex 0"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "0.25");
}

// Modifiers "A", "B" and "C" in complexes 0 to 2 and controllers "K" and "L"
// in complexes 3 and 4; "K" drives "B"'s "Amount" from "Complex 1", which
// runs on the timeline.
class Connecting : public PlayerWithPlugin {
protected:
    // ASSERT_NO_FATAL_FAILURE stops SetUp if the base player did not start, before any Create runs
    // against it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createmodifier", kModifier, "B", "Complex 1");
        Create("createmodifier", kModifier, "C", "Complex 2");
        Create("createcontroller", kController, "K", "Complex 3");
        Create("createcontroller", kController, "L", "Complex 4");
        // The arguments are the controller and its complex, then the target, its parameter and the
        // target's complex. Attaching moves K into Complex 1, which leaves number 3 free for the
        // test of same-named complexes.
        ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 3", "B", "Amount", "Complex 1"}), kOk);
        ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 1", "0", "10000"}), kOk);
    }

    // Expected for every refused cycle, including a modifier connected to itself.
    const std::string m_sCyclic = "AddEdge failed: DAG would be cyclic otherwise.";
};

// conmods takes the output entity, its complex and output slot, then the input entity, its complex
// and input slot. An unknown complex is reported before an unknown entity. The test modifier has
// one input and one output, so output 1 and input -1 are refused. $global has no inputs, so input
// 0 is refused there.
TEST_F(Connecting, ARefusalNamesTheFaultAndChangesNothing) {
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
            {"conmods", {"A", "Complex 0", "0", "A", "Complex 0", "0"}, Failure(m_sCyclic)},
            {"conmods",
             {"A", "Complex 0", "0", "B", "Complex 1"},
             Failure("Error connecting modifier: not enough arguments!"),
             5},
            // Nothing moved or was renamed.
            {"selectentity", {"A", "Complex 0"}, kOk},
            {"selectentity", {"B", "Complex 1"}, kOk},
        });
}

// B's complex is merged into A's, so "Complex 1" is gone and B answers under "Complex 0".
TEST_F(Connecting, TheInputsComplexMergesIntoTheOutputs) {
    RunCases(
        m_player,
        {
            {"conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}, kOk},
            {"selectentity", {"B", "Complex 1"}, Failure("Error selecting entity: could not find complex 'Complex 1'")},
            {"selectentity", {"B", "Complex 0"}, kOk},
        });
}

// The timeline entry of B's old complex runs the merged one, controller
// included.
TEST_F(Connecting, TheTimelineEntryOfTheMergedComplexRunsTheMergedOne) {
    // After the merge B is addressed in "Complex 0". Drawing at 500 then reads 0.5, the
    // controller's value at that time, not the untouched 0.25. So the moved timeline entry ran K.
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
    ASSERT_EQ(m_player.Command("selectentity", {"B", "Complex 0"}), kOk);
    EXPECT_EQ(m_player.Command("st", {"500"}), kOk);
    EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "0.5");
}

// A cycle through two and through three modifiers.
TEST_F(Connecting, AConnectionThatClosesACycleIsRefused) {
    // A and B now share Complex 0, so B's output back into A closes a two-step cycle. After B
    // feeds C, C's output into A closes a three-step one. C is addressed in Complex 0 because the
    // successful connection merged it there.
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
    RunCases(m_player, {
                           {"conmods", {"B", "Complex 0", "0", "A", "Complex 0", "0"}, Failure(m_sCyclic)},
                           {"conmods", {"B", "Complex 0", "0", "C", "Complex 2", "0"}, kOk},
                           {"conmods", {"C", "Complex 0", "0", "A", "Complex 0", "0"}, Failure(m_sCyclic)},
                           {"selectentity", {"A", "Complex 0"}, kOk},
                       });
}

// D takes the 3 that K freed, and E skips the held 4 to take 5.
TEST_F(Connecting, OfTwoComplexesOfOneNameTheLastIsTaken) {
    // "K" left number 3 free when it moved.
    Create("createmodifier", kModifier, "D", "Complex 3");
    // Both complexes are then named Twin. conmods looks only in E's, the last, so D is not found
    // there. Once E's Twin is merged into Complex 0, only D's Twin is left, and D is selected in
    // it.
    Create("createmodifier", kModifier, "E", "Complex 5");
    RunCases(m_player,
             {
                 {"renamecplx", {"D", "Twin"}, kOk},
                 {"renamecplx", {"E", "Twin"}, kOk},
                 {"conmods", {"A", "Complex 0", "0", "D", "Twin", "0"}, Failure("Error: Couldn't find both modifiers")},
                 {"conmods", {"A", "Complex 0", "0", "E", "Twin", "0"}, kOk},
                 {"selectentity", {"D", "Twin"}, kOk},
             });
}

// Within one complex the complex is still named unused, as the merged-away
// complex would be.
TEST_F(Connecting, ConnectingWithinOneComplexStillRenamesIt) {
    // These two connections merge B and C into Complex 0, so the third connects two modifiers
    // already in one complex.
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
    ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "C", "Complex 2", "0"}), kOk);
    // Connecting B to C inside Complex 0 is accepted, yet the complex no longer answers to
    // "Complex 0".
    RunCases(
        m_player,
        {
            {"conmods", {"B", "Complex 0", "0", "C", "Complex 0", "0"}, kOk},
            {"selectentity", {"C", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
        });
}

// A modifier "A" and controllers "K" and "L" in complexes 0 to 2.
class Attaching : public PlayerWithPlugin {
protected:
    // Three complexes, one entity each, so each attach case shows whether the controller moved.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createcontroller", kController, "K", "Complex 1");
        Create("createcontroller", kController, "L", "Complex 2");
    }
};

// The expected strings must match exactly; the too-few message has no space after "FAILED." and
// the others have one.
TEST_F(Attaching, TakesFiveArgumentsAndNeedsAControllerAndAParameter) {
    const std::string tooFew = "FAILED.Error attaching controller: not enough arguments!";
    const std::string noComplex = "FAILED. Could not attach controller: one or both complecis have not been found.";
    const std::string noVertex = "FAILED. At least one complex vertex couldn't be found.";
    // A missing complex is reported before a missing entity, then the controller kind, then the
    // parameter looked up by name on the target.
    RunCases(m_player,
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
                 // The controller stayed where it was.
                 {"selectentity", {"K", "Complex 1"}, kOk},
             });
}

// Attaching moves K into the target's complex, so "Complex 1" disappears.
TEST_F(Attaching, TheControllerMovesIntoTheComplexOfItsTarget) {
    RunCases(
        m_player,
        {
            {"attachcontroller", {"K", "Complex 1", "A", "Amount", "Complex 0"}, kOk},
            {"selectentity", {"K", "Complex 1"}, Failure("Error selecting entity: could not find complex 'Complex 1'")},
            {"selectentity", {"K", "Complex 0"}, kOk},
        });
}

// "amount" in lower case finds the parameter "Amount". gcv answers with values ("0." and "0.5"),
// unlike the empty reply of a controller whose target was deleted.
TEST_F(Attaching, TheControllerDrivesTheParameterNamedInAnyCase) {
    RunCases(m_player, {
                           {"attachcontroller", {"K", "Complex 1", "A", "amount", "Complex 0"}, kOk},
                           {"gcv", {"A", "Complex 0", "0", "1000", "500"}, {{1, "0.;0.5;"}}},
                       });
}

// Two connections from "A" to "B", whose "Amount" "K" drives, in one complex
// renamed "Main".
class Disconnecting : public PlayerWithPlugin {
protected:
    // K's attach moves it into Complex 1, and connecting A to B merges that into Complex 0. The
    // second A-to-B connection lies inside one complex and renames it. That is why the last step
    // finds the complex through its entity A and names it Main.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createmodifier", kModifier, "B", "Complex 1");
        Create("createcontroller", kController, "K", "Complex 2");
        ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 2", "B", "Amount", "Complex 1"}), kOk);
        ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
        ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 0", "0"}), kOk);
        ASSERT_EQ(m_player.Command("renamecplx", {"A", "Main"}), kOk);
    }
};

TEST_F(Disconnecting, ARefusalNamesTheFaultAndSplitsNothing) {
    // delcon takes the source entity, the target entity and their complex; two arguments
    // underflow. Connections have a direction: B to A and K to A are refused although A and B are
    // connected.
    RunCases(m_player, {
                           {"delcon", {"A", "B"}, kUnderflow},
                           {"delcon", {"A", "B", "Nope"}, Failure("Couldn't find entity 'A'")},
                           {"delcon", {"Z", "B", "Main"}, Failure("Couldn't find entity 'Z'")},
                           {"delcon", {"A", "Z", "Main"}, Failure("Couldn't find entity 'Z'")},
                           {"delcon", {"B", "A", "Main"}, Failure("FAILED. No connection between 'B' and 'A'")},
                           {"delcon", {"K", "A", "Main"}, Failure("FAILED. No connection between 'K' and 'A'")},
                           {"selectentity", {"B", "Main"}, kOk},
                       });
}

// Removing one of two connections leaves the graph whole.
TEST_F(Disconnecting, RemovingOneOfTwoConnectionsSplitsNothing) {
    // One of the two A-to-B connections remains, so B stays in Main.
    RunCases(m_player, {
                           {"delcon", {"A", "B", "Main"}, kOk},
                           {"selectentity", {"B", "Main"}, kOk},
                       });
}

// With the last connection gone, B and the K that drives it split off into a new complex. It takes
// number 0, free because the original complex was renamed Main. A stays in Main.
TEST_F(Disconnecting, RemovingTheLastConnectionSplitsOffTheDisconnectedPart) {
    RunCases(m_player, {
                           {"delcon", {"A", "B", "Main"}, kOk},
                           {"delcon", {"A", "B", "Main"}, {{1, "OK;Complex 0"}}},
                           {"selectentity", {"B", "Complex 0"}, kOk},
                           {"selectentity", {"K", "Complex 0"}, kOk},
                           {"selectentity", {"A", "Main"}, kOk},
                       });
}

// A controller's connection runs from the entity it drives.
TEST_F(EntityCommands, RemovingAControllersConnectionSplitsItFromItsTarget) {
    // K moves into Complex 0, freeing number 1, which the split then hands back to K.
    Create("createmodifier", kModifier, "B", "Complex 0");
    Create("createcontroller", kController, "K", "Complex 1");
    ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 1", "B", "Amount", "Complex 0"}), kOk);
    // After the split, B is no longer in Complex 1, so a second delcon there cannot find it.
    RunCases(m_player, {
                           {"delcon", {"K", "B", "Complex 0"}, {{1, "OK;Complex 1"}}},
                           {"selectentity", {"K", "Complex 1"}, kOk},
                           {"delcon", {"K", "B", "Complex 1"}, Failure("Couldn't find entity 'B'")},
                       });
}

// Modifiers "A" and "B" and a controller "K" in one complex "Complex 0",
// which runs on the timeline: "A" feeds "B", and "K" drives "B"'s "Amount".
// Whatever referred to a deleted entity (the selection, a consumer's input,
// a controller's target, a parameter's controller) lets go of it; the
// sanitizer build checks that nothing reads it afterwards.
class DeletingEntities : public PlayerWithPlugin {
protected:
    // K moves into Complex 1, and connecting A to B merges that into Complex 0. So all three sit
    // in Complex 0, whose entry is the one put on the timeline.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createmodifier", kModifier, "B", "Complex 1");
        Create("createcontroller", kController, "K", "Complex 2");
        ASSERT_EQ(m_player.Command("attachcontroller", {"K", "Complex 2", "B", "Amount", "Complex 1"}), kOk);
        ASSERT_EQ(m_player.Command("conmods", {"A", "Complex 0", "0", "B", "Complex 1", "0"}), kOk);
        ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
    }
};

TEST_F(DeletingEntities, ARefusalNamesTheFaultAndDeletesNothing) {
    // delen takes the entity and its complex. When the complex is not found, the message still
    // names the entity.
    RunCases(m_player, {
                           {"delen", {}, Failure("Error deleting entity: Too few arguments!")},
                           {"delen", {"A"}, Failure("Error deleting entity: Too few arguments!"), 1},
                           {"delen", {"Z", "Complex 0"}, Failure("OnDeleteEntity Couldn't find vertex named Z!")},
                           {"delen", {"A", "Nope"}, Failure("OnDeleteEntity Couldn't find vertex named A!")},
                           {"selectentity", {"A", "Complex 0"}, kOk},
                       });
}

// A was selected when deleted, so getparam has no selection left to read.
TEST_F(DeletingEntities, TheSelectionLetsGoOfTheDeletedEntity) {
    RunCases(m_player, {
                           {"selectentity", {"A", "Complex 0"}, kOk},
                           {"delen", {"A", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
                       });
}

// Deleting any entity renames its complex "__unused__" even though B and K remain.
TEST_F(DeletingEntities, TheComplexIsRenamedUnusedAlthoughEntitiesRemainInIt) {
    RunCases(
        m_player,
        {
            {"delen", {"A", "Complex 0"}, kOk},
            {"selectentity", {"B", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
            {"selectentity", {"B", "__unused__"}, kOk},
        });
}

TEST_F(DeletingEntities, AConsumerWhoseInputWentStillRuns) {
    // B is selected before A goes, so the later getparam reads B.
    ASSERT_EQ(m_player.Command("selectentity", {"B", "Complex 0"}), kOk);
    // B, still driven by K at 500, reads 0.5 after drawing without its input A.
    RunCases(m_player, {
                           {"delen", {"A", "Complex 0"}, kOk},
                           {"renamecplx", {"B", "Rest"}, kOk},
                           {"st", {"500"}, kOk},
                           {"df", {"false"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.5"}}},
                       });
}

// The parameter keeps the value the controller gave it last.
TEST_F(DeletingEntities, AParameterWhoseControllerWentIsNoLongerDriven) {
    // Drawing at 500 first sets B's Amount to 0.5 through K.
    ASSERT_EQ(m_player.Command("selectentity", {"B", "Complex 0"}), kOk);
    // After K is deleted, drawing at 750 leaves Amount at the 0.5 it already had.
    RunCases(m_player, {
                           {"st", {"500"}, kOk},
                           {"df", {"false"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.5"}}},
                           {"delen", {"K", "Complex 0"}, kOk},
                           {"renamecplx", {"B", "Rest"}, kOk},
                           {"st", {"750"}, kOk},
                           {"df", {"false"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.5"}}},
                       });
}

TEST_F(DeletingEntities, ATimelineEntryWhoseComplexWasEmptiedStillDraws) {
    // Each delen renames the complex "__unused__" again, so it is renamed Rest through B before
    // every delen that addresses it as Rest.
    RunCases(m_player, {
                           {"delen", {"A", "Complex 0"}, kOk},
                           {"renamecplx", {"B", "Rest"}, kOk},
                           {"delen", {"K", "Rest"}, kOk},
                           {"renamecplx", {"B", "Rest"}, kOk},
                           {"delen", {"B", "Rest"}, kOk},
                           {"st", {"500"}, kOk},
                           {"df", {"false"}, kOk},
                       });
}

// A controller whose target went is left without one.
TEST_F(EntityCommands, AControllerWhoseTargetWasDeletedGivesNoValues) {
    // Attaching moves L into Complex 0, so L is addressed there afterwards.
    Create("createmodifier", kModifier, "C", "Complex 0");
    Create("createcontroller", kController, "L", "Complex 1");
    // Deleting C renames Complex 0 to "__unused__"; it is renamed Rest through L. The gcv reply
    // for L is then empty where it had values before.
    RunCases(m_player, {
                           {"attachcontroller", {"L", "Complex 1", "C", "Amount", "Complex 0"}, kOk},
                           {"gcv", {"L", "Complex 0", "0", "1000", "500"}, {{1, "0.;0.5;"}}},
                           {"delen", {"C", "Complex 0"}, kOk},
                           {"renamecplx", {"L", "Rest"}, kOk},
                           {"gcv", {"L", "Rest", "0", "1000", "500"}, {{1, ""}}},
                           {"delen", {"L", "Rest"}, kOk},
                       });
}

// A modifier "A" in "Complex 0" and two modifiers "Twin" in complexes 1 and
// 2; the first "Twin"'s "Amount" is 0.5.
class Renaming : public PlayerWithPlugin {
protected:
    // The setparam lands on the Twin in Complex 1, the one selected when it runs, before the
    // second Twin is created. That gives the two same-named entities different values.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createmodifier", kModifier, "Twin", "Complex 1");
        ASSERT_EQ(m_player.Command("setparam", {"Amount", "0.5"}), kOk);
        Create("createmodifier", kModifier, "Twin", "Complex 2");
    }
};

TEST_F(Renaming, AnEntityRefusalNamesTheFault) {
    // renameentity takes the entity, its complex and the new name. The entity's message says
    // "reniming", and must be matched as sent.
    RunCases(m_player,
             {
                 {"renameentity", {}, Failure("Error renaming entity: Too few arguments!")},
                 {"renameentity", {"A", "Complex 0"}, Failure("Error renaming entity: Too few arguments!"), 2},
                 {"renameentity", {"Z", "Complex 0", "Y"}, Failure("Error reniming entity 'Z': couldn't find entity.")},
                 {"renameentity", {"A", "Nope", "Y"}, Failure("Error reniming entity 'A': couldn't find entity.")},
             });
}

// Lower-case names find A in "Complex 0". Selecting the old name A is still answered OK but
// selects nothing, so getparam fails. Renamed reads the untouched 0.25.
TEST_F(Renaming, AnEntityIsFoundWhateverTheCaseOfItsNames) {
    RunCases(m_player, {
                           {"renameentity", {"a", "complex 0", "Renamed"}, kOk},
                           {"selectentity", {"A", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, Failure("FAILED. Cannot get parameter")},
                           {"selectentity", {"Renamed", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.25"}}},
                       });
}

TEST_F(Renaming, AComplexRefusalNamesTheFault) {
    // renamecplx takes an entity the complex holds and the new name. An unknown entity is reported
    // as a complex that cannot be found.
    RunCases(m_player, {
                           {"renamecplx", {}, Failure("Error renaming complex: not enough arguments")},
                           {"renamecplx", {"A"}, Failure("Error renaming complex: not enough arguments"), 1},
                           {"renamecplx", {"Z", "X"}, Failure("FAILED. Couldn't find complex holding entity 'Z'")},
                       });
}

// The complex is renamed by its entity, so "Complex 0" no longer exists.
TEST_F(Renaming, AComplexIsFoundByAnEntityItHolds) {
    RunCases(
        m_player,
        {
            {"renamecplx", {"A", "Mine"}, kOk},
            {"selectentity", {"A", "Mine"}, kOk},
            {"selectentity", {"A", "Complex 0"}, Failure("Error selecting entity: could not find complex 'Complex 0'")},
        });
}

// "twin" in lower case renames Complex 1, the first holding a Twin. Its 0.5 confirms which one was
// renamed, and Complex 2 keeps its name. conmods, by contrast, takes the last of two same-named
// complexes.
TEST_F(Renaming, OfTwoComplexesHoldingTheEntityTheFirstIsRenamed) {
    RunCases(m_player, {
                           {"renamecplx", {"twin", "First"}, kOk},
                           {"selectentity", {"Twin", "First"}, kOk},
                           {"getparam", {"Amount"}, {{1, "0.5"}}},
                           {"selectentity", {"Twin", "Complex 2"}, kOk},
                       });
}

// A modifier "A" in "Complex 0" and a controller "K" in "Complex 1".
class ModifierDescription : public PlayerWithPlugin {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createcontroller", kController, "K", "Complex 1");
    }

    // Shared by slots and osi, whose too-few replies are the same text.
    const std::string m_sTooFew = "FAILED: Error sending modifier-slot info: not enough arguments!";
};

// slots replies a counts line before its OK; $global has neither inputs nor outputs. A controller
// is refused as no modifier.
TEST_F(ModifierDescription, SlotsCountTheInputsAndOutputsOfAModifierOnly) {
    RunCases(m_player, {
                           {"slots", {"A"}, {{2, "1;1"}, {1, "OK"}}},
                           {"slots", {"$global"}, {{2, "0;0"}, {1, "OK"}}},
                           {"slots", {"K"}, Failure("FAILED: entity is no modifier!")},
                           {"slots", {"Z"}, Failure("FAILED: Modifier not found")},
                           {"slots", {}, Failure(m_sTooFew)},
                       });
}

// slot 0 is described by two type names. An index out of range, negative included, is answered
// with a triple of "<N/A>" rather than refused.
TEST_F(ModifierDescription, AnOutputSlotIsDescribedByItsTypesOnlyWhereItExists) {
    RunCases(m_player, {
                           {"osi", {"A", "0"}, {{1, "class vorlak::ITexture;class vorlak::ITexture;"}}},
                           {"osi", {"A", "1"}, {{1, "<N/A>;<N/A>;<N/A>"}}},
                           {"osi", {"A", "-1"}, {{1, "<N/A>;<N/A>;<N/A>"}}},
                           {"osi", {"K", "0"}, Failure("FAILED: Error: entity is no modifier!")},
                           {"osi", {"Z", "0"}, Failure("FAILED: Modifier not found")},
                           {"osi", {"A"}, Failure(m_sTooFew), 1},
                       });
}

// A modifier and a controller are both refused as not being a scene. An unknown entity or complex
// is reported by the entity's name.
TEST_F(ModifierDescription, OnlyASceneIsExported) {
    const std::string noScene = "Type error: Selected entity seems not to be a scene!";
    RunCases(m_player,
             {
                 {"expsc", {"A", "Complex 0", "scene.vlk", "True"}, Failure(noScene)},
                 {"expsc", {"K", "Complex 1", "scene.vlk", "false"}, Failure(noScene)},
                 {"expsc", {"Z", "Complex 0", "scene.vlk", "True"}, Failure("Couldn't find entity 'Z'")},
                 {"expsc", {"A", "Nope", "scene.vlk", "True"}, Failure("Couldn't find entity 'A'")},
                 {"expsc", {"A", "Complex 0", "scene.vlk"}, Failure("Error exporting scene: not enough arguments!"), 3},
             });
    // None of the refused exports wrote the scene file into the player's folder.
    EXPECT_FALSE(std::filesystem::exists(m_player.Folder() / "scene.vlk"));
}

}  // namespace
