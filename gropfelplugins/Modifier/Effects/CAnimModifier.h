#pragma once

#include <array>
#include <cstdint>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Modifier/Effects/CBillBoardModifier.h"

class CAnimModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CAnimModifier, "Animation");
}

// An overlay that flips through pictures: each of its ten inputs gives one
// texture, taken when it is connected (the texture of a connected overlay,
// or the picture its input's renderable draws into its render target), and
// the overlay shows one of them at a time, stepping to another every "Delay"
// milliseconds counted from time 0, in one of four orders. Going back in
// time steps back. The quad keeps the overlay's placement: the "Geometry"
// parameters are not offered.
class CAnimModifier : public CBillBoardModifier {
public:
    static constexpr unsigned int kSlotCount = 10;
    // The orders of "Type".
    enum Order { kWrap = 0, kOnce = 1, kPingPong = 2, kRandom = 3 };

    explicit CAnimModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets every input go first.
    ~CAnimModifier() override;

    const Kabelwurm::Data::CKWString& GetTypeName() override;
    // Steps to the picture of the time, shows it, then draws as the overlay.
    bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // The overlay's connection, then the input's texture for the slot's
    // picture; the input no longer draws itself.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // Forgets the slot's picture; the input draws itself again unless another
    // slot still holds it (the overlay then draws it from that slot).
    void ClearInput(unsigned int slot) override;

    // "End Index" below "Start Index" brings the start down to it.
    void OnIndexChanged();

    int GetCurrentIndex() const { return m_iCurrentIndex; }
    // The name of the texture the slot's picture shows; empty when none.
    const Kabelwurm::Data::CKWString& GetPictureName(unsigned int slot) const { return m_CPictures.at(slot); }

protected:
    // Shows the picture at the current index.
    void BindInputTexture() override;

private:
    // The index range in use, within the ten pictures.
    unsigned int Start() const;
    unsigned int End() const;
    void Step(int64_t steps, bool forward);
    void StepForward();
    void StepBack();
    // Another index between start and end than the current one.
    void StepRandom();

    Kabelwurm::Data::CKWObject<unsigned char, unsigned char> m_CStartIndex{0};
    Kabelwurm::Data::CKWObject<unsigned char, unsigned char> m_CEndIndex{0};
    Kabelwurm::Data::CKWObject<unsigned short, unsigned short> m_CDelay{100};
    int m_iCurrentIndex = 0;
    // Kept in 64 bits: times from a script may lie anywhere in the int range.
    int64_t m_iLastStepTime = 0;
    Kabelwurm::Data::CKWEnum m_COrder;
    int m_iDirection = 1;
    uint32_t m_uRandomState;
    // The texture of each slot by name, looked up when shown: a texture the
    // texture manager no longer holds (its render target gone or made
    // again) is never drawn.
    std::array<Kabelwurm::Data::CKWString, kSlotCount> m_CPictures;
    // The last picture refused by the quad, reported once.
    Kabelwurm::Data::CKWString m_CRefusedPicture;
};

class CAnimModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CAnimModifier(this); }
};
