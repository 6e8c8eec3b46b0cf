/*
 * Reads, writes and sets up the defaults of a scene light's Direct3D record. Serialize writes the
 * name, the type, three colours with alpha first, the position and direction, and seven trailing
 * floats. Deserialize reads the same order into locals through a RecordReader. It assigns the
 * members only once the whole record has been read, then logs the position. The ambient colour in
 * the record is skipped and replaced by black.
 */
#include "resources/Light.h"

#include "Data/KWConvert.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::KWToString;

namespace {

// Colours are stored alpha first.
D3DCOLORVALUE ReadColour(RecordReader& reader) {
    D3DCOLORVALUE colour;
    // Alpha comes first in the record, unlike the r, g, b, a field order of D3DCOLORVALUE;
    // WriteColour keeps the same a, r, g, b order.
    colour.a = reader.ReadFloat();
    colour.r = reader.ReadFloat();
    colour.g = reader.ReadFloat();
    colour.b = reader.ReadFloat();
    return colour;
}

void WriteColour(Kabelwurm::IO::IKWOStream<char>* stream, const D3DCOLORVALUE& colour) {
    for (float channel : {colour.a, colour.r, colour.g, colour.b}) WriteFloat(stream, channel);
}

D3DVECTOR ReadVector(RecordReader& reader) {
    D3DVECTOR v;
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    v.z = reader.ReadFloat();
    return v;
}

// Text of a float, used only to build the debug line that Deserialize logs.
CKWString FloatText(float value) { return CKWString(KWToString(value)); }

}  // namespace

Light::Light(const CKWString& name) : m_CName(name) {
    m_CLight.Type = D3DLIGHT_POINT;
    // All three colours are black with alpha 1.
    m_CLight.Diffuse = m_CLight.Specular = m_CLight.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    m_CLight.Direction = {1.0f, 1.0f, 1.0f};
    m_CLight.Range = 1000000.0f;
    m_CLight.Falloff = 1.0f;
    // With Attenuation1 and Attenuation2 left zero by the member's value-initialisation, a
    // constant attenuation of 1 keeps the light's intensity the same at every distance.
    m_CLight.Attenuation0 = 1.0f;
}

void Light::Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                      Kabelwurm::Data::Serialization::CKWSerializationContext*) {
    WriteText(stream, m_CName);
    WriteInt32(stream, static_cast<int32_t>(m_CLight.Type));
    WriteColour(stream, m_CLight.Diffuse);
    WriteColour(stream, m_CLight.Specular);
    WriteColour(stream, m_CLight.Ambient);
    // Position first, then direction, each as x, y, z.
    for (const D3DVECTOR* v : {&m_CLight.Position, &m_CLight.Direction})
        for (float component : {v->x, v->y, v->z}) WriteFloat(stream, component);
    for (float value : {m_CLight.Range, m_CLight.Falloff, m_CLight.Attenuation0, m_CLight.Attenuation1,
                        m_CLight.Attenuation2, m_CLight.Theta, m_CLight.Phi})
        WriteFloat(stream, value);
}

void Light::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                        Kabelwurm::Data::Serialization::CKWSerializationContext*) {
    RecordReader reader(stream, "light record");
    const CKWString name = reader.ReadText();
    // Built in a local so that a read that throws part way leaves m_CLight and m_CName as they
    // were.
    D3DLIGHT9 light{};
    light.Type = static_cast<D3DLIGHTTYPE>(reader.ReadInt32());
    light.Diffuse = ReadColour(reader);
    light.Specular = ReadColour(reader);
    // Read only to step past its four floats.
    ReadColour(reader);
    // Scene lights add no ambient light of their own.
    light.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    light.Position = ReadVector(reader);
    light.Direction = ReadVector(reader);
    for (float* value : {&light.Range, &light.Falloff, &light.Attenuation0, &light.Attenuation1,
                         &light.Attenuation2, &light.Theta, &light.Phi})
        *value = reader.ReadFloat();

    // Reached only when every read succeeded.
    m_CName = name;
    m_CLight = light;
    DebugText(CKWString("[vorlak][light]: Read Light ") + m_CName + CKWString(" with Position: ") +
              CKWString("XYZ(") + FloatText(light.Position.x) + CKWString(", ") + FloatText(light.Position.y) +
              CKWString(", ") + FloatText(light.Position.z) + CKWString(").\r\n"));
}

}  // namespace vorlak
