/*
 * Tests how Windows-style paths are resolved against a case-sensitive tree. Each component is
 * matched to an existing name regardless of case, and '\' becomes '/'. When several names differ
 * only in case, the byte-wise smallest is chosen and logged once. Directory listings are cached
 * until the directory's time stamp changes. The fixture builds a fresh tree per test and sends the
 * layer's log lines into a static list. It puts the previous sink back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "os/CurrentDirectory.h"
#include "os/File.h"
#include "os/LastError.h"
#include "os/LogSink.h"
#include "os/PathResolver.h"
#include "os/TestSupport.h"

namespace {

using plat::os::ResolvePath;
using plat::os::ResolveScope;

// A tree with mixed-case names, and the layer's log lines while a test runs.
class PathResolver : public ::testing::Test {
protected:
    // The list is static and outlives each test, so it is emptied first; otherwise line counts
    // would include earlier tests.
    void SetUp() override {
        Lines().clear();
        m_previousSink = plat::os::SetLogSink(&Collect);
        // Each file holds its own relative path as content, so ReadFile can tell which of two case
        // variants was written.
        for (const char* file : {"tex/wall.jpg", "Music/Tune.OGG", "exact/File.txt", "exact/file.txt",
                                 "dup/wall.JPG", "dup/Wall.jpg", "dup/WALL.jpg", "C:/Demo/x.fx"})
            m_tree.AddFile(file, file);
    }
    // Restoring the sink matters because Collect writes to a list only this fixture reads.
    void TearDown() override { plat::os::SetLogSink(m_previousSink); }

    // Joins the tree with a backslash so the root part is resolved too. It checks the result still
    // starts with the tree's real path plus "/" (rfind at 0 is a starts-with test), then strips
    // that prefix so cases compare short relative names.
    std::string Resolve(const std::string& relative, ResolveScope scope = ResolveScope::WholePath) const {
        const std::string resolved = ResolvePath(m_tree.Path() + "\\" + relative, scope);
        EXPECT_EQ(resolved.rfind(m_tree.Path() + "/", 0), 0u) << resolved;
        return resolved.substr(m_tree.Path().size() + 1);
    }

    // The sink is a plain function pointer with no object to carry state, so the lines live in a
    // function-local static.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    static void Collect(const char* line) { Lines().push_back(line); }

    plat::os::testing::TemporaryDirectory m_tree;
    plat::os::LogSink m_previousSink = nullptr;
};

TEST_F(PathResolver, WindowsNamesFindTheirFiles) {
    struct Case {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"Tex\\Wall.JPG", "tex/wall.jpg"},
        {"tex/wall.jpg", "tex/wall.jpg"},
        {"MUSIC\\tune.ogg", "Music/Tune.OGG"},
        // An exact name wins over a smaller case variant.
        {"exact\\file.txt", "exact/file.txt"},
        {"EXACT\\file.txt", "exact/file.txt"},
        // A drive prefix is a component like any other.
        {"c:\\demo\\X.FX", "C:/Demo/x.fx"},
        {"tex\\..\\music\\TUNE.ogg", "tex/../Music/Tune.OGG"},
        // A component without match leaves the name as asked, with '/'.
        {"tex\\missing.jpg", "tex/missing.jpg"},
        {"Nothere\\Wall.JPG", "Nothere/Wall.JPG"},
        {"Tex\\Wall.JPG\\deeper", "Tex/Wall.JPG/deeper"},
    };
    // One unmatched component stops resolution: "Nothere" keeps its case, and so does everything
    // after it.
    for (const Case& c : cases) EXPECT_EQ(Resolve(c.name), c.resolved) << c.name;
}

TEST_F(PathResolver, SeveralCaseVariantsGiveTheByteWiseSmallestAndAreLoggedOnce) {
    // Of wall.JPG, Wall.jpg and WALL.jpg, WALL.jpg is smallest byte-wise: 'W' (0x57) is below 'w'
    // (0x77), and 'A' (0x41) is below 'a' (0x61).
    EXPECT_EQ(Resolve("DUP\\wall.jpg"), "dup/WALL.jpg");
    EXPECT_EQ(Resolve("dup\\WALL.JPG"), "dup/WALL.jpg");
    // Two ambiguous lookups in the same directory produce a single log line.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "'wall.jpg' matches 3 names in '" + m_tree.Path() + "/dup'; using 'WALL.jpg'");
    // The exact name is used without a word.
    EXPECT_EQ(Resolve("dup\\Wall.jpg"), "dup/Wall.jpg");
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(PathResolver, MissingFilesAreNotFound) {
    for (const char* name : {"tex\\missing.jpg", "nothere\\wall.jpg"}) {
        plat::os::File file;
        // The open goes through resolution, and both a missing file and a missing directory report
        // kErrorFileNotFound.
        EXPECT_FALSE(file.Open(m_tree.Path() + "\\" + name, plat::os::FileAccess::Read,
                               plat::os::Disposition::OpenExisting));
        EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound) << name;
    }
}

TEST_F(PathResolver, CreatingResolvesOnlyTheDirectory) {
    // With DirectoryPart, only the directories are matched; the last component stays as written,
    // even when a case variant exists.
    EXPECT_EQ(Resolve("TEX\\WALL.JPG", ResolveScope::DirectoryPart), "tex/WALL.JPG");
    EXPECT_EQ(Resolve("MUSIC\\New.txt", ResolveScope::DirectoryPart), "Music/New.txt");

    // A new file is made next to its case variant, not in place of it.
    plat::os::File file;
    // CreateNew succeeds because WALL.JPG is looked up as written rather than matched to wall.jpg.
    ASSERT_TRUE(file.Open(m_tree.Path() + "\\TEX\\WALL.JPG", plat::os::FileAccess::Write,
                          plat::os::Disposition::CreateNew));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_EQ(m_tree.ReadFile("tex/WALL.JPG"), "new");
    EXPECT_EQ(m_tree.ReadFile("tex/wall.jpg"), "tex/wall.jpg");
}

TEST_F(PathResolver, ListingsAreKeptUntilTheDirectoryChanges) {
    namespace fs = std::filesystem;
    const std::string directory = m_tree.AddDirectory("cache");
    m_tree.AddFile("cache/Alpha.txt");
    // The directory is stamped an hour back so its listing counts as settled and is kept in the
    // cache.
    const fs::file_time_type settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(directory, settled);
    EXPECT_EQ(Resolve("CACHE\\ALPHA.TXT"), "cache/Alpha.txt");

    // A rename that keeps the directory's time stamp goes unseen...
    fs::rename(directory + "/Alpha.txt", directory + "/alpha.TXT");
    // The rename changed the directory's time stamp, so it is put back to make the change
    // invisible to the cache.
    fs::last_write_time(directory, settled);
    EXPECT_EQ(Resolve("CACHE\\ALPHA.TXT"), "cache/Alpha.txt");

    // ...until the time stamp changes.
    fs::last_write_time(directory, settled + std::chrono::seconds(1));
    EXPECT_EQ(Resolve("CACHE\\ALPHA.TXT"), "cache/alpha.TXT");
}

// A coarse file-system clock can give a change the stamp of the listing
// before it: a listing read right after a change is not kept.
TEST_F(PathResolver, AListingReadJustAfterAChangeIsReadAgain) {
    namespace fs = std::filesystem;
    const std::string directory = m_tree.AddDirectory("fresh");
    m_tree.AddFile("fresh/One.txt");
    // A stamp of now makes the listing count as read just after a change, so it is not kept.
    const fs::file_time_type stamp = fs::file_time_type::clock::now();
    fs::last_write_time(directory, stamp);
    EXPECT_EQ(Resolve("FRESH\\one.TXT"), "fresh/One.txt");

    fs::rename(directory + "/One.txt", directory + "/ONE.txt");
    // Even with the stamp unchanged, the next lookup lists the directory again and finds the new
    // name.
    fs::last_write_time(directory, stamp);
    EXPECT_EQ(Resolve("FRESH\\one.TXT"), "fresh/ONE.txt");
}

TEST_F(PathResolver, RelativeNamesStartAtTheCurrentDirectory) {
    const std::string previous = plat::os::CurrentDirectory();
    // The path given has the wrong case and a backslash; CurrentDirectory reports the resolved
    // form.
    ASSERT_TRUE(plat::os::SetCurrentDirectory(m_tree.Path() + "\\TEX"));
    EXPECT_EQ(plat::os::CurrentDirectory(), m_tree / "tex");
    // With relative input the result stays relative to the current directory, and ".." is kept as
    // a component.
    EXPECT_EQ(ResolvePath("WALL.jpg"), "wall.jpg");
    EXPECT_EQ(ResolvePath("..\\music\\tune.ogg"), "../Music/Tune.OGG");
    ASSERT_TRUE(plat::os::SetCurrentDirectory(previous));

    // A directory that does not exist is refused with kErrorFileNotFound.
    EXPECT_FALSE(plat::os::SetCurrentDirectory(m_tree / "nothere"));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound);
}

}  // namespace
