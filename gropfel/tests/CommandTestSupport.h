#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "PlayerProcess.h"

using Replies = std::vector<PlayerReply>;

inline void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

inline const Replies kOk{{1, "OK"}};
inline const Replies kUnderflow{{1, "FAILED: FATAL: A stack underflow occurred!"}};

// The kinds of the test plug-in.
inline const char kModifier[] = "Plugin\\Test Modifier";
inline const char kController[] = "Plugin\\Test Controller";
inline const char kKeyed[] = "Plugin\\Test Keyed";

// A failure reported by a handler: one command reply with the text.
inline Replies Failure(const std::string& text) { return {{1, text}}; }

// Takes what is left on the argument stack, one "msg" per argument, and
// returns how many there were.
inline int DrainArguments(PlayerProcess& player) {
    for (int count = 0; count < 100; ++count) {
        const Replies replies = player.Command("msg");
        if (replies == kUnderflow) return count;
        if (replies != kOk) {
            ADD_FAILURE() << "msg answered " << (replies.empty() ? PlayerReply{0, ""} : replies[0]);
            return -1;
        }
    }
    ADD_FAILURE() << "the argument stack does not empty";
    return -1;
}

// A command, its arguments (top first), its replies and how many arguments
// it leaves on the stack.
struct CommandCase {
    std::string command;
    std::vector<std::string> arguments;
    Replies replies;
    int left = 0;
};

inline void RunCases(PlayerProcess& player, const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
        std::string trace = c.command;
        for (const std::string& argument : c.arguments) trace += " '" + argument + "'";
        SCOPED_TRACE(trace);
        EXPECT_EQ(player.Command(c.command, c.arguments), c.replies);
        EXPECT_EQ(DrainArguments(player), c.left);
    }
}

// The value text of the selected entity's parameter.
inline std::string GetParam(PlayerProcess& player, const std::string& name) {
    const Replies replies = player.Command("getparam", {name});
    return replies.size() == 1 ? replies[0].text : "<no single reply>";
}

// Copies the test plug-in into the player's plug-in folder and loads the
// plug-ins, so that its kinds and the built-in ones can be created.
inline void LoadTestPlugin(PlayerProcess& player) {
    ASSERT_TRUE(player.IsConnected());
    const std::string folder = player.Folder().AddDirectory("Plugins");
    std::filesystem::copy_file(TEST_PLUGIN_FIRST, folder + "/TestPlugin.so");
    const Replies replies = player.Command("loadplugins");
    ASSERT_FALSE(replies.empty());
    ASSERT_EQ(replies.back().text, "OK");
}

// A player with the test plug-in loaded.
class PlayerWithPlugin : public ::testing::Test {
protected:
    explicit PlayerWithPlugin(std::vector<std::string> extraArguments = {}) : m_player(std::move(extraArguments)) {}

    void SetUp() override { LoadTestPlugin(m_player); }

    // The player shuts down cleanly with whatever the test left in it.
    void TearDown() override {
        if (m_player.IsConnected()) {
            EXPECT_EQ(m_player.Quit(), 0);
        }
    }

    // Creates the entity and checks that it got the complex of that name.
    void Create(const char* command, const char* type, const std::string& name, const std::string& complex) {
        ASSERT_EQ(m_player.Command(command, {type, name}), (Replies{{1, "OK;" + complex}})) << name;
    }

    PlayerProcess m_player;
};
