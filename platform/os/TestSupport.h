#pragma once

#include <string>
#include <string_view>
#include <vector>

// Help for tests of the layer and of the code above it: a scratch folder, and
// a way to make a file owner's own close fail.
namespace plat::os::testing {

// A fresh directory under the system's temporary folder (its canonical path),
// removed with everything in it when the object goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::string& Path() const { return m_path; }
    // The full path of a name inside the directory ('/' separated).
    std::string operator/(std::string_view relative) const;
    // Writes a file (and the directories it lies in); returns its full path.
    std::string AddFile(std::string_view relative, std::string_view content = {}) const;
    // Creates a directory (and its parents); returns its full path.
    std::string AddDirectory(std::string_view relative) const;
    // The content of a file, empty when it cannot be read.
    std::string ReadFile(std::string_view relative) const;

private:
    std::string m_path;
};

// The descriptors the process has open, in ascending order.
std::vector<int> OpenDescriptors();

// Closes a descriptor behind the back of the object that owns it.
bool CloseDescriptor(int descriptor);

}  // namespace plat::os::testing
