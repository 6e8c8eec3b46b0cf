#pragma once

#include <atomic>

#include "ui/WinTypes.h"

namespace plat::ui {

// COM's counting for the layer's objects: creation gives 1, Release returns
// the new count and destroys the object at 0. Each kind of object answers
// its own interface queries.
template <class Interface>
class RefCounted : public Interface {
public:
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
