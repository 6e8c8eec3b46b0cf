/*
 * Turns a scene recipe into the engine's own objects and serializes them through the engine's
 * exporter into an in-memory byte string, which the file variants then save to disk. BuildScene
 * registers every material first, then adds meshes, cameras and lights in recipe order; WriteScene
 * adds the clone records and hands the scene to SceneExporter::Write through CStringStream.
 * WriteRibbons builds a separate ribbon file from the same recipe: its materials, each ribbon with
 * its path keys and optional copies of the cameras and lights, then SceneExporter::WriteRibbons.
 * KeyMatrix and TubeWeights supply the transforms and skin weights the builders need.
 */
#include "SceneWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

#include "Data/Color.h"
#include "IO/IKWStream.h"
#include "core/EngineMath.h"
#include "core/RecordReader.h"
#include "core/Vector.h"
#include "effects/AnimatedRibbon.h"
#include "import/SceneExporter.h"
#include "import/SceneImporter.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/Scene.h"
#include "scene/SkinnedMesh.h"

namespace Tools::Scene {

namespace {

using Kabelwurm::Data::CKWString;

// The bytes written, kept in memory.
class CStringStream : public Kabelwurm::IO::CKWOStream<char> {
public:
    // Accepts every byte, so the exporter never sees a short write; m_iBytesWritten is the
    // inherited counter and is kept in step with the buffer.
    int Write(const char* data, int count) override {
        m_bytes.append(data, static_cast<size_t>(count));
        m_iBytesWritten += count;
        return count;
    }
    // Nothing to release; the bytes stay readable after the exporter closes the stream.
    void Close() override {}
    // A mutable reference, so callers can move the buffer out instead of copying it, as WriteScene
    // and WriteRibbons do.
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

// An effect-file material as its record: name, effect file, and the values
// of its parameters, written without compiling the effect.
class CEffectMaterialRecord : public vorlak::Material {
public:
    // Only the name, effect file and parameter bytes are kept; the colour and pass setters of a
    // standard material are never called for this record.
    CEffectMaterialRecord(const CMaterialRecipe& recipe)
        : Material(CKWString(recipe.name.c_str())), m_file(recipe.effectFile), m_parameters(recipe.parameters) {
        m_iEffectMaterial = 1;
    }
    // Layout: name, effect file, a two-byte parameter count low byte first, then each value as a
    // 32-bit length followed by its raw bytes; three parameters give the count bytes 0x03 0x00.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext*) override {
        vorlak::WriteText(stream, m_CName);
        vorlak::WriteText(stream, CKWString(m_file.c_str()));
        const auto count = static_cast<uint16_t>(m_parameters.size());
        const char countBytes[2] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
        stream->Write(countBytes, 2);
        for (const std::string& value : m_parameters) {
            vorlak::WriteInt32(stream, static_cast<int32_t>(value.size()));
            vorlak::WriteBytes(stream, value.data(), value.size());
        }
    }

private:
    std::string m_file;
    std::vector<std::string> m_parameters;
};

// Starts from an all-zero colour so that Unpack alone decides every channel from the AARRGGBB
// value.
vorlak::Color ColorOf(uint32_t argb) {
    vorlak::Color colour(0.0f, 0.0f, 0.0f, 0.0f);
    colour.Unpack(argb);
    return colour;
}

D3DCOLORVALUE ValueOf(uint32_t argb) {
    const vorlak::Color colour = ColorOf(argb);
    return {colour.r, colour.g, colour.b, colour.a};
}

// Copies the 16 floats row by row into m, the same order KeyMatrix produces.
vorlak::Matrix MatrixOf(const std::array<float, 16>& values) {
    vorlak::Matrix matrix;
    std::copy(values.begin(), values.end(), &matrix.m[0][0]);
    return matrix;
}

// An empty key list still yields one key, a default-constructed matrix at time 0, so every
// transform controller has at least one key.
void AddKeys(vorlak::AnimationControllerTM& transform, const std::vector<CKey>& keys) {
    if (keys.empty()) transform.AddKey(0.0f, vorlak::Matrix());
    for (const CKey& key : keys) transform.AddKey(key.time, MatrixOf(KeyMatrix(key)));
}

// Effect recipes return early and skip the colours and passes. A standard material gets the
// recipe's own pass first, then morePasses in order, and each pass index must lie in [0, kPasses).
std::unique_ptr<vorlak::Material> BuildMaterial(const CMaterialRecipe& recipe) {
    if (recipe.effect) return std::make_unique<CEffectMaterialRecord>(recipe);
    auto material = std::make_unique<vorlak::Material>(CKWString(recipe.name.c_str()));
    material->SetDiffuse(ColorOf(recipe.diffuse));
    material->SetAmbient(ColorOf(recipe.ambient));
    material->SetSpecular(ColorOf(recipe.specular));
    material->SetEmissive(ColorOf(recipe.emissive));
    material->SetPower(recipe.power);
    material->SetAlpha(recipe.alpha);
    std::vector<CPassRecipe> passes = {{recipe.pass, recipe.shader, recipe.texture}};
    passes.insert(passes.end(), recipe.morePasses.begin(), recipe.morePasses.end());
    for (const CPassRecipe& pass : passes) {
        if (pass.pass < 0 || pass.pass >= vorlak::Material::kPasses)
            throw std::invalid_argument("material " + recipe.name + ": pass outside 0 to 6");
        auto* stage = new vorlak::ShaderStage();
        // Empty strings leave the stage's texture and shader unset; a texture always goes to layer
        // 0.
        if (!pass.texture.empty()) stage->SetTexture(0, CKWString(pass.texture.c_str()));
        if (!pass.shader.empty()) stage->SetShaderName(CKWString(pass.shader.c_str()));
        material->SetPass(pass.pass, stage);
    }
    return material;
}

// The triangles of one part of the shape, with the vertices they use
// numbered in order of first use.
struct CPart {
    // Shape vertex numbers in order of first use; indices holds the triangle corners renumbered
    // into this list.
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> indices;
};

// Triangles are shared out by integer division: part p covers [p*T/parts, (p+1)*T/parts). With 10
// triangles and 3 parts this gives 0–3, 3–6 and 6–10. Vertices used by two parts are copied into
// both.
CPart PartOf(const CShape& shape, size_t part, size_t parts) {
    const size_t triangles = shape.indices.size() / 3;
    CPart out;
    std::map<uint16_t, uint16_t> renumbered;
    for (size_t triangle = part * triangles / parts; triangle < (part + 1) * triangles / parts; ++triangle)
        for (size_t corner = 0; corner < 3; ++corner) {
            const uint16_t index = shape.indices[triangle * 3 + corner];
            // emplace inserts only for an unseen vertex, so corners 5, 7, 5 give vertices {5, 7}
            // and indices {0, 1, 0}.
            const auto [entry, added] = renumbered.emplace(index, static_cast<uint16_t>(out.vertices.size()));
            if (added) out.vertices.push_back(index);
            out.indices.push_back(entry->second);
        }
    return out;
}

// Positions are scaled about the origin, but normals and texture coordinates are not. Only the
// first sample (first == true) carries the index list; later samples hold vertex data alone.
std::unique_ptr<vorlak::Geometry> GeometryOf(const CMeshRecipe& recipe, const CShape& shape, const CPart& part,
                                             float scale, bool first) {
    auto geometry = std::make_unique<vorlak::Geometry>();
    for (const uint16_t vertex : part.vertices) {
        const CVec3& p = shape.positions[vertex];
        geometry->m_CPositions.emplace_back(p[0] * scale, p[1] * scale, p[2] * scale);
        if (recipe.normals) {
            const CVec3& n = shape.normals[vertex];
            geometry->m_CNormals.emplace_back(n[0], n[1], n[2]);
        }
        if (recipe.textureCoordinates) {
            const CVec2& uv = shape.textureCoordinates[vertex];
            geometry->m_CTextureCoordinates.emplace_back(uv[0], uv[1]);
        }
        // A nonzero colour is repeated once per vertex, so the colour list matches the position
        // list in length.
        if (recipe.color != 0) geometry->m_CColors.push_back(recipe.color);
    }
    if (first) geometry->m_CIndices.assign(part.indices.begin(), part.indices.end());
    return geometry;
}

// Throws before building anything if bones are given for a shape other than a tube, or if no
// material is named.
std::unique_ptr<vorlak::Mesh> BuildMesh(const CMeshRecipe& recipe) {
    const CShape shape = MakeShape(recipe.shape);
    const bool skinned = !recipe.bones.empty();
    if (skinned && recipe.shape.kind != EShape::Tube)
        throw std::invalid_argument("mesh " + recipe.name + ": only tubes are skinned");
    if (recipe.materials.empty()) throw std::invalid_argument("mesh " + recipe.name + ": no material");
    const CKWString name(recipe.name.c_str());
    std::unique_ptr<vorlak::Mesh> mesh =
        skinned ? std::make_unique<vorlak::SkinnedMesh>(name) : std::make_unique<vorlak::Mesh>(name);
    mesh->SetParentName(CKWString(recipe.parent.c_str()));
    mesh->SetNormalsUnpacked(recipe.normalsUnpacked);
    AddKeys(mesh->GetTransform(), recipe.keys);

    // Samples are sorted by time (ties by factor) so the earliest one carries the indices. An
    // empty list becomes one sample at time 0 with factor 1, so static meshes still get geometry,
    // while SetSampled still sees the recipe's own emptiness.
    std::vector<std::pair<float, float>> samples = recipe.breathing;
    std::stable_sort(samples.begin(), samples.end());
    if (samples.empty()) samples.emplace_back(0.0f, 1.0f);
    // Every sub-mesh shares this format: 0x002 always, plus the flags for the normals, colours and
    // texture coordinates the recipe asks for.
    const int32_t format = 0x002 | (recipe.normals ? vorlak::SubMesh::kNormals : 0) |
                           (recipe.color != 0 ? vorlak::SubMesh::kColors : 0) |
                           (recipe.textureCoordinates ? 0x100 : 0);
    // A skinned mesh keeps all triangles in one sub-mesh under the first material; otherwise two
    // materials give two sub-meshes, each with half the triangles.
    const size_t count = skinned ? 1 : recipe.materials.size();
    // Kept after the loop because the skin below needs the vertex order of the single part.
    std::vector<CPart> parts;
    for (size_t index = 0; index < count; ++index) {
        parts.push_back(PartOf(shape, index, count));
        const CPart& part = parts.back();
        auto subMesh = std::make_unique<vorlak::SubMesh>(mesh.get());
        subMesh->SetName(CKWString(recipe.materials[index].c_str()));
        subMesh->SetCounts(static_cast<int32_t>(part.indices.size() / 3), static_cast<int32_t>(part.vertices.size()),
                           format);
        subMesh->SetSampled(!recipe.breathing.empty());
        subMesh->SetTangents(recipe.tangents);
        for (size_t sample = 0; sample < samples.size(); ++sample)
            subMesh->AddSample(samples[sample].first,
                               GeometryOf(recipe, shape, part, samples[sample].second, sample == 0));
        mesh->AddSubMesh(std::move(subMesh));
    }
    if (!skinned) return mesh;

    auto* skinnedMesh = static_cast<vorlak::SkinnedMesh*>(mesh.get());
    auto skin = std::make_unique<vorlak::Skin>();
    // The tube's height is size[1], and each vertex is weighted by its own y within it.
    const float length = recipe.shape.size[1];
    const int bones = static_cast<int>(recipe.bones.size());
    // One record per vertex of the tube's one sub-mesh, in its order.
    for (const uint16_t vertex : parts.front().vertices) {
        vorlak::VertexInfluences record;
        for (const auto& [bone, weight] : TubeWeights(shape.positions[vertex][1], length, bones))
            record.influences[static_cast<size_t>(record.count++)] = {bone, weight};
        skin->GetInfluences().push_back(record);
    }
    auto skeleton = std::make_unique<vorlak::Skeleton>();
    // A bone's index is its place in recipe.bones, and its keys come from the same entry.
    for (int index = 0; index < bones; ++index) {
        auto bone = std::make_unique<vorlak::Bone>();
        bone->SetBoneIndex(index);
        AddKeys(bone->GetTransformKeys(), recipe.bones[static_cast<size_t>(index)]);
        skeleton->AddBone(std::move(bone));
    }
    skinnedMesh->SetSkin(std::move(skin));
    skinnedMesh->SetSkeleton(std::move(skeleton));
    return mesh;
}

std::unique_ptr<vorlak::Camera> BuildCamera(const CCameraRecipe& recipe, uint8_t version) {
    auto camera = std::make_unique<vorlak::Camera>(CKWString(recipe.name.c_str()), version);
    camera->SetFieldOfView(recipe.fieldOfView);
    camera->SetNear(recipe.nearPlane);
    camera->SetFar(recipe.farPlane);
    camera->SetAspect(recipe.aspect);
    camera->SetTargetless(recipe.targetless);
    // Keys are added in recipe order; target keys are added even for a target-less camera.
    for (const auto& [time, p] : recipe.positions) camera->GetPositionKeys().AddKey(time, vorlak::Vector(p[0], p[1], p[2]));
    for (const auto& [time, p] : recipe.targets) camera->GetTargetKeys().AddKey(time, vorlak::Vector(p[0], p[1], p[2]));
    for (const auto& [time, roll] : recipe.roll) camera->GetRollKeys().AddKey(time, roll);
    return camera;
}

std::unique_ptr<vorlak::Light> BuildLight(const CLightRecipe& recipe) {
    auto light = std::make_unique<vorlak::Light>(CKWString(recipe.name.c_str()));
    D3DLIGHT9& d = light->m_CLight;
    // The recipe's number is cast directly to the light type (1 point, 2 spot, 3 directional).
    d.Type = static_cast<D3DLIGHTTYPE>(recipe.type);
    d.Diffuse = ValueOf(recipe.diffuse);
    d.Specular = ValueOf(recipe.specular);
    // Reading a light drops its ambient colour for black.
    d.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    d.Position = {recipe.position[0], recipe.position[1], recipe.position[2]};
    d.Direction = {recipe.direction[0], recipe.direction[1], recipe.direction[2]};
    d.Range = recipe.range;
    d.Falloff = recipe.falloff;
    d.Attenuation0 = recipe.attenuation[0];
    d.Attenuation1 = recipe.attenuation[1];
    d.Attenuation2 = recipe.attenuation[2];
    d.Theta = recipe.theta;
    d.Phi = recipe.phi;
    return light;
}

void WriteFile(const std::string& bytes, const std::string& path) {
    // Opens in binary mode, truncating any existing file. A failed open or write both leave the
    // stream failed and raise runtime_error.
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("could not write " + path);
}

}  // namespace

// The result is the inverse-pivot translation times the transform built from rotation, scale and
// pivot plus position. A point is moved so the pivot is at the origin, scaled and turned, then
// placed at pivot plus position, which leaves the pivot itself fixed.
std::array<float, 16> KeyMatrix(const CKey& key) {
    vorlak::Vector axis(key.axis[0], key.axis[1], key.axis[2]);
    D3DXQUATERNION rotation;
    vorlak::QuaternionFromAxisAngle(axis, &rotation, key.angle);
    const vorlak::Vector scale(key.scale[0], key.scale[1], key.scale[2]);
    const vorlak::Vector place(key.pivot[0] + key.position[0], key.pivot[1] + key.position[1],
                               key.pivot[2] + key.position[2]);
    vorlak::Matrix turned;
    vorlak::MatrixTransformation(rotation, scale, &turned, place);
    vorlak::Matrix fromPivot;
    // Row vectors: the translation sits in the last row.
    fromPivot.m[3][0] = -key.pivot[0];
    fromPivot.m[3][1] = -key.pivot[1];
    fromPivot.m[3][2] = -key.pivot[2];
    vorlak::Matrix matrix;
    vorlak::MatrixMultiply(&matrix, fromPivot, turned);
    std::array<float, 16> out;
    std::copy(&matrix.m[0][0], &matrix.m[0][0] + 16, out.begin());
    return out;
}

// With length 10 and 3 bones the spacing is 5; y = 7.5 gives at = 1.5, hence {(1, 0.5), (2, 0.5)}.
// Heights outside 0 to length are clamped first. One bone or a non-positive length puts the whole
// weight on bone 0.
std::vector<std::pair<int, float>> TubeWeights(float y, float length, int bones) {
    if (bones <= 1 || length <= 0.0f) return {{0, 1.0f}};
    const float spacing = length / static_cast<float>(bones - 1);
    const float at = std::clamp(y / spacing, 0.0f, static_cast<float>(bones - 1));
    // The cap keeps lower + 1 a valid bone at the top end: y = 10 gives at = 2, lower = 1 and
    // weights {(1, 0), (2, 1)}.
    const int lower = std::min(static_cast<int>(at), bones - 2);
    const float upper = at - static_cast<float>(lower);
    return {{lower, 1.0f - upper}, {lower + 1, upper}};
}

std::unique_ptr<vorlak::Scene> BuildScene(const CSceneRecipe& recipe) {
    // The version must fit the one-byte value the scene and cameras take.
    if (recipe.version < 0 || recipe.version > 255) throw std::invalid_argument("version outside 0 to 255");
    const auto version = static_cast<uint8_t>(recipe.version);
    auto scene = std::make_unique<vorlak::Scene>(CKWString(recipe.name.c_str()), version);
    scene->SetLength(recipe.length);
    scene->SetSceneValue(recipe.sceneValue);
    auto materials = std::make_unique<vorlak::MaterialManager>();
    for (const CMaterialRecipe& material : recipe.materials) {
        // Duplicate material names are rejected; the names meshes refer to are not checked here.
        if (materials->Contains(CKWString(material.name.c_str())))
            throw std::invalid_argument("material " + material.name + " given twice");
        // release hands the material to the manager, so the unique_ptr no longer deletes it.
        materials->Register(BuildMaterial(material).release(), false);
    }
    scene->SetMaterialManager(std::move(materials));
    for (const CMeshRecipe& mesh : recipe.meshes) scene->AddMesh(BuildMesh(mesh));
    for (const CCameraRecipe& camera : recipe.cameras) scene->AddCamera(BuildCamera(camera, version));
    for (const CLightRecipe& light : recipe.lights) scene->AddLight(BuildLight(light));
    return scene;
}

std::string WriteScene(const CSceneRecipe& recipe) {
    std::unique_ptr<vorlak::Scene> scene = BuildScene(recipe);
    std::vector<vorlak::SceneExporter::CloneRecord> clones;
    std::map<std::string, int> made;
    for (const CCloneRecipe& clone : recipe.clones) {
        // Named as the engine names a clone: the instance's name, "_Instance"
        // and the number of instances of its mesh so far.
        const std::string name = clone.instance + "_Instance" + std::to_string(++made[clone.instance]);
        vorlak::SceneExporter::CloneRecord record{CKWString(name.c_str()), CKWString(clone.instance.c_str()), {}};
        AddKeys(record.transform, clone.keys);
        clones.push_back(record);
    }
    CStringStream stream;
    vorlak::SceneExporter::Write(&stream, *scene, {recipe.compressed, recipe.normalsUnpacked}, clones);
    // Moves the buffer out; the stream is discarded right after.
    return std::move(stream.Bytes());
}

void WriteSceneFile(const CSceneRecipe& recipe, const std::string& path) { WriteFile(WriteScene(recipe), path); }

std::vector<std::pair<float, CVec3>> RibbonPath(const CRibbonRecipe& ribbon) {
    // Given points are returned unchanged, and all path settings are then ignored.
    if (!ribbon.points.empty()) return ribbon.points;
    std::vector<std::pair<float, CVec3>> path;
    // At least two keys, so keys - 1 is never zero and share runs from 0 to 1.
    const int keys = std::max(ribbon.keys, 2);
    for (int key = 0; key < keys; ++key) {
        const float share = static_cast<float>(key) / static_cast<float>(keys - 1);
        CVec3 offset = {ribbon.size[0] * share, ribbon.size[1] * share, ribbon.size[2] * share};
        if (ribbon.path != EPath::Line) {
            const float turns = ribbon.path == EPath::Helix ? ribbon.size[2] : 1.0f;
            // 6.2831853 is one full turn in radians; with 5 keys on a circle, share 0.25 gives an
            // angle of π/2 and the offset (0, 0, radius).
            const float angle = 6.2831853f * turns * share;
            const float rise = ribbon.path == EPath::Helix ? ribbon.size[1] * share : 0.0f;
            offset = {ribbon.size[0] * std::cos(angle), rise, ribbon.size[0] * std::sin(angle)};
        }
        // Key times are spread evenly: 16 keys over 4 seconds are spaced 4/15 seconds apart, from
        // 0 to 4.
        path.emplace_back(ribbon.seconds * share,
                          CVec3{ribbon.at[0] + offset[0], ribbon.at[1] + offset[1], ribbon.at[2] + offset[2]});
    }
    return path;
}

std::string WriteRibbons(const CSceneRecipe& recipe) {
    std::vector<std::unique_ptr<vorlak::Material>> materials;
    for (const CMaterialRecipe& material : recipe.materials) materials.push_back(BuildMaterial(material));
    std::vector<std::unique_ptr<vorlak::AnimatedRibbon>> ribbons;
    // Materials the table lacks are named by materials of their own.
    std::vector<std::unique_ptr<vorlak::Material>> strangers;
    for (const CRibbonRecipe& wanted : recipe.ribbons) {
        auto ribbon = std::make_unique<vorlak::AnimatedRibbon>();
        ribbon->SetType(wanted.type);
        ribbon->SetAnimationSpeed(wanted.speed);
        ribbon->SetLength(wanted.length);
        for (const auto& [time, p] : RibbonPath(wanted))
            ribbon->GetPositionKeys().AddKey(time, vorlak::Vector(p[0], p[1], p[2]));
        ribbon->SetOwnsCameras(wanted.ownCameras);
        ribbon->SetOwnsLights(wanted.ownLights);
        // Each ribbon that owns cameras or lights gets its own fresh copies of every recipe camera
        // or light; cameras use the importer's version, not the recipe's.
        if (wanted.ownCameras)
            for (const CCameraRecipe& camera : recipe.cameras)
                ribbon->AddCamera(BuildCamera(camera, vorlak::SceneImporter::kVersion));
        if (wanted.ownLights)
            for (const CLightRecipe& light : recipe.lights) ribbon->AddLight(BuildLight(light));
        if (!wanted.material.empty()) {
            const CKWString name(wanted.material.c_str());
            vorlak::Material* material = nullptr;
            // No break: with duplicate names, the last matching material wins.
            for (const auto& known : materials)
                if (known->GetName() == name) material = known.get();
            // An unknown name gets a bare material kept only in strangers, so the written table
            // lacks it.
            if (material == nullptr) material = strangers.emplace_back(std::make_unique<vorlak::Material>(name)).get();
            ribbon->SetMaterial(material);
        }
        ribbons.push_back(std::move(ribbon));
    }
    // The table holds only the recipe's materials, in recipe order.
    std::vector<vorlak::Material*> table;
    for (const auto& material : materials) table.push_back(material.get());
    std::vector<vorlak::AnimatedRibbon*> records;
    for (const auto& ribbon : ribbons) records.push_back(ribbon.get());
    CStringStream stream;
    vorlak::SceneExporter::WriteRibbons(&stream, table, records);
    return std::move(stream.Bytes());
}

void WriteRibbonFile(const CSceneRecipe& recipe, const std::string& path) { WriteFile(WriteRibbons(recipe), path); }

}  // namespace Tools::Scene
