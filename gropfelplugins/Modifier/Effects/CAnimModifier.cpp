#include "Modifier/Effects/CAnimModifier.h"

#include <algorithm>

#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineLog.h"
#include "particles/RandomRange.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// The overlay's "Geometry" gizmo, second in its parameter block.
constexpr unsigned int kGeometryGizmo = 1;
// Steps taken one by one after a jump in time before the rest is cut down to
// whole rounds of the order: by then every order has reached its round.
constexpr int64_t kSettleSteps = 32;

}  // namespace

CAnimModifier::CAnimModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CBillBoardModifier(factory), m_uRandomState(vorlak::kRandomSeed) {
    for (Kabelwurm::DemoSys::IModifierDataType* type : m_CInputTypes) delete type;
    m_CInputTypes.Clear();
    m_CInputs.Clear();
    for (unsigned int slot = 0; slot < kSlotCount; ++slot) DeclareInput<vorlak::IAbstractRenderableModifier>();
    GetParamBlock()->Remove(kGeometryGizmo);

    m_COrder.Add(kWrap, "Wrap");
    m_COrder.Add(kOnce, "Once");
    m_COrder.Add(kPingPong, "PingPong");
    m_COrder.Add(kRandom, "Random");
    m_COrder.SetValue(kWrap);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CAnimModifier>;
    auto* animation = new CKWGizmo("Animation");
    animation->Add(
        new CKWParam(&m_CStartIndex, "Start Index", new Callback(this, &CAnimModifier::OnIndexChanged), "[0,10]"));
    animation->Add(
        new CKWParam(&m_CEndIndex, "End Index", new Callback(this, &CAnimModifier::OnIndexChanged), "[0,10]"));
    animation->Add(new CKWParam(&m_CDelay, "Delay", "[1,]"));
    animation->Add(new CKWParam(&m_COrder, "Type"));
    GetParamBlock()->Add(animation);
}

CAnimModifier::~CAnimModifier() {
    for (unsigned int slot = 0; slot < GetInputSlotAmount(); ++slot) ClearInput(slot);
}

const CKWString& CAnimModifier::GetTypeName() { return Kabelwurm::DemoSys::KWEntityTypeName<CAnimModifier>(); }

void CAnimModifier::OnIndexChanged() {
    if (m_CEndIndex.GetValue() < m_CStartIndex.GetValue()) m_CStartIndex = m_CEndIndex.GetValue();
}

unsigned int CAnimModifier::Start() const { return std::min<unsigned int>(m_CStartIndex.GetValue(), kSlotCount - 1); }

unsigned int CAnimModifier::End() const { return std::min<unsigned int>(m_CEndIndex.GetValue(), kSlotCount - 1); }

bool CAnimModifier::Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    // A delay of 0 (below its range, from a controller or a script) steps
    // as often as 1 does.
    const int64_t delay = std::max<int64_t>(m_CDelay.GetValue(), 1);
    const int64_t now = time.Get();
    if (m_iLastStepTime < now) {
        const int64_t steps = (now - m_iLastStepTime) / delay;
        m_iLastStepTime += steps * delay;
        Step(steps, true);
    } else {
        const int64_t steps = (m_iLastStepTime - now) / delay;
        m_iLastStepTime -= steps * delay;
        Step(steps, false);
    }
    BindInputTexture();
    return CBillBoardModifier::Render(time);
}

void CAnimModifier::Step(int64_t steps, bool forward) {
    if (steps > kSettleSteps) {
        // Every order repeats itself: wrapping after the count of pictures,
        // back and forth after twice the count less one, once never; random
        // keeps the parity of its steps, so two pictures still alternate.
        const int64_t count = static_cast<int64_t>(End()) - Start() + 1;
        int64_t round = 1;
        switch (m_COrder.GetValue()) {
            case kWrap: round = count; break;
            case kPingPong: round = std::max<int64_t>(2 * (count - 1), 1); break;
            case kRandom: round = 2; break;
            default: break;
        }
        steps = kSettleSteps + (steps - kSettleSteps) % round;
    }
    for (int64_t i = 0; i < steps; ++i) forward ? StepForward() : StepBack();
}

void CAnimModifier::StepForward() {
    const int s = static_cast<int>(Start()), e = static_cast<int>(End());
    if (s >= e) return;
    int& i = m_iCurrentIndex;
    switch (m_COrder.GetValue()) {
        case kWrap:
            if (++i > e) i = s;
            break;
        case kOnce:
            if (i < e) ++i;
            break;
        case kPingPong:
            i += m_iDirection;
            if (i < s || i > e) {
                m_iDirection = -m_iDirection;
                i += 2 * m_iDirection;
            }
            // An index left outside a range made smaller comes straight in.
            i = std::clamp(i, s, e);
            break;
        case kRandom: StepRandom(); break;
        default: break;
    }
}

void CAnimModifier::StepBack() {
    const int s = static_cast<int>(Start()), e = static_cast<int>(End());
    if (s >= e) return;
    int& i = m_iCurrentIndex;
    switch (m_COrder.GetValue()) {
        case kWrap:
            if (--i < s) i = e;
            break;
        case kOnce:
            if (i > s) --i;
            break;
        case kPingPong:
            i -= m_iDirection;
            if (i < s || i > e) {
                m_iDirection = -m_iDirection;
                i -= 2 * m_iDirection;
            }
            i = std::clamp(i, s, e);
            break;
        case kRandom: StepRandom(); break;
        default: break;
    }
}

void CAnimModifier::StepRandom() {
    const int s = static_cast<int>(Start()), e = static_cast<int>(End());
    vorlak::RandomStep(m_uRandomState);
    const int previous = m_iCurrentIndex;
    if (previous < s || previous > e) {
        m_iCurrentIndex = s + static_cast<int>(m_uRandomState % static_cast<uint32_t>(e - s + 1));
        return;
    }
    // One of the other indices, each as likely: a draw among one fewer,
    // the ones from the previous index on moved up by one.
    m_iCurrentIndex = s + static_cast<int>(m_uRandomState % static_cast<uint32_t>(e - s));
    if (m_iCurrentIndex >= previous) ++m_iCurrentIndex;
}

void CAnimModifier::BindInputTexture() {
    vorlak::Overlay& overlay = GetOverlay();
    const CKWString& picture = m_CPictures[static_cast<size_t>(m_iCurrentIndex)];
    if (vorlak::ITexture* texture = RegisteredTexture(picture)) {
        if (dynamic_cast<vorlak::CubeTexture*>(texture) == nullptr) {
            overlay.SetTexture(texture);
            return;
        }
        // The quad cannot show a cube texture: the picture is left out, said
        // once, rather than ending the frame, and the player, every time.
        if (!(m_CRefusedPicture == picture)) {
            vorlak::ErrorLine(CKWString("[Animation]: Can't show the cube texture '") + picture + "'; left out.");
            m_CRefusedPicture = picture;
        }
    }
    // No picture: the texture shown so far stays, while the texture manager
    // still holds it.
    vorlak::ShaderStage* stage = overlay.GetStage();
    vorlak::ITexture* shown = stage != nullptr ? stage->GetTexture(0) : nullptr;
    if (shown != nullptr && RegisteredTexture(stage->GetTextureName(0)) != shown) stage->ClearTexture(0);
}

void CAnimModifier::SetInput(unsigned int slot, IModifierData* data) {
    CBillBoardModifier::SetInput(slot, data);
    auto* input = dynamic_cast<vorlak::IAbstractRenderableModifier*>(data);
    if (input == nullptr || slot >= kSlotCount) return;
    input->SetSelfRendering(false);
    CKWString& picture = m_CPictures[slot];
    picture = CKWString();
    if (auto* overlay = dynamic_cast<CBillBoardModifier*>(input)) {
        vorlak::ShaderStage* stage = overlay->GetOverlay().GetStage();
        if (stage != nullptr && stage->GetTexture(0) != nullptr) picture = stage->GetTextureName(0);
    } else if (vorlak::IAbstractRenderable* renderable = input->GetRenderable()) {
        if (vorlak::RenderTarget* target = renderable->GetRenderTarget()) picture = target->GetName();
    }
}

void CAnimModifier::ClearInput(unsigned int slot) {
    auto* input = dynamic_cast<vorlak::IAbstractRenderableModifier*>(GetInput(slot));
    if (slot < kSlotCount) {
        m_CPictures[slot] = CKWString();
        unsigned int holder = slot;
        for (unsigned int other = 0; other < kSlotCount && input != nullptr && holder == slot; ++other)
            if (other != slot && GetInput(other) == GetInput(slot)) holder = other;
        if (holder != slot) {
            // Another slot still holds the input: the overlay draws it from there.
            if (slot == m_uInputSlot) m_uInputSlot = holder;
        } else if (input != nullptr && !(m_pInput != nullptr && slot == m_uInputSlot)) {
            // The overlay lets the input it draws go itself; any other draws itself again.
            input->SetSelfRendering(true);
            if (input->GetRenderable() != nullptr) input->SetRenderableFlag(false);
        }
    }
    CBillBoardModifier::ClearInput(slot);
}
