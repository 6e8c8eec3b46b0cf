#pragma once

#include <cstdint>

#include "Data/CKWArray.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/IObject.h"
#include "Data/KWTypeName.h"
#include "DemoSys/IModifierData.h"
#include "common/CKWEvent.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"
#include "resources/Texture.h"

namespace vorlak {
class RenderTarget;
namespace Data {
class CKWRenderTargetRef;
}
}  // namespace vorlak

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::RenderTarget, "class vorlak::RenderTarget");
KW_DECLARE_TYPE_NAME(vorlak::Data::CKWRenderTargetRef, "class vorlak::Data::CKWRenderTargetRef");
}  // namespace Kabelwurm::Data

// Render targets: named off-screen colour surfaces (with a depth buffer when
// asked) in the Core's render-target slots, sampled by name as textures, made
// current through a process-wide stack whose top is where everything without
// a target of its own draws, and offered to the editor by name when public.
namespace vorlak {

// The texture view of a render target, registered in the texture manager
// under the target's name so that materials sample the target by name. The
// device texture belongs to the target's slot.
class RenderTexture : public ITexture {
public:
    explicit RenderTexture(const CKWString& name) : ITexture(name) {}
    bool Load() override { return true; }
    void Unload() override {}
    IDirect3DTexture9* GetD3DTexture() override { return m_pTexture; }
    void SetD3DTexture(IDirect3DTexture9* texture) { m_pTexture = texture; }

private:
    IDirect3DTexture9* m_pTexture = nullptr;
};

class RenderTarget : public Kabelwurm::DemoSys::CKWModifierData<RenderTarget> {
public:
    // Creates the device resources at once; a public target is listed from
    // here on under its final name.
    RenderTarget(const CKWString& name, uint32_t width, uint32_t height, bool depthBuffer, bool isPublic);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget() override;

    // (Re)creates the slot and the texture view; the name gets a number when
    // the texture manager holds it already. Without a slot (the device
    // refused, or all slots are taken) the failure is logged and the target
    // stays without. Returns the final name.
    CKWString Create(uint32_t width, uint32_t height, bool depthBuffer);
    // Frees the slot (the back buffer becomes current first when the target
    // was) and removes the texture view.
    void Release();
    // Makes the target current, cleared with its own clear colour when
    // asked; throws CKWException without a slot.
    void Set(bool clear);
    // The texture view; null without a slot.
    ITexture* GetTexture();
    void SetSize(uint32_t width, uint32_t height);
    void SetDepthBuffer(bool depthBuffer);
    void SetClearColor(uint32_t colour) { m_uClearColor = colour; }

    const CKWString& GetName() const { return m_CName; }
    int GetSlot() const { return m_iSlot; }
    uint32_t GetWidth() const { return m_uWidth; }
    uint32_t GetHeight() const { return m_uHeight; }
    bool HasDepthBuffer() const { return m_bDepthBuffer; }
    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }

private:
    CKWString m_CName;
    int m_iSlot = -1;
    uint32_t m_uWidth = 0;
    uint32_t m_uHeight = 0;
    uint32_t m_uClearColor = 0;
    bool m_bDepthBuffer = false;
    bool m_bPublic = false;
};

// The targets being drawn into, innermost on top; it owns none of them.
extern Kabelwurm::Data::CKWStack<RenderTarget*> RenderTargetStack;
// Takes the top off (when there is one) and makes the new top current
// without clearing, or the back buffer when the stack is empty.
void PopRenderTarget();
// Makes the top current again (the back buffer when the stack is empty),
// clearing it when asked.
void RestoreRenderTarget(bool clear);

using RenderTargetEvent =
    Kabelwurm::Common::CKWEvent<class PublicRenderTargets, Kabelwurm::Common::GenericEventArgs<CKWString>>;

// The targets the editor may choose by name, in order of registration, with
// events after one is added and before one is taken out.
class PublicRenderTargets : public Kabelwurm::Common::CKWSingleton<PublicRenderTargets, 0>,
                            public Kabelwurm::Common::CKWEventSource<Kabelwurm::Common::CKWEventArgs> {
public:
    PublicRenderTargets();

    // A target listed already moves to the end (removed, then added).
    void Register(RenderTarget* target);
    void Unregister(RenderTarget* target);
    // The first target of the name, case ignored; null when none.
    RenderTarget* FindByName(const CKWString& name) const;
    const Kabelwurm::Data::CKWArray<RenderTarget*>& GetTargets() const { return m_CTargets; }
    RenderTargetEvent* GetAddedEvent() { return m_CAdded.Get(); }
    RenderTargetEvent* GetRemovedEvent() { return m_CRemoved.Get(); }

private:
    Kabelwurm::Data::CKWArray<RenderTarget*> m_CTargets;
    Kabelwurm::Common::CKWSmartPtr<RenderTargetEvent> m_CAdded;
    Kabelwurm::Common::CKWSmartPtr<RenderTargetEvent> m_CRemoved;
};

namespace Data {

// The value of a parameter that names a public render target; the name is
// looked up when Resolve is called.
class CKWRenderTargetRef : public Kabelwurm::Data::IObject {
public:
    using DescriptorObject = CKWRenderTargetRef;

    CKWRenderTargetRef() = default;
    CKWRenderTargetRef(const CKWRenderTargetRef&) = delete;
    CKWRenderTargetRef& operator=(const CKWRenderTargetRef&) = delete;

    // Looks the name up among the public targets; the resolved target (null
    // when none has the name).
    RenderTarget** Resolve();
    RenderTarget* GetTarget() const { return m_pTarget; }

    Kabelwurm::Data::IType* GetType() const override;
    const char* ToString() const override { return m_CTargetName.GetText(); }
    void FromString(const char* text) override { m_CTargetName = text; }
    void Assign(const Kabelwurm::Data::IObject& other) override;
    bool Equals(const Kabelwurm::Data::IObject& other) const override;
    bool IsNumeric() const override { return false; }
    Kabelwurm::Data::CKWAny ToAny() const override { return Kabelwurm::Data::CKWAny(m_pTarget); }
    Kabelwurm::Data::IObject* GetObjectPtr() override { return this; }
    const char* GetName() const override { return m_CBase.GetNameText(); }
    void SetName(const char* name) override { m_CBase.SetNameText(name); }
    Kabelwurm::Data::IObject* Clone() const override;
    // The names of all public targets joined by ","; the text lives until
    // the next call.
    const char* GetRange() const override;
    void SetRange(const char* range) override;
    bool IsFixedSet() const override { return false; }

private:
    RenderTarget* m_pTarget = nullptr;
    Kabelwurm::Data::CKWObjectBase m_CBase;
    CKWString m_CTargetName;
};

}  // namespace Data

}  // namespace vorlak
