/*
 * Draws the drawing modifier connected on slot 0 into a render target of its own and publishes
 * that target as the output. Connecting the input sizes the target and points the input's
 * renderable at it. The input's owner is also marked pulled, so Update drives it once a frame with
 * this modifier's context. SetActive and ClearInput undo the redirect and the pulling. A shared
 * counter gives each new instance a distinct default name.
 */
#include "Modifier/Base/CRenderTextureModifier.h"

#include <algorithm>
#include <string>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWParam.h"
#include "Modifier/Base/AbstractRenderableModifier.h"
#include "common/CKWMethodPtr.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "resources/RenderTarget.h"

using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntity;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// The default names of the render textures: "<RENDERTEXTURE" and the count
// of those made so far, then ">".
const CKWString s_CRenderTextureText("RENDERTEXTURE");
// Shared by all instances and only ever counted up, so names stay distinct even after instances
// are deleted.
Kabelwurm::Data::CKWObject<unsigned int, unsigned int> s_CRenderTextureCount(0u);

// Null data yields a null owner instead of a call through null.
CKWEntity* OwnerOf(IModifierData* data) { return data != nullptr ? data->GetOwner() : nullptr; }

}  // namespace

CRenderTextureModifier::CRenderTextureModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    DeclareInput<vorlak::IAbstractRenderableModifier>();
    // The name is taken before the count goes up: the first instance is "<RENDERTEXTURE0>", the
    // second "<RENDERTEXTURE1>".
    m_CName = CKWString("<") + s_CRenderTextureText +
              CKWString(std::to_string(s_CRenderTextureCount.GetValue()).c_str()) + CKWString(">");
    // Made at the defaults of 512 by 512 with a depth buffer; a later ApplySize resizes it.
    m_pRenderTarget = new vorlak::RenderTarget(m_CName, static_cast<uint32_t>(m_CWidth.GetValue()),
                                               static_cast<uint32_t>(m_CHeight.GetValue()), m_CDepthBuffer.GetValue(),
                                               false);
    // The output is emptied first so the target is the only data published.
    m_COutput.Clear();
    PublishOutput(m_pRenderTarget);
    s_CRenderTextureCount = s_CRenderTextureCount.GetValue() + 1;

    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CName, "Name"));
    // Each parameter gets its own method-pointer object, all calling ApplySize.
    auto size = [this] { return new CKWMethodPtr<CRenderTextureModifier>(this, &CRenderTextureModifier::ApplySize); };
    parameters->Add(new CKWParam(&m_CWidth, "Width", size(), "[2,1024]"));
    parameters->Add(new CKWParam(&m_CHeight, "Height", size(), "[2,1024]"));
    parameters->Add(new CKWParam(&m_CDepthBuffer, "Z-Buffer", size()));
    parameters->Add(new CKWParam(
        &m_CClearColor, "Clear-Color",
        new CKWMethodPtr<CRenderTextureModifier>(this, &CRenderTextureModifier::ApplyClearColor)));
    GetParamBlock()->Add(parameters);
}

CRenderTextureModifier* CRenderTextureModifier::OfInput(IModifierData* data) {
    auto* owner = dynamic_cast<CRenderTextureModifier*>(data->GetOwner());
    if (owner == nullptr)
        throw Kabelwurm::Data::CKWException(
            "UpdateEnabled could not access the input expected of type RenderTextureModifier.");
    return owner;
}

CRenderTextureModifier::~CRenderTextureModifier() {
    // Inputs are let go first, so the input's renderable no longer points at the target when it is
    // deleted.
    for (unsigned int slot = 0; slot < GetInputSlotAmount(); ++slot) ClearInput(slot);
    delete m_pRenderTarget;
}

void CRenderTextureModifier::ApplySize() {
    const UINT largest = vorlak::Core::Instance()->m_CDeviceCaps.MaxTextureWidth;
    // The device's largest width is capped at 2^30, and a reported 0 is treated as 2^30. With a
    // largest width of 2048, a width of 4096 becomes 2048 and a width of 0 becomes 1, each with an
    // error line.
    const int high = largest > 0 ? static_cast<int>(std::min<UINT>(largest, 1u << 30)) : 1 << 30;
    for (auto* size : {&m_CWidth, &m_CHeight}) {
        const int value = std::clamp(size->GetValue(), 1, high);
        // Values already in range are neither logged nor written back.
        if (value == size->GetValue()) continue;
        vorlak::ErrorLine(Kabelwurm::Data::KWFormatString(
            "[RenderTexture]: Size %d of '%s' is outside 1 to %d; %d is used.", size->GetValue(), m_CName.GetText(),
            high, value));
        *size = value;
    }
    m_pRenderTarget->SetSize(static_cast<uint32_t>(m_CWidth.GetValue()), static_cast<uint32_t>(m_CHeight.GetValue()));
    m_pRenderTarget->SetDepthBuffer(m_CDepthBuffer.GetValue());
}

void CRenderTextureModifier::ApplyClearColor() {
    // The colour reaches the target only while its slot is not negative.
    if (m_pRenderTarget->GetSlot() >= 0) m_pRenderTarget->SetClearColor(m_CClearColor.Pack());
}

bool CRenderTextureModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    IModifierData* input = GetInput(0);
    // Nothing to drive until an input with a renderable is connected.
    if (m_pInputRenderable == nullptr || input == nullptr) return true;
    CKWEntity* owner = OwnerOf(input);
    // Only a pulled owner is driven here, and it gets this modifier's context before its update.
    if (owner != nullptr && owner->IsPulled()) {
        owner->SetContext(GetContext());
        owner->Update(time);
    }
    return true;
}

void CRenderTextureModifier::SetInput(unsigned int slot, IModifierData* data) {
    CKWModifier::SetInput(slot, data);
    // Only a real connection on slot 0 resizes the target and redirects the input; other slots
    // stop after the base call.
    if (slot != 0 || data == nullptr) return;
    ApplySize();
    if (auto* producer = dynamic_cast<vorlak::IAbstractRenderableModifier*>(data)) {
        m_pInputRenderable = producer->GetRenderable();
        if (m_pInputRenderable != nullptr) m_pInputRenderable->SetRenderTarget(m_pRenderTarget);
    }
    // Pulled, the owner is driven by Update here instead of by its complex.
    if (CKWEntity* owner = OwnerOf(data)) owner->SetPulled(true);
}

void CRenderTextureModifier::ClearInput(unsigned int slot) {
    if (slot == 0)
        if (IModifierData* input = GetInput(0)) {
            // Undone before the base drops the input, while the input can still be reached.
            if (CKWEntity* owner = OwnerOf(input)) owner->SetPulled(false);
            if (auto* producer = dynamic_cast<vorlak::IAbstractRenderableModifier*>(input))
                if (vorlak::IAbstractRenderable* renderable = producer->GetRenderable())
                    renderable->SetRenderTarget(nullptr);
            vorlak::RestoreRenderTarget(false);
            m_pInputRenderable = nullptr;
        }
    CKWModifier::ClearInput(slot);
}

void CRenderTextureModifier::SetActive(bool active) {
    // Setting the same state again changes nothing, so the owner's pulled flag is not toggled
    // twice.
    if (active == m_bActive) return;
    m_bActive = active;
    IModifierData* input = GetInput(0);
    // Without an input only the flag is stored.
    if (input == nullptr) return;
    if (CKWEntity* owner = OwnerOf(input)) owner->SetPulled(active);
    if (m_pInputRenderable != nullptr) m_pInputRenderable->SetRenderTarget(active ? m_pRenderTarget : nullptr);
    if (!active) vorlak::RestoreRenderTarget(false);
}
