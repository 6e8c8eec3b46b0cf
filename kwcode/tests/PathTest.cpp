/*
 * Checks CKWPath's path helpers: taking the file name from a path written with either separator,
 * building absolute paths from the current directory, and pattern-driven directory enumeration.
 * The enumeration tests use a fixture that creates a temporary directory, makes it current in
 * SetUp and restores the previous one in TearDown, so relative patterns resolve inside it.
 * FindNextFile keeps its search in the CKWPath between calls. Repeating a pattern continues that
 * search, a different pattern restarts it, and a search that ended or was closed throws on the
 * next call. GetFindData exposes the entry last delivered.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Data/CKWException.h"
#include "ThrownMessage.h"
#include "common/CKWPath.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"

using Kabelwurm::Common::CKWPath;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;

namespace {

// The name is everything after the later of the last '\\' or '/'. A trailing separator is not
// taken as the split point: "a\\b\\" yields "b\\", while "x\\" and "\\" come back whole. An empty
// path gives an empty name.
TEST(Path, FileNameIsThePartAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"data\\tex\\wood.jpg", "wood.jpg"},
        {"wood.jpg", "wood.jpg"},
        {"a\\b\\", "b\\"},
        {"data/tex/wood.jpg", "wood.jpg"},
        {"a/b\\c", "c"},
        {"a\\b/c", "c"},
        {"/abs/x.fx", "x.fx"},
        {"x\\", "x\\"},
        {"\\", "\\"},
        {"", ""},
    };
    // The input path is streamed into the failure message, so a failing case names the path it
    // came from.
    for (const Case& c : cases) EXPECT_STREQ(CKWPath::GetFileName(CKWString(c.path)).GetText(), c.name) << c.path;
}

// Runs in a directory of its own, made the current one.
class PathInDirectory : public ::testing::Test {
protected:
    // Both steps use ASSERT, so a failed directory change aborts the test rather than letting
    // relative paths resolve somewhere else.
    void SetUp() override { ASSERT_TRUE(plat::os::SetCurrentDirectory(m_directory.Path())); }
    void TearDown() override { ASSERT_TRUE(plat::os::SetCurrentDirectory(m_previous)); }

    // Every entry the path delivers for the pattern until it returns false.
    std::vector<std::pair<std::string, uint32_t>> Enumerate(const char* pattern) {
        std::vector<std::pair<std::string, uint32_t>> entries;
        // The same pattern is passed on each call so the search continues; the first false ends
        // the loop and leaves the search exhausted.
        while (m_path.FindNextFile(CKWString(pattern)))
            entries.emplace_back(m_path.GetFindData().cFileName, m_path.GetFindData().dwFileAttributes);
        return entries;
    }

    // Declared before m_directory, so it is captured at construction, before the temporary
    // directory exists and before SetUp switches into it; TearDown relies on it to return.
    const std::string m_previous = plat::os::CurrentDirectory();
    plat::os::testing::TemporaryDirectory m_directory;
    CKWPath m_path;
};

// Relative paths are joined to the current directory with '/', keeping their own separators. A
// leading '\\' is appended with no '/' added. A drive letter followed by either separator, or a
// leading '/', counts as absolute and is returned unchanged. "E:a.fx", with nothing after the
// colon, is treated as relative.
TEST_F(PathInDirectory, AbsolutePathsStartAtTheCurrentDirectory) {
    const std::string current = m_directory.Path();
    EXPECT_STREQ(CKWPath::GetCurrentDirectory().GetText(), current.c_str());
    struct Case {
        const char* path;
        std::string absolute;
    } cases[] = {
        {"music.ogg", current + "/music.ogg"},
        {"fx\\a.fx", current + "/fx\\a.fx"},
        {"\\fx\\a.fx", current + "\\fx\\a.fx"},
        {"E:a.fx", current + "/E:a.fx"},
        {"D:\\x\\y.fx", "D:\\x\\y.fx"},
        {"D:/x/y.fx", "D:/x/y.fx"},
        {"/usr/share/x.fx", "/usr/share/x.fx"},
        {"fx/a.fx", current + "/fx/a.fx"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CKWPath::GetAbsolutePath(CKWString(c.path)).GetText(), c.absolute.c_str()) << c.path;
}

TEST_F(PathInDirectory, EnumeratesMatchingEntriesUntilFalse) {
    // Only the two files ending in .so in any case should match. readme.txt and the directory
    // tools.so.d do not end in .so, and the expected list fixes A.SO ahead of b.so.
    for (const char* file : {"plugins/b.so", "plugins/A.SO", "plugins/readme.txt"}) m_directory.AddFile(file);
    m_directory.AddDirectory("plugins/tools.so.d");
    const std::string pattern = m_directory / "plugins/*.so";
    const std::vector<std::pair<std::string, uint32_t>> libraries = {{"A.SO", CKWPath::kFileAttributeNormal},
                                                                     {"b.so", CKWPath::kFileAttributeNormal}};
    EXPECT_EQ(Enumerate(pattern.c_str()), libraries);
    // An exhausted search stays exhausted.
    EXPECT_FALSE(m_path.FindNextFile(CKWString(pattern.c_str())));

    // A Windows-style pattern relative to the current directory, and entries
    // that are directories.
    EXPECT_EQ(Enumerate("PLUGINS\\*.SO"), libraries);
    // "*.D" matches the directory tools.so.d without regard to case, and directories are delivered
    // with kFileAttributeDirectory rather than skipped.
    EXPECT_EQ(Enumerate("Plugins\\*.D"),
              (std::vector<std::pair<std::string, uint32_t>>{{"tools.so.d", CKWPath::kFileAttributeDirectory}}));
}

TEST_F(PathInDirectory, ANewPatternStartsOver) {
    for (const char* file : {"plugins/a.so", "plugins/b.so", "plugins/readme.txt"}) m_directory.AddFile(file);
    ASSERT_TRUE(m_path.FindNextFile(CKWString("plugins/*.so")));
    EXPECT_STREQ(m_path.GetFindData().cFileName, "a.so");
    // The same pattern in another case goes on.
    ASSERT_TRUE(m_path.FindNextFile(CKWString("PLUGINS/*.SO")));
    EXPECT_STREQ(m_path.GetFindData().cFileName, "b.so");

    ASSERT_TRUE(m_path.FindNextFile(CKWString("plugins/*.txt")));
    EXPECT_STREQ(m_path.GetFindData().cFileName, "readme.txt");
    ASSERT_TRUE(m_path.FindNextFile(CKWString("plugins/*.so")));
    EXPECT_STREQ(m_path.GetFindData().cFileName, "a.so");
}

// A search that matched nothing returns false, and the same pattern then throws with the system
// text "Bad file descriptor" instead of restarting. Close may be called twice without throwing.
// After Close, even the pattern just used throws.
TEST_F(PathInDirectory, ASearchThatFoundNothingOrWasClosedCannotGoOn) {
    m_directory.AddDirectory("empty");
    EXPECT_FALSE(m_path.FindNextFile(CKWString("empty\\*.so")));
    EXPECT_EQ(ThrownMessage([&] { m_path.FindNextFile(CKWString("empty\\*.so")); }), "Bad file descriptor");

    m_directory.AddFile("one.so");
    ASSERT_TRUE(m_path.FindNextFile(CKWString("*.so")));
    m_path.Close();
    m_path.Close();
    EXPECT_THROW(m_path.FindNextFile(CKWString("*.so")), CKWException);

    // A path that has searched nothing yet knows no entry.
    CKWPath fresh;
    // Before any search, the find data is zeroed: no attributes and an empty name.
    EXPECT_EQ(fresh.GetFindData().dwFileAttributes, 0u);
    EXPECT_STREQ(fresh.GetFindData().cFileName, "");
}

}  // namespace
