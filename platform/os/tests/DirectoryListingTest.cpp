/*
 * Checks DirectoryListing's wildcard matching, its order, and its ends, and ReadDirectory's sorted
 * result, over a small tree of plugin files. A listing hands out entries one at a time through
 * Next until it gives null with kErrorNoMoreFiles. A failed or closed listing gives null with
 * kErrorInvalidHandle. Open on a listing already open starts over with the new pattern.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/DirectoryListing.h"
#include "os/LastError.h"
#include "os/TestSupport.h"

namespace {

using Entries = std::vector<std::pair<std::string, bool>>;

// Every entry the listing hands out, then checks that it ended properly.
Entries ListAll(plat::os::DirectoryListing& listing) {
    Entries entries;
    while (const plat::os::DirectoryEntry* entry = listing.Next()) entries.emplace_back(entry->name, entry->isDirectory);
    // A normal end is shown by the last error kErrorNoMoreFiles, and a further Next stays null.
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorNoMoreFiles);
    EXPECT_EQ(listing.Next(), nullptr);
    return entries;
}

class DirectoryListing : public ::testing::Test {
protected:
    void SetUp() override {
        // The names test each rule of the match: "A.SO" tests case, "ab.so" against "?.so" tests
        // that ? takes one character, and "c.so.txt" tests that a pattern must match the whole
        // name.
        for (const char* file : {"Plugins/b.so", "Plugins/A.SO", "Plugins/readme.txt", "Plugins/c.so.txt",
                                 "Plugins/ab.so"})
            m_tree.AddFile(file);
        // A directory whose name matches is listed too, with isDirectory true.
        m_tree.AddDirectory("Plugins/sub.so");
        m_tree.AddDirectory("Empty");
    }

    plat::os::testing::TemporaryDirectory m_tree;
};

TEST_F(DirectoryListing, MatchesWildcardsIgnoringCaseInNameOrder) {
    struct Case {
        const char* pattern;
        Entries entries;
    } cases[] = {
        {"Plugins/*.so", {{"A.SO", false}, {"ab.so", false}, {"b.so", false}, {"sub.so", true}}},
        {"plugins\\*.SO", {{"A.SO", false}, {"ab.so", false}, {"b.so", false}, {"sub.so", true}}},
        {"Plugins/?.so", {{"A.SO", false}, {"b.so", false}}},
        {"Plugins/*", {{"A.SO", false}, {"ab.so", false}, {"b.so", false}, {"c.so.txt", false},
                       {"readme.txt", false}, {"sub.so", true}}},
        {"PLUGINS\\README.TXT", {{"readme.txt", false}}},
        {"*ugins", {{"Plugins", true}}},
    };
    for (const Case& c : cases) {
        plat::os::DirectoryListing listing;
        ASSERT_TRUE(listing.Open(m_tree.Path() + "/" + c.pattern)) << c.pattern;
        EXPECT_TRUE(listing.IsOpen());
        EXPECT_EQ(ListAll(listing), c.entries) << c.pattern;
    }
}

TEST_F(DirectoryListing, NothingToListFailsToOpen) {
    struct Case {
        const char* pattern;
        uint32_t error;
    } cases[] = {
        {"Empty/*", plat::os::kErrorFileNotFound},
        {"Plugins/*.dll", plat::os::kErrorFileNotFound},
        {"Plugins/", plat::os::kErrorFileNotFound},
        {"Missing/*.so", plat::os::kErrorFileNotFound},
        {"Plugins/b.so/*", plat::os::kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        plat::os::DirectoryListing listing;
        EXPECT_FALSE(listing.Open(m_tree.Path() + "/" + c.pattern)) << c.pattern;
        EXPECT_EQ(plat::os::LastError(), c.error) << c.pattern;
        EXPECT_FALSE(listing.IsOpen());
        // After a failed Open, Next gives null with InvalidHandle rather than stale entries.
        EXPECT_EQ(listing.Next(), nullptr);
        EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
    }
}

TEST_F(DirectoryListing, OpeningAgainOrClosingStartsOver) {
    plat::os::DirectoryListing listing;
    ASSERT_TRUE(listing.Open(m_tree / "Plugins/*.so"));
    ASSERT_NE(listing.Next(), nullptr);
    // Opening again drops what was left of the *.so listing.
    ASSERT_TRUE(listing.Open(m_tree / "Plugins/*.txt"));
    EXPECT_EQ(ListAll(listing), (Entries{{"c.so.txt", false}, {"readme.txt", false}}));
    listing.Close();
    EXPECT_FALSE(listing.IsOpen());
    EXPECT_EQ(listing.Next(), nullptr);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
}

TEST(ReadDirectory, GivesSortedEntriesWithoutDotsOrFailsWithTheLastError) {
    plat::os::testing::TemporaryDirectory tree;
    tree.AddFile("b");
    tree.AddFile("B");
    tree.AddDirectory("a");
    const auto entries = plat::os::ReadDirectory(tree.Path());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // ReadDirectory sorts by bytes, unlike the listing: "B" comes before "a", which comes before
    // "b".
    EXPECT_EQ((*entries)[0].name, "B");
    EXPECT_EQ((*entries)[1].name, "a");
    EXPECT_TRUE((*entries)[1].isDirectory);
    EXPECT_EQ((*entries)[2].name, "b");
    EXPECT_FALSE((*entries)[2].isDirectory);

    EXPECT_FALSE(plat::os::ReadDirectory(tree / "none"));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound);
}

}  // namespace
