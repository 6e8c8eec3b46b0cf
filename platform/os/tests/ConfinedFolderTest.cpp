/*
 * Checks that ConfinedFolder writes files and makes folders only inside the folder it opened. A
 * symbolic link partway along the path stops the call, a link or hard link at the final name is
 * replaced rather than written through, and parts that are empty, "..", or hold a '/' are refused.
 * Each test starts from a scratch tree, with the outside file holding "keep" so that any write
 * that escapes shows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/ConfinedFolder.h"
#include "os/File.h"
#include "os/LastError.h"
#include "os/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using plat::os::ConfinedFolder;
using plat::os::File;
using plat::os::testing::TemporaryDirectory;

// A scratch folder with an "inside" folder to write into, holding links to
// an "outside" file and folder.
class ConfinedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_temp.AddFile("outside/victim.txt", "keep");
        m_temp.AddDirectory("inside/real");
        fs::create_symlink(m_temp / "outside/victim.txt", m_temp / "inside/file-link");
        fs::create_symlink(m_temp / "outside", m_temp / "inside/folder-link");
        // An assertion in SetUp ends the test before its body runs.
        ASSERT_TRUE(m_folder.Open(m_temp / "inside"));
    }

    // Writes the text at the path; the last error (0 on success).
    uint32_t Write(const std::vector<std::string>& parts, const std::string& text) {
        // Reset first, so a success reports 0 even when an earlier case left an error behind.
        plat::os::SetLastError(0);
        File file;
        // The && chain stops at the first failing step, and that step's error is the one returned.
        if (m_folder.CreateFile(parts, file) && file.Write(text.data(), text.size()) && file.Close()) return 0;
        return plat::os::LastError();
    }

    TemporaryDirectory m_temp;
    ConfinedFolder m_folder;
};

TEST_F(ConfinedFolderTest, WritesInsideWithoutFollowingLinks) {
    const struct {
        std::vector<std::string> parts;
        uint32_t error;
        const char* written;  // the path that holds the text afterwards, inside
    } cases[] = {
        {{"new.txt"}, 0, "inside/new.txt"},
        {{"real", "deeper", "new.txt"}, 0, "inside/real/deeper/new.txt"},
        {{"file-link"}, 0, "inside/file-link"},  // the link is replaced
        {{"folder-link", "victim.txt"}, plat::os::kErrorStoppedOnSymlink, nullptr},
        {{"folder-link", "new.txt"}, plat::os::kErrorStoppedOnSymlink, nullptr},
        {{"real"}, plat::os::kErrorAccessDenied, nullptr},  // a directory stands there
        {{".."}, plat::os::kErrorInvalidParameter, nullptr},
        {{"real", "..", "x"}, plat::os::kErrorInvalidParameter, nullptr},
        {{"a/b"}, plat::os::kErrorInvalidParameter, nullptr},
        {{""}, plat::os::kErrorInvalidParameter, nullptr},
        {{}, plat::os::kErrorInvalidParameter, nullptr},
    };
    // All cases share one opened folder in order. After every case, the test checks that nothing
    // outside changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts.empty() ? "no parts" : c.parts.back());
        EXPECT_EQ(Write(c.parts, "member"), c.error);
        if (c.written) {
            // A file link that was replaced must now be a plain file holding the text, not a link
            // to the victim.
            EXPECT_FALSE(fs::is_symlink(m_temp / c.written));
            EXPECT_EQ(m_temp.ReadFile(c.written), "member");
        }
        EXPECT_EQ(m_temp.ReadFile("outside/victim.txt"), "keep");
        EXPECT_FALSE(fs::exists(m_temp / "outside/new.txt"));
    }
}

TEST_F(ConfinedFolderTest, ReplacesAFileRatherThanWritingThroughAnotherNameOfIt) {
    // The hard link shares the victim's data. The write must give inside/hard.txt new content
    // while outside keeps "keep".
    fs::create_hard_link(m_temp / "outside/victim.txt", m_temp / "inside/hard.txt");
    EXPECT_EQ(Write({"hard.txt"}, "member"), 0u);
    EXPECT_EQ(m_temp.ReadFile("inside/hard.txt"), "member");
    EXPECT_EQ(m_temp.ReadFile("outside/victim.txt"), "keep");
}

TEST_F(ConfinedFolderTest, MakesFoldersButNotThroughLinks) {
    EXPECT_TRUE(m_folder.CreateDirectories({"a", "b"}));
    // A second call on folders that already exist still succeeds.
    EXPECT_TRUE(m_folder.CreateDirectories({"a", "b"}));
    EXPECT_TRUE(fs::is_directory(m_temp / "inside/a/b"));
    EXPECT_FALSE(m_folder.CreateDirectories({"folder-link", "made"}));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorStoppedOnSymlink);
    EXPECT_FALSE(fs::exists(m_temp / "outside/made"));

    // An unopened folder refuses with InvalidHandle, and opening a missing path gives
    // FileNotFound.
    ConfinedFolder unopened;
    EXPECT_FALSE(unopened.CreateDirectories({"a"}));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
    EXPECT_FALSE(unopened.Open(m_temp / "inside/missing"));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound);
}

}  // namespace
