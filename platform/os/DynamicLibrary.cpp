/*
 * Owns one dlopen handle: a move hands it over and leaves the source empty, and each load,
 * move-assignment and destruction releases the handle held before.
 */
#include "os/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "os/LastError.h"

namespace plat::os {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_pHandle(std::exchange(other.m_pHandle, nullptr)), m_sLoadError(std::move(other.m_sLoadError)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Release();
        m_pHandle = std::exchange(other.m_pHandle, nullptr);
        m_sLoadError = std::move(other.m_sLoadError);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() { Release(); }

bool DynamicLibrary::Load(const std::string& path) {
    Release();
    // RTLD_NOW makes an unresolved symbol fail this load rather than a later call; RTLD_LOCAL
    // hides its symbols from libraries loaded later.
    m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_pHandle == nullptr) {
        const char* message = dlerror();
        // dlerror can return null, which cannot initialise a std::string.
        m_sLoadError = message ? message : "";
        SetLastError(kErrorModuleNotFound);
        return false;
    }
    m_sLoadError.clear();
    return true;
}

void* DynamicLibrary::GetSymbol(const char* name) const {
    return m_pHandle != nullptr ? dlsym(m_pHandle, name) : nullptr;
}

void DynamicLibrary::Release() {
    if (m_pHandle != nullptr) dlclose(m_pHandle);
    m_pHandle = nullptr;
}

}  // namespace plat::os
