/*
 * Maps a name with backslashes and the wrong letter case onto an existing path. ResolvePath uses
 * the name as given when it exists; otherwise ResolveComponents walks it one component at a time
 * and asks a shared ListingCache for a case-insensitive match in each directory. The cache keeps
 * each directory's names, keyed by device and inode and folded to ASCII lower case. It reads a
 * directory again only when its modification time changes or the earlier read came too soon after
 * it. One mutex guards both the cache and the set of ambiguous names already logged.
 */
#include "os/PathResolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "os/DirectoryListing.h"
#include "os/LogSink.h"

namespace plat::os {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// File systems stamp modification times with a coarse clock (FAT with two
// seconds). A listing read within that time of the directory's last change
// may miss a change that kept the same stamp, so it is not trusted again.
constexpr std::chrono::seconds kStampGranularity{2};

// Seconds plus nanoseconds become a system-clock time, so the stamp can be compared with now()
// when the cache decides whether to trust a listing.
TimePoint ToTimePoint(const timespec& time) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(time.tv_sec) +
                                                                    std::chrono::nanoseconds(time.tv_nsec)));
}

bool Exists(const std::string& path) {
    struct stat status;
    // lstat, so a dangling symbolic link still counts as existing and is not swapped for another
    // entry.
    return lstat(path.c_str(), &status) == 0;
}

std::string Join(const std::string& directory, std::string_view name) {
    std::string joined = directory;
    // A separator is added only when needed: an empty directory gives a relative name, and "/"
    // gives "/name" without a doubled slash.
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

// Only ASCII letters fold; bytes of UTF-8 characters stay as they are, so non-ASCII names must
// match exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view text) {
    std::string folded(text);
    std::ranges::transform(folded, folded.begin(), FoldCase);
    return folded;
}

// The names of each directory looked into, kept until its modification time
// changes, so that resolving many assets of one folder reads it once.
class ListingCache {
public:
    std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
        struct stat status;
        // An empty directory means the working directory, because the walk of a relative name
        // starts from an empty string.
        const std::string path = directory.empty() ? "." : directory;
        if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;

        std::lock_guard lock(m_mutex);
        // Keying by device and inode keeps a listing across a rename of its directory, and a new
        // directory at an old path gets a listing of its own.
        const Listing* listing = Current({status.st_dev, status.st_ino}, ToTimePoint(status.st_mtim), path);
        if (listing == nullptr) return std::nullopt;

        const std::string folded = Folded(name);
        const auto [first, last] = listing->byFolded.equal_range(folded);
        if (first == last) return std::nullopt;
        // Names went in sorted byte-wise: the first match is the smallest.
        const auto matches = std::distance(first, last);
        // Each pair of directory and folded name is logged once for the life of the process:
        // asking for 'readme' where 'README' and 'Readme' both exist logs "matches 2 names" the
        // first time only.
        if (matches > 1 && m_reported.insert(path + '/' + folded).second)
            WriteLogLine("'" + std::string(name) + "' matches " + std::to_string(matches) + " names in '" + path +
                         "'; using '" + first->second + "'");
        return first->second;
    }

private:
    struct Listing {
        TimePoint modified;
        TimePoint read;
        // Each name under its case-folded form.
        std::multimap<std::string, std::string> byFolded;
    };
    using Key = std::pair<dev_t, ino_t>;

    const Listing* Current(const Key& key, TimePoint modified, const std::string& path) {
        auto found = m_listings.find(key);
        // A listing is reused only when its stamp is unchanged and it was read at least two
        // seconds after that stamp. For example, a directory stamped at 10.0 s and read at 11.0 s
        // is read again on the next lookup, while a listing read at 12.5 s is kept.
        if (found != m_listings.end() && found->second.modified == modified &&
            found->second.read - modified >= kStampGranularity)
            return &found->second;
        // The read time is taken before the listing is read, so a change made during the read gets
        // a later stamp and forces a new read.
        const TimePoint read = std::chrono::system_clock::now();
        const std::optional<std::vector<DirectoryEntry>> entries = ReadDirectory(path);
        // A failed read returns null, so the component gets no match, and any older listing for
        // the key stays stored.
        if (!entries) return nullptr;
        Listing& listing = m_listings[key];
        // The whole entry is replaced, so names that were removed from the directory drop out.
        listing = {modified, read, {}};
        for (const DirectoryEntry& entry : *entries) listing.byFolded.emplace(Folded(entry.name), entry.name);
        return &listing;
    }

    std::mutex m_mutex;
    std::map<Key, Listing> m_listings;
    std::set<std::string> m_reported;
};

ListingCache& Cache() {
    static ListingCache s_cache;
    return s_cache;
}

std::string ResolveComponents(const std::string& name) {
    // An absolute name starts the walk at "/", and a relative one at an empty string.
    std::string resolved = name.starts_with('/') ? "/" : "";
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view component = std::string_view(name).substr(start, end - start);
        start = end + 1;
        // Empty components from doubled or trailing slashes are skipped, so "a//b/" walks as
        // "a/b".
        if (component.empty()) continue;
        const std::string exact = Join(resolved, component);
        // "." and ".." are kept as written and never matched ignoring case; a component that
        // exists as written is taken without reading its directory.
        if (component == "." || component == ".." || Exists(exact)) {
            resolved = exact;
            continue;
        }
        const std::optional<std::string> match = Cache().FindIgnoringCase(resolved, component);
        // The first miss gives up and returns the whole name with '/' separators, not the part
        // resolved so far.
        if (!match) return name;
        resolved = Join(resolved, *match);
    }
    return resolved;
}

}  // namespace

std::string ResolvePath(std::string_view name, ResolveScope scope) {
    std::string path(name);
    // Backslashes are converted before anything else, so "Data\Img.PNG" is handled as
    // "Data/Img.PNG".
    std::ranges::replace(path, '\\', '/');
    if (scope == ResolveScope::DirectoryPart) {
        const size_t slash = path.rfind('/');
        // With no slash, or only a leading one as in "/file", there is no directory part to
        // resolve.
        if (slash == std::string::npos || slash == 0) return path;
        // The directory part resolves as a whole path, and the last component is appended
        // unchanged: "DATA/new.txt" becomes "data/new.txt" when only "data" exists.
        return Join(ResolvePath(path.substr(0, slash)), std::string_view(path).substr(slash + 1));
    }
    // An exact name that exists skips the walk and the cache.
    if (Exists(path)) return path;
    return ResolveComponents(path);
}

}  // namespace plat::os
