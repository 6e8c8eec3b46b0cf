#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "d3d9/d3d9types.h"

namespace vorlak {
class Color;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Color, "class vorlak::Color");
}

namespace vorlak {

// The colour of the engine and of colour parameters: four float channels, and
// a value object whose value is the colour packed as alpha, red, green, blue
// in 32 bits. The editor and the scripts exchange the packed value's decimal
// text. The arithmetic changes only the channels; the stored packed value is
// the one of the last construction, FromString or Assign.
class Color : public Kabelwurm::Data::CKWObject<unsigned int, Color> {
public:
    Color(float r, float g, float b, float a);

    // Channels times 255, truncated and combined without clamping: a channel
    // outside [0, 1] spills into its neighbours' bits.
    unsigned int Pack() const;
    // The same for four channels held elsewhere (particles keep plain floats).
    static unsigned int PackChannels(float r, float g, float b, float a);
    // The same with every channel divided by x first.
    unsigned int PackScaled(float x) const;
    void Unpack(unsigned int packed);
    void SetColorValue(const D3DCOLORVALUE& value);

    Color operator*(float k) const;
    Color operator+(const Color& other) const;
    Color operator*(const Color& other) const;
    Color& operator+=(const Color& other);
    void Lerp(const Color& from, const Color& to, float t);

    Kabelwurm::Data::IType* GetType() const override;
    // The packed value, scaled down first when a channel (alpha included)
    // exceeds 1 so that the brightest becomes 1.
    const char* ToString() const override;
    void FromString(const char* text) override;
    void Assign(const Kabelwurm::Data::IObject& other) override;
    bool Equals(const Kabelwurm::Data::IObject& other) const override;

    float r;
    float g;
    float b;
    float a;

private:
    bool SameChannels(const Color& other) const;
};

}  // namespace vorlak
