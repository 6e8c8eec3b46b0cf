/*
 * Checks that CKWStreamDispatcher delivers identical bytes from three sources: plain files in the
 * test's working folder, an archive file on disk, and an archive held in memory behind a program
 * image. It also checks KWFindAppendedArchive, which locates that archive from a length stored in
 * the last four bytes. Assets supplies files under three spellings of each name, ArchiveOf packs
 * them, and ReadAll opens, copies and closes one asset. DispatcherTest points the current
 * directory at a temporary folder for each test and restores it afterwards, so plain-file lookups
 * and filelist.txt land in that folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/CKWException.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "DiagnosticsCapture.h"
#include "IO/CKWIRARStream.h"
#include "ThrownMessage.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"
#include "rar/CRarArchiveWriter.h"

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::Exceptions::CKWFileNotFoundException;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using Kabelwurm::IO::KWFindAppendedArchive;
using plat::os::testing::TemporaryDirectory;

namespace {

// One asset under three spellings; because case and slash direction differ, the tests expect every
// source to find the asset by scriptName alone.
struct Asset {
    const char* diskName;     // as it lies in the folder
    const char* archiveName;  // as the archive stores it
    const char* scriptName;   // as a script names it
    std::string content;
};

std::vector<Asset> Assets() {
    // The scene bytes come from a formula and include NULs, since i = 0 gives 0; i = 13 gives 91 +
    // 1 = 92. This covers binary content, and empty.txt covers a zero-length asset.
    std::string scene(5000, '\0');
    for (size_t i = 0; i < scene.size(); ++i) scene[i] = static_cast<char>(i * 7 + i / 13);
    return {
        {"script.txt", "script.txt", "script.txt", "1;1;loadplugins;"},
        {"tex/wall.jpg", "TEX\\WALL.JPG", "Tex\\Wall.JPG", std::string(3000, 'w') + "end"},
        {"scenes/intro.vlk", "scenes\\intro.vlk", "Scenes\\Intro.vlk", scene},
        {"empty.txt", "empty.txt", "empty.txt", ""},
    };
}

// Each member is stored under its archiveName with the asset's bytes, in the order given; the
// result is the writer's byte image.
std::vector<uint8_t> ArchiveOf(const std::vector<Asset>& assets) {
    std::vector<Tools::Rar::SRarMember> members;
    for (const Asset& asset : assets) {
        Tools::Rar::SRarMember member;
        member.name = asset.archiveName;
        member.data.assign(asset.content.begin(), asset.content.end());
        members.push_back(member);
    }
    return Tools::Rar::WriteRarArchive(members).bytes;
}

std::string ReadAll(CKWStreamDispatcher& dispatcher, const char* name) {
    dispatcher.Open(name);
    // The bytes are copied while the asset is open, so the returned text does not depend on what
    // Close does to the dispatcher's data.
    const std::string viaData(dispatcher.GetData(), static_cast<size_t>(dispatcher.GetDataSize()));
    dispatcher.Close();
    return viaData;
}

// The working folder of a test, where plain files are found.
class DispatcherTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the temporary folder exists before the body makes
    // it current. The destructor body restores the previous directory before the folder member is
    // destroyed.
    DispatcherTest() : m_sPrevious(plat::os::CurrentDirectory()) { plat::os::SetCurrentDirectory(m_CFolder.Path()); }
    ~DispatcherTest() override { plat::os::SetCurrentDirectory(m_sPrevious); }

    DiagnosticsCapture m_capture;
    TemporaryDirectory m_CFolder;
    std::string m_sPrevious;
};

// The last four bytes hold the archive length, low byte first. Three bytes leave no room for a
// length, a length of 0 is refused, and a length of 3 with only "ab" before it is too long. With a
// length of 2 the archive starts at the data and holds 2 bytes.
TEST(AppendedArchive, AProgramWithoutOneHasNone) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"shorter than a length", std::string("\x01\x00\x00", 3)},
        {"length 0", std::string("program\0\0\0\0", 11)},
        {"longer than the file", std::string("ab\x03\x00\x00\x00", 6)},
    };
    for (const Case& c : cases) {
        const char* archive = nullptr;
        int size = -1;
        EXPECT_FALSE(KWFindAppendedArchive(c.file.data(), static_cast<int>(c.file.size()), archive, size)) << c.name;
    }
    const std::string exact("ab\x02\x00\x00\x00", 6);
    const char* archive = nullptr;
    int size = 0;
    ASSERT_TRUE(KWFindAppendedArchive(exact.data(), static_cast<int>(exact.size()), archive, size));
    EXPECT_EQ(archive, exact.data());
    EXPECT_EQ(size, 2);
}

TEST_F(DispatcherTest, SameAssetsReadIdenticallyFromEverySource) {
    const std::vector<Asset> assets = Assets();
    for (const Asset& asset : assets) m_CFolder.AddFile(asset.diskName, asset.content);
    const std::vector<uint8_t> archive = ArchiveOf(assets);
    const std::string archiveText(archive.begin(), archive.end());
    m_CFolder.AddFile("demo.rar", archiveText);

    // A program with the archive appended and its length in the last four bytes.
    std::string program(4096, 'p');
    program += archiveText;
    const uint32_t length = static_cast<uint32_t>(archive.size());
    // Appends the length low byte first; for a length of 0x1234 the four bytes are 0x34, 0x12, 0,
    // 0.
    for (int shift = 0; shift < 32; shift += 8) program += static_cast<char>((length >> shift) & 0xFF);
    const char* appended = nullptr;
    int appendedSize = 0;
    ASSERT_TRUE(KWFindAppendedArchive(program.data(), static_cast<int>(program.size()), appended, appendedSize));
    // The archive starts right after the 4096 padding bytes and excludes the four length bytes.
    EXPECT_EQ(appended, program.data() + 4096);
    EXPECT_EQ(appendedSize, static_cast<int>(archive.size()));

    CKWStreamDispatcher plain, archiveFile, inMemory;
    // Plain files need no location, the archive file gets its path, and the in-memory source gets
    // the pointer and size found above.
    plain.Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
    archiveFile.Init((m_CFolder / "demo.rar").c_str(), CKWStreamDispatcher::kArchiveFile, 0);
    inMemory.Init(appended, CKWStreamDispatcher::kArchiveInMemory, appendedSize);
    for (const Asset& asset : assets) {
        SCOPED_TRACE(asset.scriptName);
        EXPECT_EQ(ReadAll(plain, asset.scriptName), asset.content);
        EXPECT_EQ(ReadAll(archiveFile, asset.scriptName), asset.content);
        EXPECT_EQ(ReadAll(inMemory, asset.scriptName), asset.content);
    }
    // A taken stream is at its end before any read exactly when the asset is empty.
    for (CKWStreamDispatcher* dispatcher : {&plain, &archiveFile, &inMemory}) {
        for (const Asset& asset : assets) {
            dispatcher->Open(asset.scriptName);
            // Among the assets only empty.txt is zero length, so it is the only one expected at
            // its end before a read.
            EXPECT_EQ(dispatcher->GetStream()->IsEOS(), asset.content.empty()) << asset.scriptName;
            dispatcher->Close();
        }
    }
}

TEST_F(DispatcherTest, MissingAssetsAreNotFoundInEverySource) {
    std::vector<Asset> assets = Assets();
    // The lambda turns the archive bytes into the string AddFile takes, so the archive lies in the
    // folder before any dispatcher opens it.
    m_CFolder.AddFile("demo.rar", [&] {
        const std::vector<uint8_t> bytes = ArchiveOf(assets);
        return std::string(bytes.begin(), bytes.end());
    }());
    CKWStreamDispatcher plain, archiveFile;
    archiveFile.Init((m_CFolder / "demo.rar").c_str(), CKWStreamDispatcher::kArchiveFile, 0);
    // plain is never initialised, yet it still looks for plain files and reports the missing one
    // as not found.
    EXPECT_THROW(plain.Open("missing.jpg"), CKWFileNotFoundException);
    try {
        archiveFile.Open("missing.jpg");
        FAIL() << "missing member opened";
    } catch (const CKWFileNotFoundException& e) {
        EXPECT_STREQ(e.GetMessage(), "The archive holds no member of this name. Filename: 'missing.jpg'");
    }
    // After a failed open the dispatcher reports no data and a size of 0.
    EXPECT_EQ(archiveFile.GetData(), nullptr);
    EXPECT_EQ(archiveFile.GetDataSize(), 0);
    // The archive itself stays usable.
    EXPECT_EQ(ReadAll(archiveFile, "script.txt"), "1;1;loadplugins;");

    // An archive path that does not exist fails at Init with the same exception kind as a missing
    // member.
    EXPECT_THROW(CKWStreamDispatcher().Init((m_CFolder / "absent.rar").c_str(), CKWStreamDispatcher::kArchiveFile, 0),
                 CKWFileNotFoundException);
    // 4 lies outside the three stream types used above, and Init rejects it with this exact
    // message.
    EXPECT_EQ(ThrownMessage([&] { plain.Init(nullptr, 4, 0); }), "Unkown stream type for Init");
}

// The archive member has different content from the disk file, and both kinds are run. Whatever
// GetData shows for a source, the stream taken by GetStream must still read the same bytes after
// the dispatcher has dropped its data and been closed.
TEST_F(DispatcherTest, TakenStreamKeepsTheBytesAfterTheDispatcherLetsGo) {
    m_CFolder.AddFile("music.ogg", "OggS-data");
    const std::vector<uint8_t> archive = ArchiveOf({{"", "music.ogg", "", "OggS-packed"}});
    for (int type : {CKWStreamDispatcher::kPlainFiles, CKWStreamDispatcher::kArchiveInMemory}) {
        CKWStreamDispatcher dispatcher;
        dispatcher.Init(reinterpret_cast<const char*>(archive.data()), type, static_cast<int>(archive.size()));
        dispatcher.Open("music.ogg");
        const std::string expected(dispatcher.GetData(), static_cast<size_t>(dispatcher.GetDataSize()));
        auto stream = dispatcher.GetStream();
        EXPECT_EQ(dispatcher.GetData(), nullptr);
        EXPECT_EQ(dispatcher.GetDataSize(), 0);
        dispatcher.Close();
        char buffer[64];
        // 64 bytes exceed either content, so one read takes the whole asset.
        const int read = stream->Read(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(read)), expected);
    }
}

TEST_F(DispatcherTest, FileListNamesEveryOpenedAsset) {
    m_CFolder.AddFile("music.ogg", "x");
    m_CFolder.AddFile("Tex/a.png", "y");
    CKWStreamDispatcher dispatcher;
    dispatcher.SetFileListLogging(true);
    // The expectation below is an empty list, which is why logging is switched on again before the
    // next reads.
    ReadAll(dispatcher, "music.ogg");  // never initialised: plain files, and the list goes off
    EXPECT_EQ(m_CFolder.ReadFile("filelist.txt"), "");

    dispatcher.SetFileListLogging(true);
    ReadAll(dispatcher, "music.ogg");
    ReadAll(dispatcher, "Tex\\a.png");
    // Each opened asset appears once as the folder path, a slash and the name exactly as opened
    // (backslash kept), ending in CR LF.
    EXPECT_EQ(m_CFolder.ReadFile("filelist.txt"),
              m_CFolder.Path() + "/music.ogg\r\n" + m_CFolder.Path() + "/Tex\\a.png\r\n");
    dispatcher.SetFileListLogging(false);
    // Switching logging off and on again starts the list empty.
    dispatcher.SetFileListLogging(true);
    EXPECT_EQ(m_CFolder.ReadFile("filelist.txt"), "");
}

}  // namespace
