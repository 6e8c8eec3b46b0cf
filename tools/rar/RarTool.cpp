/*
 * Command-line front end that lists, extracts and packs RAR archives. RunRarTool routes the
 * archive library's error-log lines to err for one command, then dispatches on the first argument.
 * list and extract load the whole archive into memory and go through its entries; pack reads a
 * folder's files into members and hands them to WriteRarArchive. Exit codes are 0 on success, 1
 * when a file, a member or the archive's block walk fails, and 2 for a usage error. Extraction
 * writes only through a ConfinedFolder and only for names that RarMemberPath accepts.
 */
#include "rar/RarTool.h"

#include <algorithm>
#include <fstream>
#include <iomanip>

#include "IO/KWRarArchive.h"
#include "IO/KWRarFormat.h"
#include "common/KWDiagnostics.h"
#include "os/ConfinedFolder.h"
#include "os/LastError.h"
#include "rar/CRarArchiveWriter.h"

namespace Tools::Rar {

namespace fs = std::filesystem;
using namespace Kabelwurm::IO;

namespace {

constexpr const char* kUsage =
    "usage: rartool list ARCHIVE\n"
    "       rartool extract ARCHIVE DIR\n"
    "       rartool pack [--solid] [--stored] [--audio=CHANNELS|--lz] [--wampel] [--comment=TEXT] DIR ARCHIVE\n"
    "  --solid     one solid stream: members continue the packing of those before them\n"
    "  --stored    store members instead of packing them (not with --solid)\n"
    "  --audio=N   pack every block in the multimedia mode with N (1 to 4) channels\n"
    "  --lz        never use the multimedia mode (by default each block takes the smaller)\n"
    "  --wampel    write \"Wampel!\" in place of the RAR marker\n"
    "  --comment=T store the archive comment T\n";

// The archive's error-log lines (damaged members, CRC failures) reach the
// tool's user on stderr while the tool runs.
std::ostream* g_pErrors = nullptr;

// Drops carriage returns so CRLF log lines come out with plain newlines; does nothing while no
// stream is set.
void WriteErrorLine(const char* text, int length) {
    if (!g_pErrors) return;
    for (int i = 0; i < length; ++i)
        if (text[i] != '\r') g_pErrors->put(text[i]);
}

// Installs WriteErrorLine as the library's error sink, with err as its target, for the object's
// lifetime. The destructor restores the previous sink and stream, so nested redirects unwind in
// order.
class CErrorRedirect {
public:
    explicit CErrorRedirect(std::ostream& err)
        : m_pPreviousStream(g_pErrors), m_pPreviousSink(Kabelwurm::Common::KWSetErrorSink(&WriteErrorLine)) {
        g_pErrors = &err;
    }
    ~CErrorRedirect() {
        Kabelwurm::Common::KWSetErrorSink(m_pPreviousSink);
        g_pErrors = m_pPreviousStream;
    }
    CErrorRedirect(const CErrorRedirect&) = delete;
    CErrorRedirect& operator=(const CErrorRedirect&) = delete;

private:
    std::ostream* m_pPreviousStream;
    Kabelwurm::Common::KWTextSink m_pPreviousSink;
};

bool ReadFile(const fs::path& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // The stream was opened at the end, so tellg gives the file size. Success requires the read to
    // fill the whole buffer.
    bytes.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

bool WriteFile(const fs::path& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // Success is judged after the flush, so a failed open or a failed write both return false.
    return static_cast<bool>(out.flush());
}

// An archive in memory: the archive API takes at most 4 GB.
bool LoadArchive(const std::string& name, std::vector<char>& bytes, std::ostream& err) {
    if (!ReadFile(name, bytes)) {
        err << "rartool: cannot read " << name << "\n";
        return false;
    }
    // The archive takes its size as uint32_t, so larger files are refused before the cast.
    if (bytes.size() > UINT32_MAX) {
        err << "rartool: " << name << " is larger than 4 GB\n";
        return false;
    }
    return true;
}

std::string MethodName(const KWRarEntry& entry) {
    if (entry.method == kRarMethodStored) return "stored";
    // Packed methods show as m plus their distance from kRarMethodStored, then the unpack version
    // split into its tens and units digits: version 20 shows as 2.0.
    std::string name = "m" + std::to_string(entry.method - kRarMethodStored);
    return name + "/" + std::to_string(entry.unpackVersion / 10) + "." + std::to_string(entry.unpackVersion % 10);
}

// Says on err why the walk over the archive's blocks stopped before the
// end; false then.
bool ReportWalk(const CKWRarArchive& archive, const std::string& archiveName, std::ostream& err) {
    const uint32_t offset = archive.GetWalkEndOffset();
    switch (archive.GetWalkEnd()) {
        case EKWRarWalkEnd::kComplete: return true;
        case EKWRarWalkEnd::kTruncated:
            err << "rartool: " << archiveName << " is truncated: the block at offset " << offset
                << " runs past the end of the archive\n";
            return false;
        case EKWRarWalkEnd::kImpossibleSize:
            err << "rartool: " << archiveName << " is damaged: the block at offset " << offset
                << " gives an impossible size, so the blocks after it cannot be found\n";
            return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

int List(const std::string& archiveName, std::ostream& out, std::ostream& err) {
    std::vector<char> bytes;
    if (!LoadArchive(archiveName, bytes, err)) return 1;
    const CKWRarArchive archive(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!archive.HasMarker()) {
        err << "rartool: " << archiveName << " is not a RAR archive\n";
        return 1;
    }
    out << (archive.IsSolid() ? "solid archive" : "archive") << (archive.HasWampelMarker() ? " (Wampel!)" : "")
        << ", " << archive.GetEntries().Size() << " members\n";
    out << "      Size     Packed  Method       CRC  Name\n";
    for (unsigned i = 0; i < archive.GetEntries().Size(); ++i) {
        const KWRarEntry& entry = archive.GetEntries()[i];
        std::string notes;
        if (entry.flags & kRarFileSolid) notes += " [solid]";
        if (entry.flags & kRarFileEncrypted) notes += " [encrypted]";
        if (entry.IsDirectory()) notes += " [folder]";
        // Sizes are right-aligned in 10 columns, the method is left-aligned in 8, and the CRC is
        // shown as 8 uppercase hex digits. Base, fill and alignment are set back afterwards so the
        // next line prints in decimal.
        out << std::setw(10) << entry.unpackedSize << ' ' << std::setw(10) << entry.packedSize << "  " << std::left
            << std::setw(8) << MethodName(entry) << std::right << "  " << std::hex << std::uppercase
            << std::setfill('0') << std::setw(8) << entry.crc << std::dec << std::setfill(' ') << "  "
            << entry.name.CStr() << notes << "\n";
    }
    // Entries found before a broken block are still listed; the walk's end decides only the exit
    // code.
    return ReportWalk(archive, archiveName, err) ? 0 : 1;
}

// Why a file or folder could not be made below the extraction folder.
void ReportWriteFailure(const fs::path& target, std::ostream& err) {
    // Any failure other than a stop at a symbolic link gets the generic message.
    if (plat::os::LastError() == plat::os::kErrorStoppedOnSymlink)
        err << "rartool: refusing to write " << target.string() << ": a symbolic link stands in its path\n";
    else
        err << "rartool: cannot write " << target.string() << "\n";
}

// Makes the member's file (or folder) below the extraction folder, never
// through a link that stands there.
bool WriteMember(plat::os::ConfinedFolder& folder, const fs::path& relative, const KWRarEntry& entry,
                 const KWRarMember& member) {
    std::vector<std::string> parts;
    // The relative path is split into components so that the folder can create each one below its
    // root.
    for (const fs::path& part : relative) parts.push_back(part.string());
    if (entry.IsDirectory()) return folder.CreateDirectories(parts);
    plat::os::File file;
    return folder.CreateFile(parts, file) && file.Write(member.data.get(), member.size) && file.Close();
}

int Extract(const std::string& archiveName, const fs::path& folderName, std::ostream& err) {
    std::vector<char> bytes;
    if (!LoadArchive(archiveName, bytes, err)) return 1;
    CKWRarArchive archive(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!archive.HasMarker()) {
        err << "rartool: " << archiveName << " is not a RAR archive\n";
        return 1;
    }
    std::error_code error;
    // An error here is ignored; the Open below decides whether extraction goes ahead.
    fs::create_directories(folderName, error);
    plat::os::ConfinedFolder folder;
    if (!folder.Open(folderName.string())) {
        err << "rartool: cannot open the folder " << folderName.string() << "\n";
        return 1;
    }
    int failures = 0;
    for (unsigned i = 0; i < archive.GetEntries().Size(); ++i) {
        const KWRarEntry& entry = archive.GetEntries()[i];
        // Names are checked before any data is extracted, so a member whose name leaves the folder
        // is never decoded.
        const std::optional<fs::path> relative = RarMemberPath(entry.name.CStr());
        if (!relative) {
            err << "rartool: refusing member '" << entry.name.CStr() << "': its name leaves the folder\n";
            ++failures;
            continue;
        }
        KWRarMember member;
        // Folders carry no data; member stays default-constructed and only the path is used.
        if (!entry.IsDirectory()) {
            member = archive.ExtractEntry(i);
            if (member.status != EKWRarStatus::kExtracted) {
                // Only kNotFound gets a line of its own here; other failed statuses are counted
                // without one.
                if (member.status == EKWRarStatus::kNotFound)
                    err << "rartool: member '" << entry.name.CStr() << "' cannot be extracted\n";
                ++failures;
                continue;
            }
        }
        if (!WriteMember(folder, *relative, entry, member)) {
            ReportWriteFailure(folderName / *relative, err);
            ++failures;
        }
    }
    // A broken block walk fails the run even when every listed member was written.
    if (!ReportWalk(archive, archiveName, err)) ++failures;
    return failures ? 1 : 0;
}

std::string ArchiveName(const fs::path& relative) {
    std::string name = relative.generic_string();
    // Stored names use backslash separators whatever the host uses.
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

int Pack(const fs::path& folder, const std::string& archiveName, const SRarArchiveOptions& options, bool stored,
         const SRarEncoderOptions& packing, std::ostream& err) {
    std::optional<std::vector<SRarMember>> members = ReadFolderMembers(folder, err);
    if (!members) return 1;
    for (SRarMember& member : *members) {
        // Every member gets the same stored flag and encoder options.
        member.stored = stored;
        member.packing = packing;
    }
    // Some readers lose their place in a solid stream at an empty member
    // between packed ones; empty members go last.
    if (options.solid)
        std::stable_partition(members->begin(), members->end(), [](const SRarMember& m) { return !m.data.empty(); });

    const SRarWrittenArchive archive = WriteRarArchive(*members, options);
    if (!WriteFile(archiveName, reinterpret_cast<const char*>(archive.bytes.data()), archive.bytes.size())) {
        err << "rartool: cannot write " << archiveName << "\n";
        return 1;
    }
    return 0;
}

int RunPack(const std::vector<std::string>& arguments, std::ostream& err) {
    SRarArchiveOptions options;
    SRarEncoderOptions packing;
    bool stored = false;
    std::vector<std::string> operands;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--solid") {
            options.solid = true;
        } else if (a == "--stored") {
            stored = true;
        } else if (a == "--wampel") {
            options.wampelMarker = true;
        } else if (a == "--lz") {
            // --lz and --audio=N set the same field, so whichever comes later on the command line
            // wins.
            packing.audioChannels = kRarAudioNever;
        } else if (a.rfind("--audio=", 0) == 0 && a.size() == 9 && a[8] >= '1' && a[8] <= '4') {
            packing.audioChannels = a[8] - '0';
        } else if (a.rfind("--comment=", 0) == 0) {
            // The comment is everything after the equals sign and may be empty.
            options.comment = a.substr(10);
        } else if (a.rfind("--", 0) == 0) {
            err << "rartool: unknown option " << a << "\n" << kUsage;
            return 2;
        } else {
            operands.push_back(a);
        }
    }
    // Exactly two operands are needed, the folder and then the archive; --stored together with
    // --solid is refused, as the usage text says.
    if (operands.size() != 2 || (stored && options.solid)) {
        err << kUsage;
        return 2;
    }
    return Pack(operands[0], operands[1], options, stored, packing, err);
}

}  // namespace

std::optional<std::vector<SRarMember>> ReadFolderMembers(const fs::path& folder, std::ostream& err) {
    std::error_code error;
    std::vector<fs::path> files;
    // increment(error) stops the walk at the first error instead of throwing. Only regular files
    // become members, so empty folders are not stored.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) files.push_back(it->path());
    if (error) {
        err << "rartool: cannot list " << folder.string() << ": " << error.message() << "\n";
        return std::nullopt;
    }
    // Sorting by path makes the member order, and with it a solid stream, the same on every run.
    std::sort(files.begin(), files.end());

    std::vector<SRarMember> members;
    for (const fs::path& file : files) {
        SRarMember member;
        // Names are relative to the folder with backslash separators: a/b.txt below it becomes
        // a\b.txt.
        member.name = ArchiveName(fs::relative(file, folder));
        std::vector<char> bytes;
        if (!ReadFile(file, bytes)) {
            err << "rartool: cannot read " << file.string() << "\n";
            // One unreadable file ends the whole pack with no archive written.
            return std::nullopt;
        }
        member.data.assign(bytes.begin(), bytes.end());
        members.push_back(std::move(member));
    }
    return members;
}

std::optional<fs::path> RarMemberPath(const std::string& storedName) {
    std::string name = storedName;
    std::replace(name.begin(), name.end(), '\\', '/');
    // Names that start with a slash after conversion are refused, and so are drive-letter names
    // such as C:x.
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    fs::path path;
    size_t start = 0;
    // Splits at every slash and once more past the end. Empty and "." parts are dropped, and any
    // ".." refuses the whole name: a/./b//c gives a/b/c, while a/../b gives nothing.
    while (start <= name.size()) {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") path /= part;
        start = slash + 1;
    }
    // A name made only of dots and slashes, such as ./, leaves an empty path and is refused.
    if (path.empty()) return std::nullopt;
    return path;
}

int RunRarTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // The redirect lives for the whole command, so log lines from the archive code reach err.
    const CErrorRedirect redirect(err);
    // list and extract need an exact argument count; pack parses the rest of its arguments itself.
    if (arguments.size() == 2 && arguments[0] == "list") return List(arguments[1], out, err);
    if (arguments.size() == 3 && arguments[0] == "extract") return Extract(arguments[1], arguments[2], err);
    if (!arguments.empty() && arguments[0] == "pack") return RunPack(arguments, err);
    err << kUsage;
    return 2;
}

}  // namespace Tools::Rar
