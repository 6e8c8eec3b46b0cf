/*
 * Render targets each own a slot in Core's render-target table and a RenderTexture registered in
 * the texture manager under the target's name, which may be changed to a free one. Create and
 * Release keep slot and texture in step, and a change of size or depth buffer releases and
 * recreates both. A global stack tracks targets; PopRenderTarget and RestoreRenderTarget rebind
 * its top, or the back buffer at slot 0 when it is empty. Public targets sit in a list that fires
 * name-carrying Added and Removed events. CKWRenderTargetRef names a public target and resolves it
 * on demand.
 */
#include "resources/RenderTarget.h"

#include "Data/CKWAny.h"
#include "Data/CKWException.h"
#include "Data/CKWType.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "resources/TextureManager.h"

namespace vorlak {

// The top entry is the target that PopRenderTarget and RestoreRenderTarget rebind.
Kabelwurm::Data::CKWStack<RenderTarget*> RenderTargetStack;

namespace {

// The slot record of a target, or the back buffer's for none or for a
// target without a slot.
RenderTargetSlot* SlotRecordOf(RenderTarget* target) {
    Core* core = Core::Instance();
    // A target with a negative slot, never created or already released, falls back to the back
    // buffer's record at slot 0.
    if (target == nullptr || target->GetSlot() < 0) return core->m_CRenderTargets[0].get();
    return core->m_CRenderTargets[static_cast<size_t>(target->GetSlot())].get();
}

// An empty stack gives null and therefore the back buffer.
RenderTarget* Top() { return RenderTargetStack.Size() == 0 ? nullptr : RenderTargetStack.Top(); }

}  // namespace

RenderTarget::RenderTarget(const CKWString& name, uint32_t width, uint32_t height, bool depthBuffer, bool isPublic)
    : m_CName(name), m_uClearColor(Core::Instance()->m_dwClearColor), m_bPublic(isPublic) {
    Create(width, height, depthBuffer);
    // Registered after Create, so the Added event carries the final, possibly renamed, name.
    if (m_bPublic) PublicRenderTargets::Instance()->Register(this);
}

RenderTarget::~RenderTarget() {
    Release();
    if (m_bPublic) PublicRenderTargets::Instance()->Unregister(this);
}

CKWString RenderTarget::Create(uint32_t width, uint32_t height, bool depthBuffer) {
    // Releasing first keeps a re-create from leaking the previous slot and texture.
    Release();
    m_uWidth = width;
    m_uHeight = height;
    m_bDepthBuffer = depthBuffer;
    const int slot = Core::Instance()->CreateRenderTarget(width, height, depthBuffer);
    // On failure the slot stays -1, so Set throws and GetTexture gives null.
    if (slot < 0) {
        ErrorLine(CKWString("[vorlak][rendertarget]: Could not create render target ") + m_CName + CKWString("."));
        return m_CName;
    }
    m_iSlot = slot;
    TextureManager* textures = TextureManager::Instance();
    // The texture is registered under a free name, and m_CName follows it so that Release removes
    // the right texture.
    const CKWString name = textures->MakeFreeName(m_CName);
    if (!(name == m_CName)) {
        DebugText(CKWString("[vorlak][rendertarget]: Changed name of rt to ") + name + CKWString("\r\n"));
        m_CName = name;
    }
    auto* view = new RenderTexture(m_CName);
    textures->Register(view, true);
    // The registered texture wraps the slot's own texture, so drawing into the target changes what
    // the texture shows.
    view->SetD3DTexture(Core::Instance()->m_CRenderTargets[static_cast<size_t>(slot)]->m_pTexture);
    return m_CName;
}

void RenderTarget::Release() {
    if (m_iSlot < 0) return;
    Core::Instance()->FreeRenderTargetSlot(m_iSlot);
    TextureManager::Instance()->Remove(m_CName);
    m_iSlot = -1;
}

void RenderTarget::Set(bool clear) {
    if (m_iSlot < 0)
        throw Kabelwurm::Data::CKWException("[vorlak][rendertarget]: Rendertarget not initalized. Not set.");
    Core* core = Core::Instance();
    // Core's clear colour is swapped in only for this call and then restored, so other targets
    // keep the global clear colour.
    const D3DCOLOR saved = core->m_dwClearColor;
    core->m_dwClearColor = m_uClearColor;
    core->SetRenderTarget(core->m_CRenderTargets[static_cast<size_t>(m_iSlot)].get(), clear);
    core->m_dwClearColor = saved;
}

ITexture* RenderTarget::GetTexture() {
    if (m_iSlot < 0) return nullptr;
    return dynamic_cast<ITexture*>(TextureManager::Instance()->Get(m_CName));
}

void RenderTarget::SetSize(uint32_t width, uint32_t height) {
    // An unchanged size does nothing. Otherwise slot and texture are recreated, and the name may
    // change again.
    if (width == m_uWidth && height == m_uHeight) return;
    Release();
    Create(width, height, m_bDepthBuffer);
}

void RenderTarget::SetDepthBuffer(bool depthBuffer) {
    if (depthBuffer == m_bDepthBuffer) return;
    Release();
    Create(m_uWidth, m_uHeight, depthBuffer);
}

void PopRenderTarget() {
    // Popping an empty stack pops nothing but still rebinds the top target or back buffer, without
    // clearing.
    if (RenderTargetStack.Size() != 0) RenderTargetStack.Pop();
    Core::Instance()->SetRenderTarget(SlotRecordOf(Top()), false);
}

void RestoreRenderTarget(bool clear) { Core::Instance()->SetRenderTarget(SlotRecordOf(Top()), clear); }

PublicRenderTargets::PublicRenderTargets()
    : m_CAdded(new RenderTargetEvent(this)), m_CRemoved(new RenderTargetEvent(this)) {}

void PublicRenderTargets::Register(RenderTarget* target) {
    // Unregistering first keeps a target from being listed twice; re-registering fires Removed and
    // then Added.
    Unregister(target);
    m_CTargets.PushBack(target);
    Kabelwurm::Common::GenericEventArgs<CKWString> arguments(target->GetName());
    m_CAdded->Fire(arguments);
}

void PublicRenderTargets::Unregister(RenderTarget* target) {
    for (auto it = m_CTargets.Begin(); it != m_CTargets.End(); ++it) {
        if (*it != target) continue;
        Kabelwurm::Common::GenericEventArgs<CKWString> arguments(target->GetName());
        // Removed fires before the erase, so handlers still find the target in the list.
        m_CRemoved->Fire(arguments);
        // A handler may have changed the list: look the target up again.
        for (auto again = m_CTargets.Begin(); again != m_CTargets.End(); ++again)
            if (*again == target) {
                m_CTargets.Erase(again, again + 1);
                break;
            }
        return;
    }
}

RenderTarget* PublicRenderTargets::FindByName(const CKWString& name) const {
    for (RenderTarget* target : m_CTargets)
        if (target->GetName() == name) return target;
    return nullptr;
}

namespace Data {

RenderTarget** CKWRenderTargetRef::Resolve() {
    // Looked up by name on every call; null when no public target has that name.
    m_pTarget = PublicRenderTargets::Instance()->FindByName(m_CTargetName);
    return &m_pTarget;
}

Kabelwurm::Data::IType* CKWRenderTargetRef::GetType() const {
    return Kabelwurm::Data::CKWType<CKWRenderTargetRef>::Instance();
}

void CKWRenderTargetRef::Assign(const Kabelwurm::Data::IObject& other) {
    const auto* reference = dynamic_cast<const CKWRenderTargetRef*>(&other);
    // A reference copies both pointer and name. Any other value only sets the name, and the
    // pointer stays until the next Resolve.
    if (reference == nullptr) {
        // Another kind of value: its text names the target.
        m_CTargetName = other.ToString();
        return;
    }
    m_pTarget = reference->m_pTarget;
    m_CTargetName = reference->m_CTargetName;
}

bool CKWRenderTargetRef::Equals(const Kabelwurm::Data::IObject& other) const {
    // Objects of another type are never equal; otherwise the stored target pointers are compared.
    if (!other.GetType()->IsSameType(*GetType())) return false;
    const Kabelwurm::Data::CKWAny any = other.ToAny();
    return *Kabelwurm::Data::any_cast<RenderTarget*>(&any) == m_pTarget;
}

Kabelwurm::Data::IObject* CKWRenderTargetRef::Clone() const {
    auto* copy = new CKWRenderTargetRef();
    copy->m_pTarget = m_pTarget;
    copy->m_CTargetName = m_CTargetName;
    return copy;
}

const char* CKWRenderTargetRef::GetRange() const {
    // One static string is reused, so the returned text is valid only until the next call; for
    // targets "a" and "b" it is "a,b".
    static CKWString s_CRange;
    s_CRange = CKWString();
    const auto& targets = PublicRenderTargets::Instance()->GetTargets();
    for (unsigned int i = 0; i < targets.Size(); ++i) {
        if (i > 0) s_CRange = s_CRange + CKWString(",");
        s_CRange = s_CRange + targets[i]->GetName();
    }
    return s_CRange.GetText();
}

// The range always lists the registered public targets, so setting it throws.
void CKWRenderTargetRef::SetRange(const char*) { throw Kabelwurm::Data::CKWException("Not supported!"); }

}  // namespace Data

}  // namespace vorlak
