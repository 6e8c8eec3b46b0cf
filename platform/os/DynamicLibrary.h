#pragma once

#include <string>

namespace plat::os {

// A loaded shared library. Libraries stay mapped until the process ends, even
// after the handle is released: objects made inside a library (singletons
// among them) may be reached after its user has let it go.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    ~DynamicLibrary();

    // Loads the library with all its symbols resolved now. On failure returns
    // false, sets the last error and keeps the loader's message.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_pHandle != nullptr; }
    // The address of an exported symbol, or null.
    void* GetSymbol(const char* name) const;
    const std::string& GetLoadError() const { return m_sLoadError; }
    void Release();

private:
    void* m_pHandle = nullptr;
    std::string m_sLoadError;
};

}  // namespace plat::os
