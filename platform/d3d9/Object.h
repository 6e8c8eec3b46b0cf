#pragma once

#include <memory>
#include <utility>

#include "d3d9/DeviceCore.h"
#include "d3d9/d3d9.h"
#include "ui/RefCounted.h"

// The reference counting and identity of the front end's objects.
namespace plat::d3d9 {

using ui::RefCounted;

// An object of a device: its id in traces and the core it shares.
class DeviceChild {
public:
    uint32_t Id() const { return m_id; }
    DeviceCore& Core() const { return *m_core; }
    const std::shared_ptr<DeviceCore>& SharedCore() const { return m_core; }

protected:
    explicit DeviceChild(std::shared_ptr<DeviceCore> core) : m_core(std::move(core)), m_id(m_core->NextObjectId()) {}
    ~DeviceChild() = default;

private:
    std::shared_ptr<DeviceCore> m_core;
    uint32_t m_id;
};

template <class Interface>
class Object : public RefCounted<Interface>, public DeviceChild {
protected:
    explicit Object(std::shared_ptr<DeviceCore> core) : DeviceChild(std::move(core)) {}
};

// A resource: an object that tells its device.
template <class Interface>
class Resource : public Object<Interface> {
public:
    // Hands out the device with a reference added; fails once the device is
    // gone, since a resource does not keep it alive.
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        return this->Core().Call("GetDevice", [&]() -> HRESULT {
            if (device == nullptr) return D3DERR_INVALIDCALL;
            *device = this->Core().GetDevice();
            if (*device == nullptr) return D3DERR_INVALIDCALL;
            (*device)->AddRef();
            return D3D_OK;
        });
    }

protected:
    explicit Resource(std::shared_ptr<DeviceCore> core) : Object<Interface>(std::move(core)) {}
};

// A counted reference the device holds to what is bound.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) : m_object(object) {
        if (m_object != nullptr) m_object->AddRef();
    }
    Ref(const Ref& other) : Ref(other.m_object) {}
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() {
        if (m_object != nullptr) m_object->Release();
    }

    // Takes over the reference a creation handed out.
    static Ref Adopt(T* object) {
        Ref ref;
        ref.m_object = object;
        return ref;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const T* object) const { return m_object == object; }

    // Hands out one more reference, as getters do.
    T* Share() const {
        if (m_object != nullptr) m_object->AddRef();
        return m_object;
    }

private:
    T* m_object = nullptr;
};

}  // namespace plat::d3d9
