#pragma once

namespace Kabelwurm::Common {

// The one owning pointer of the system. It deletes its object as the type the
// object was handed over with (through a small holder), so a pointer to a base
// without a virtual destructor still runs the derived destructor. Copying or
// assigning a smart pointer hands the ownership on and leaves the source
// empty; that keeps exactly one owner when an array of smart pointers grows.
template <class T>
class CKWSmartPtr {
public:
    class CHolder {
    public:
        virtual ~CHolder() = default;
        virtual void Release() = 0;
        virtual bool IsSame(const CHolder& other) const = 0;
    };

    template <class U>
    class CActualHolder final : public CHolder {
    public:
        explicit CActualHolder(U* object) : m_pObject(object) {}
        void Release() override {
            delete m_pObject;
            m_pObject = nullptr;
        }
        bool IsSame(const CHolder& other) const override {
            const auto* same = dynamic_cast<const CActualHolder*>(&other);
            return same != nullptr && same->m_pObject == m_pObject;
        }

    private:
        U* m_pObject;
    };

    CKWSmartPtr() = default;
    template <class U>
    explicit CKWSmartPtr(U* object) : m_pObject(object), m_pCHolder(new CActualHolder<U>(object)) {}
    CKWSmartPtr(CKWSmartPtr& other) { *this = other; }
    CKWSmartPtr(CKWSmartPtr&& other) noexcept { *this = other; }
    virtual ~CKWSmartPtr() { Free(); }

    CKWSmartPtr& operator=(CKWSmartPtr& other) noexcept {
        if (m_pCHolder != nullptr && other.m_pCHolder != nullptr && other.m_pCHolder->IsSame(*m_pCHolder))
            return *this;
        Free();
        m_pObject = other.m_pObject;
        m_pCHolder = other.m_pCHolder;
        other.m_pObject = nullptr;
        other.m_pCHolder = nullptr;
        return *this;
    }
    CKWSmartPtr& operator=(CKWSmartPtr&& other) noexcept { return *this = other; }

    // Deletes the held object, then owns the given one.
    template <class U>
    void Reset(U* object) {
        Free();
        m_pCHolder = new CActualHolder<U>(object);
        m_pObject = object;
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }

private:
    void Free() noexcept {
        if (m_pCHolder != nullptr) {
            m_pCHolder->Release();
            delete m_pCHolder;
        }
        m_pCHolder = nullptr;
        m_pObject = nullptr;
    }

    T* m_pObject = nullptr;
    CHolder* m_pCHolder = nullptr;
};

}  // namespace Kabelwurm::Common
