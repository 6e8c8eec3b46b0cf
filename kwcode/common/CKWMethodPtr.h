#pragma once

namespace Kabelwurm::Common {

// A change callback: a member function of the entity that owns a parameter,
// bound to that entity and called after the parameter has been set.
class IMethodPtr {
public:
    virtual void Invoke() = 0;
    virtual ~IMethodPtr() = default;
};

template <class T>
class CKWMethodPtr : public IMethodPtr {
public:
    using Method = void (T::*)();

    CKWMethodPtr(T* object, Method method) : m_pObject(object), m_pMethod(method) {}

    // A member inherited from a base at an offset is called on the adjusted
    // object, which is valid; the sanitizer's type check wrongly compares that
    // adjusted address with T, so it is not applied here.
    __attribute__((no_sanitize("vptr"))) void Invoke() override { (m_pObject->*m_pMethod)(); }

protected:
    T* GetObject() const { return m_pObject; }

private:
    T* m_pObject;
    Method m_pMethod;
};

}  // namespace Kabelwurm::Common

// A callback for targets that serve several parameters with one member
// function: before the call it tells the target which callback is calling
// (the target's SetCurrentCall records it and looks the parameter up).
template <class T>
class CMethodPtrEx : public Kabelwurm::Common::CKWMethodPtr<T> {
public:
    using Kabelwurm::Common::CKWMethodPtr<T>::CKWMethodPtr;

    void Invoke() override {
        this->GetObject()->SetCurrentCall(this);
        Kabelwurm::Common::CKWMethodPtr<T>::Invoke();
    }
};
