#include "os/TestSupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace plat::os::testing {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gropfel-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a directory in " + pattern);
    m_path = std::filesystem::canonical(pattern).string();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TemporaryDirectory::operator/(std::string_view relative) const {
    return m_path + '/' + std::string(relative);
}

std::string TemporaryDirectory::AddFile(std::string_view relative, std::string_view content) const {
    const std::filesystem::path path = *this / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return path.string();
}

std::string TemporaryDirectory::AddDirectory(std::string_view relative) const {
    const std::string path = *this / relative;
    std::filesystem::create_directories(path);
    return path;
}

std::string TemporaryDirectory::ReadFile(std::string_view relative) const {
    std::ifstream file(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<int> OpenDescriptors() {
    std::vector<int> descriptors;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir("/proc/self/fd"), &closedir);
    if (!directory) return descriptors;
    // The listing's own descriptor is not one of the process's files.
    const int own = dirfd(directory.get());
    while (const dirent* entry = readdir(directory.get())) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && end != entry->d_name && descriptor != own) descriptors.push_back(static_cast<int>(descriptor));
    }
    std::ranges::sort(descriptors);
    return descriptors;
}

bool CloseDescriptor(int descriptor) { return close(descriptor) == 0; }

}  // namespace plat::os::testing
