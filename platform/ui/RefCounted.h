#pragma once

#include <atomic>

#include "ui/WinTypes.h"

namespace plat::ui {

// COM's counting for the layer's objects: creation gives 1, Release returns
// the new count and destroys the object at 0. Interface queries are answered
// for IUnknown; a kind of object that offers more answers them itself.
template <class Interface>
class RefCounted : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_INVALIDARG;
        if (!(iid == IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
    ULONG Release() override {
        const ULONG count = m_refs.fetch_sub(1) - 1;
        if (count == 0) delete this;
        return count;
    }

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

}  // namespace plat::ui
