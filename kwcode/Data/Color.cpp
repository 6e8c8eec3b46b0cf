/*
 * Converts a colour between its float channels and the packed 32-bit value held in the
 * value-object base. The constructor and Pack go from channels to bits through Combine; FromString
 * and Assign store the bits first and then Unpack them into the channels. Arithmetic results come
 * from the constructor and so carry a fresh packed value, while += and Lerp change the channels in
 * place.
 */
#include "Data/Color.h"

#include <cstdint>

#include "Data/KWTruncate.h"

namespace vorlak {
namespace {

using Kabelwurm::Data::CKWAny;
using Kabelwurm::Data::KWTruncateLow32;

unsigned int Combine(double r, double g, double b, double a) {
    // Places alpha in the top byte, then red, green and blue: channels (1, 0, 0, 1) scale to 255,
    // 0, 0, 255 and give 0xFFFF0000.
    return (KWTruncateLow32(a) << 24) | (KWTruncateLow32(r) << 16) | (KWTruncateLow32(g) << 8) | KWTruncateLow32(b);
}

}  // namespace

Color::Color(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {
    m_value = Pack();
}

unsigned int Color::Pack() const { return PackChannels(r, g, b, a); }

unsigned int Color::PackChannels(float r, float g, float b, float a) {
    return Combine(r * 255.0, g * 255.0, b * 255.0, a * 255.0);
}

unsigned int Color::PackScaled(float x) const {
    // For a largest channel of 2 the factor is 0.5, so that channel packs as 255.
    const double factor = static_cast<float>(1.0 / x);
    return Combine(r * 255.0 * factor, g * 255.0 * factor, b * 255.0 * factor, a * 255.0 * factor);
}

void Color::Unpack(unsigned int packed) {
    b = static_cast<float>((packed & 0xFF) / 255.0);
    g = static_cast<float>(((packed >> 8) & 0xFF) / 255.0);
    r = static_cast<float>(((packed >> 16) & 0xFF) / 255.0);
    // Alpha needs no mask, since shifting by 24 leaves only the top byte; 0xFFFF0000 unpacks to
    // (1, 0, 0, 1).
    a = static_cast<float>((packed >> 24) / 255.0);
}

void Color::SetColorValue(const D3DCOLORVALUE& value) {
    r = value.r;
    g = value.g;
    b = value.b;
    a = value.a;
}

Color Color::operator*(float k) const { return Color(r * k, g * k, b * k, a * k); }

Color Color::operator+(const Color& other) const {
    return Color(r + other.r, g + other.g, b + other.b, a + other.a);
}

Color Color::operator*(const Color& other) const {
    return Color(r * other.r, g * other.g, b * other.b, a * other.a);
}

Color& Color::operator+=(const Color& other) {
    r += other.r;
    g += other.g;
    b += other.b;
    a += other.a;
    return *this;
}

void Color::Lerp(const Color& from, const Color& to, float t) {
    auto mix = [t](float x, float y) { return static_cast<float>(x + (static_cast<double>(y) - x) * t); };
    r = mix(from.r, to.r);
    g = mix(from.g, to.g);
    b = mix(from.b, to.b);
    a = mix(from.a, to.a);
}

Kabelwurm::Data::IType* Color::GetType() const { return Kabelwurm::Data::CKWType<Color>::Instance(); }

const char* Color::ToString() const {
    // The divisor starts at 1, so colours whose channels all stay within 1 pack unscaled.
    float divisor = 1.0f;
    for (float channel : {a, b, g, r})
        if (channel > divisor) divisor = channel;
    return Kabelwurm::Data::KWToString<unsigned int>(PackScaled(divisor));
}

void Color::FromString(const char* text) {
    CKWObject::FromString(text);
    Unpack(m_value);
}

void Color::Assign(const Kabelwurm::Data::IObject& other) {
    // Channels change only when the value was taken, so a refused assignment leaves both the bits
    // and the channels as they were.
    if (TakeValue(other)) Unpack(m_value);
}

// Compares the channels; another value object compares by the colour its
// packed value stands for, and is never equal when it holds no packed value.
bool Color::Equals(const Kabelwurm::Data::IObject& other) const {
    if (const auto* color = dynamic_cast<const Color*>(&other)) return SameChannels(*color);
    CKWAny any = other.ToAny();
    if (!Kabelwurm::Data::KWIsSameTypeInfo(any.GetType(), typeid(unsigned int))) return false;
    // A scratch colour unpacked from the other object's bits, so both sides compare as channels.
    Color unpacked(0, 0, 0, 0);
    unpacked.Unpack(*Kabelwurm::Data::any_cast<unsigned int>(&any));
    return SameChannels(unpacked);
}

bool Color::SameChannels(const Color& other) const {
    return r == other.r && g == other.g && b == other.b && a == other.a;
}

}  // namespace vorlak
