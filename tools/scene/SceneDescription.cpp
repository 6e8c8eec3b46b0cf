/*
 * Parses a scene description, one item per line, into a CSceneRecipe. CWords strips a line's
 * comment, splits it into words and hands out words and typed values. ParseDescription picks a
 * reader by the first word. Each reader takes settings until the line runs out, except for the
 * effect item, which reads exactly two words. Any bad or unknown word throws std::invalid_argument
 * naming the line, so a faulty description yields no recipe. After the last line, a camera and a
 * 'default' material are added when the description needs them.
 */
#include "SceneDescription.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Tools::Scene {

namespace {

// Returned by DescriptionHelp; it lists the keywords the readers below accept, so a keyword added
// to a reader belongs here too.
const char kHelp[] =
    "A description holds one item per line ('#' starts a comment):\n"
    "  scene [version N] [compressed] [normals-unpacked] [length SECONDS] [value N]\n"
    "  material NAME [diffuse C] [ambient C] [specular C] [emissive C] [power F]\n"
    "           [alpha F] [pass N] [shader NAME] [texture FILE]\n"
    "  effect NAME FILE\n"
    "  mesh NAME box|sphere|torus|plane|grid|tube [size A B C] [segments N] [rings N]\n"
    "       [material NAME]... [parent NAME] [at X Y Z] [key T X Y Z ANGLE]...\n"
    "       [spin SECONDS] [no-normals] [no-uv] [tangents] [color C]\n"
    "       [breathe T SCALE]... [bones N] [bend ANGLE SECONDS] [normals-unpacked]\n"
    "  camera NAME [at X Y Z] [target X Y Z] [path T X Y Z]... [aim T X Y Z]...\n"
    "         [targetless] [roll T ANGLE]... [fov F] [near F] [far F] [aspect F]\n"
    "  light NAME point|spot|directional [at X Y Z] [direction X Y Z]\n"
    "        [diffuse C] [specular C] [range F]\n"
    "  clone MESH [at X Y Z] [key T X Y Z ANGLE]...\n"
    "  ribbon grow|fixed [line X Y Z] [circle R] [helix R HEIGHT TURNS] [at X Y Z]\n"
    "         [keys N] [seconds S] [point T X Y Z]... [length F] [speed F]\n"
    "         [material NAME] [own-cameras] [own-lights]\n"
    "Colours C are AARRGGBB in hexadecimal, angles radians (about y; a bend about z),\n"
    "times seconds. 'spin' turns a mesh once about y in that time; 'breathe' adds a\n"
    "vertex sample of the shape scaled by the factor; 'bones' makes a skinned tube,\n"
    "and 'bend' turns each bone but the first by the angle at its joint over the time.\n"
    "Meshes without a material use 'default'; a scene without cameras has Camera01\n"
    "at (0, 0, -10) looking at the origin. A ribbon runs from 'at' along a line to\n"
    "'at' plus the vector, a circle about y or a helix rising about y, in N keys\n"
    "over the seconds, or through the points given; its cameras and lights are the\n"
    "description's. An OUTPUT ending in .rbp is a ribbon file of the ribbons,\n"
    "materials, cameras and lights; any other a scene file without the ribbons.\n";

// The words of one line, read one after the other.
class CWords {
public:
    // Everything from the first '#' is dropped, even in the middle of a word; without one, find
    // gives npos and substr keeps the whole line.
    CWords(const std::string& line, int number) : m_number(number) {
        std::istringstream in(line.substr(0, line.find('#')));
        for (std::string word; in >> word;) m_words.push_back(word);
    }
    bool Empty() const { return m_words.empty(); }
    bool More() const { return m_next < m_words.size(); }
    // Fail throws, so running out of words never indexes past the end.
    std::string Word() {
        if (!More()) Fail("a word is missing");
        return m_words[m_next++];
    }
    // The whole word must be consumed: '1.5x' fails where strtof alone would return 1.5.
    float Float() {
        const std::string word = Word();
        char* end = nullptr;
        const float value = std::strtof(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0') Fail("'" + word + "' is not a number");
        return value;
    }
    int Int() {
        const std::string word = Word();
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0') Fail("'" + word + "' is not a whole number");
        return static_cast<int>(value);
    }
    // Read as hexadecimal, so 'FF00FF00' is accepted, while anything wider than 32 bits, such as
    // '1FFFFFFFF', fails.
    uint32_t Color() {
        const std::string word = Word();
        char* end = nullptr;
        const unsigned long value = std::strtoul(word.c_str(), &end, 16);
        if (end == word.c_str() || *end != '\0' || value > 0xFFFFFFFFul) Fail("'" + word + "' is not a colour");
        return static_cast<uint32_t>(value);
    }
    CVec3 Vec3() {
        // Reading x and y into named values and z last fixes the order in which the three words
        // are consumed.
        const float x = Float(), y = Float();
        return {x, y, Float()};
    }
    // Marked noreturn, so readers such as ShapeOf may end on a call to it without returning a
    // value.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::invalid_argument("line " + std::to_string(m_number) + ": " + what);
    }

private:
    std::vector<std::string> m_words;
    size_t m_next = 0;
    int m_number;
};

EShape ShapeOf(CWords& words) {
    const std::string name = words.Word();
    if (name == "box") return EShape::Box;
    if (name == "sphere") return EShape::Sphere;
    if (name == "torus") return EShape::Torus;
    if (name == "plane") return EShape::Plane;
    if (name == "grid") return EShape::Grid;
    if (name == "tube") return EShape::Tube;
    words.Fail("unknown shape '" + name + "'");
}

// Reads time, then position, then angle; the axis is always y.
CKey KeyOf(CWords& words) {
    CKey key;
    key.time = words.Float();
    key.position = words.Vec3();
    key.axis = {0.0f, 1.0f, 0.0f};
    key.angle = words.Float();
    return key;
}

// The point times the matrix, as a row vector.
CVec3 Transformed(const CVec3& p, const std::array<float, 16>& m) {
    CVec3 out;
    for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    return out;
}

// Keys of one turn about y in the time, a quarter turn apart.
std::vector<CKey> Spin(float seconds, const CVec3& at) {
    std::vector<CKey> keys;
    for (int quarter = 0; quarter <= 4; ++quarter) {
        CKey key;
        key.time = seconds * static_cast<float>(quarter) / 4;
        key.position = at;
        key.axis = {0.0f, 1.0f, 0.0f};
        key.angle = 1.5707963f * static_cast<float>(quarter);
        keys.push_back(key);
    }
    return keys;
}

// Settings may come in any order and may repeat, the last one winning; a negative 'value' wraps
// when cast to uint32_t.
void ReadScene(CWords& words, CSceneRecipe& scene) {
    while (words.More()) {
        const std::string word = words.Word();
        if (word == "version")
            scene.version = words.Int();
        else if (word == "compressed")
            scene.compressed = true;
        else if (word == "normals-unpacked")
            scene.normalsUnpacked = true;
        else if (word == "length")
            scene.length = words.Float();
        else if (word == "value")
            scene.sceneValue = static_cast<uint32_t>(words.Int());
        else
            words.Fail("unknown scene setting '" + word + "'");
    }
}

CMaterialRecipe ReadMaterial(CWords& words) {
    CMaterialRecipe material;
    material.name = words.Word();
    while (words.More()) {
        const std::string word = words.Word();
        if (word == "diffuse")
            material.diffuse = words.Color();
        else if (word == "ambient")
            material.ambient = words.Color();
        else if (word == "specular")
            material.specular = words.Color();
        else if (word == "emissive")
            material.emissive = words.Color();
        else if (word == "power")
            material.power = words.Float();
        else if (word == "alpha")
            material.alpha = words.Float();
        else if (word == "pass")
            material.pass = words.Int();
        else if (word == "shader")
            material.shader = words.Word();
        else if (word == "texture")
            material.texture = words.Word();
        else
            words.Fail("unknown material setting '" + word + "'");
    }
    return material;
}

CMeshRecipe ReadMesh(CWords& words) {
    CMeshRecipe mesh;
    mesh.name = words.Word();
    mesh.shape.kind = ShapeOf(words);
    // The list starts empty so that only named materials remain; 'default' is added after the line
    // when none was named.
    mesh.materials.clear();
    // 'at', spin, bones and bend are gathered first and turned into keys only after the whole line
    // is read, so their order on the line does not matter.
    CVec3 at = {0.0f, 0.0f, 0.0f};
    float spin = 0.0f;
    int bones = 0;
    float bend = 0.0f, bendTime = 0.0f;
    while (words.More()) {
        const std::string word = words.Word();
        if (word == "size")
            mesh.shape.size = words.Vec3();
        else if (word == "segments")
            mesh.shape.segments = words.Int();
        else if (word == "rings")
            mesh.shape.rings = words.Int();
        else if (word == "material")
            mesh.materials.push_back(words.Word());
        else if (word == "parent")
            mesh.parent = words.Word();
        else if (word == "at")
            at = words.Vec3();
        else if (word == "key")
            mesh.keys.push_back(KeyOf(words));
        else if (word == "spin")
            spin = words.Float();
        else if (word == "no-normals")
            mesh.normals = false;
        else if (word == "no-uv")
            mesh.textureCoordinates = false;
        else if (word == "tangents")
            mesh.tangents = true;
        else if (word == "color")
            mesh.color = words.Color();
        else if (word == "breathe") {
            const float time = words.Float();
            mesh.breathing.emplace_back(time, words.Float());
        } else if (word == "bones")
            bones = words.Int();
        else if (word == "bend") {
            bend = words.Float();
            bendTime = words.Float();
        } else if (word == "normals-unpacked")
            mesh.normalsUnpacked = true;
        else
            words.Fail("unknown mesh setting '" + word + "'");
    }
    if (mesh.materials.empty()) mesh.materials.push_back("default");
    // A positive spin replaces any 'key' settings with the spin keys; otherwise 'at' matters only
    // when no key was given, becoming a single key at the default time.
    if (spin > 0.0f)
        mesh.keys = Spin(spin, at);
    else if (mesh.keys.empty()) {
        CKey key;
        key.position = at;
        mesh.keys.push_back(key);
    }
    // The bone count is checked only after every setting is read, and a mesh with bones must be a
    // tube.
    if (bones < 0 || bones > 48) words.Fail("bones must be 0 to 48");
    if (bones > 0 && mesh.shape.kind != EShape::Tube) words.Fail("only a tube has bones");
    // Joints are spread evenly over the tube's y size: a y size of 4 with 5 bones puts them 1
    // apart; a single bone has no joint, so the spacing is 0.
    const float spacing = bones > 1 ? mesh.shape.size[1] / static_cast<float>(bones - 1) : 0.0f;
    for (int bone = 0; bone < bones; ++bone) {
        // Bent at every joint below it by the angle: a turn by the sum of the
        // angles, placed where the joints carry the bone's origin.
        CKey bent;
        // A negative bend time counts as 0, which below means the bone is bent from the start.
        bent.time = std::max(bendTime, 0.0f);
        bent.axis = {0.0f, 0.0f, 1.0f};
        // Bone 0 gets no turn; bone 3 with a bend of 0.2 turns by 0.6 in all.
        bent.angle = bend * static_cast<float>(bone);
        // Joints are applied from the bone's own index down to 1, so each lower joint moves the
        // point already turned by the joints above it, starting from the key's default position.
        for (int joint = bone; joint >= 1; --joint) {
            CKey turn;
            turn.axis = {0.0f, 0.0f, 1.0f};
            turn.angle = bend;
            turn.pivot = {0.0f, spacing * static_cast<float>(joint), 0.0f};
            bent.position = Transformed(bent.position, KeyMatrix(turn));
        }
        std::vector<CKey> keys;
        // With a positive time a default key comes first, so the bone moves from rest to the bent
        // key over that time.
        if (bent.time > 0.0f) keys.push_back(CKey{});
        keys.push_back(bent);
        mesh.bones.push_back(keys);
    }
    return mesh;
}

CCameraRecipe ReadCamera(CWords& words) {
    CCameraRecipe camera;
    camera.name = words.Word();
    camera.positions.clear();
    camera.targets.clear();
    // 'at' and 'target' are used only when no 'path' or 'aim' key is given; these defaults place
    // the camera at (0, 0, -10) looking at the origin.
    CVec3 at = {0.0f, 0.0f, -10.0f}, target = {0.0f, 0.0f, 0.0f};
    while (words.More()) {
        const std::string word = words.Word();
        if (word == "at")
            at = words.Vec3();
        else if (word == "target")
            target = words.Vec3();
        else if (word == "path") {
            const float time = words.Float();
            camera.positions.emplace_back(time, words.Vec3());
        } else if (word == "aim") {
            const float time = words.Float();
            camera.targets.emplace_back(time, words.Vec3());
        } else if (word == "targetless")
            camera.targetless = true;
        else if (word == "roll") {
            const float time = words.Float();
            camera.roll.emplace_back(time, words.Float());
        } else if (word == "fov")
            camera.fieldOfView = words.Float();
        else if (word == "near")
            camera.nearPlane = words.Float();
        else if (word == "far")
            camera.farPlane = words.Float();
        else if (word == "aspect")
            camera.aspect = words.Float();
        else
            words.Fail("unknown camera setting '" + word + "'");
    }
    // Each list that received no keys gets a single key at time 0.
    if (camera.positions.empty()) camera.positions.emplace_back(0.0f, at);
    if (camera.targets.empty()) camera.targets.emplace_back(0.0f, target);
    return camera;
}

// The type word must follow the name; point, spot and directional are stored as 1, 2 and 3.
CLightRecipe ReadLight(CWords& words) {
    CLightRecipe light;
    light.name = words.Word();
    const std::string type = words.Word();
    if (type == "point")
        light.type = 1;
    else if (type == "spot")
        light.type = 2;
    else if (type == "directional")
        light.type = 3;
    else
        words.Fail("unknown light type '" + type + "'");
    while (words.More()) {
        const std::string word = words.Word();
        if (word == "at")
            light.position = words.Vec3();
        else if (word == "direction")
            light.direction = words.Vec3();
        else if (word == "diffuse")
            light.diffuse = words.Color();
        else if (word == "specular")
            light.specular = words.Color();
        else if (word == "range")
            light.range = words.Float();
        else
            words.Fail("unknown light setting '" + word + "'");
    }
    return light;
}

CCloneRecipe ReadClone(CWords& words) {
    CCloneRecipe clone;
    clone.instance = words.Word();
    while (words.More()) {
        const std::string word = words.Word();
        // Each 'at' adds a key holding only a position at the default time, so 'at' and 'key' may
        // be mixed and stay in line order.
        if (word == "at") {
            CKey key;
            key.position = words.Vec3();
            clone.keys.push_back(key);
        } else if (word == "key")
            clone.keys.push_back(KeyOf(words));
        else
            words.Fail("unknown clone setting '" + word + "'");
    }
    return clone;
}

CRibbonRecipe ReadRibbon(CWords& words) {
    CRibbonRecipe ribbon;
    const std::string type = words.Word();
    // The type word must follow 'ribbon'; grow is stored as 0 and fixed as 2.
    if (type == "grow")
        ribbon.type = 0;
    else if (type == "fixed")
        ribbon.type = 2;
    else
        words.Fail("unknown ribbon type '" + type + "'");
    while (words.More()) {
        const std::string word = words.Word();
        // Line, circle and helix each set both the path and its size, so the last one on the line
        // wins; a circle keeps only its radius, in size[0], while a helix packs radius, height and
        // turns into the three components.
        if (word == "line") {
            ribbon.path = EPath::Line;
            ribbon.size = words.Vec3();
        } else if (word == "circle") {
            ribbon.path = EPath::Circle;
            ribbon.size = {words.Float(), 0.0f, 0.0f};
        } else if (word == "helix") {
            ribbon.path = EPath::Helix;
            ribbon.size = words.Vec3();
        } else if (word == "at")
            ribbon.at = words.Vec3();
        else if (word == "keys")
            ribbon.keys = words.Int();
        else if (word == "seconds")
            ribbon.seconds = words.Float();
        else if (word == "point") {
            const float time = words.Float();
            ribbon.points.emplace_back(time, words.Vec3());
        } else if (word == "length")
            ribbon.length = words.Float();
        else if (word == "speed")
            ribbon.speed = words.Float();
        else if (word == "material")
            ribbon.material = words.Word();
        else if (word == "own-cameras")
            ribbon.ownCameras = true;
        else if (word == "own-lights")
            ribbon.ownLights = true;
        else
            words.Fail("unknown ribbon setting '" + word + "'");
    }
    // The key count is checked after the line is read, even when explicit points are given.
    if (ribbon.keys < 2 || ribbon.keys > 65536) words.Fail("keys must be 2 to 65536");
    return ribbon;
}

}  // namespace

CSceneRecipe ParseDescription(const std::string& text) {
    CSceneRecipe scene;
    // Cameras start empty, so the fallback camera is added only when the description names none.
    scene.cameras.clear();
    std::istringstream lines(text);
    int number = 0;
    // Every line is counted, empty and comment-only ones too, so error messages point at the right
    // line.
    for (std::string line; std::getline(lines, line);) {
        CWords words(line, ++number);
        if (words.Empty()) continue;
        const std::string item = words.Word();
        if (item == "scene")
            ReadScene(words, scene);
        else if (item == "material")
            scene.materials.push_back(ReadMaterial(words));
        else if (item == "effect") {
            // An effect takes exactly a name and a file; any extra word is caught by the leftover
            // check.
            CMaterialRecipe material;
            material.name = words.Word();
            material.effect = true;
            material.effectFile = words.Word();
            scene.materials.push_back(material);
        } else if (item == "mesh")
            scene.meshes.push_back(ReadMesh(words));
        else if (item == "camera")
            scene.cameras.push_back(ReadCamera(words));
        else if (item == "light")
            scene.lights.push_back(ReadLight(words));
        else if (item == "clone")
            scene.clones.push_back(ReadClone(words));
        else if (item == "ribbon")
            scene.ribbons.push_back(ReadRibbon(words));
        else
            words.Fail("unknown item '" + item + "'");
        // Only the effect item can leave words unread, since every other reader loops until the
        // line is used up; 'effect a b c' fails on 'c'.
        if (words.More()) words.Fail("'" + words.Word() + "' is left over");
    }
    // A default-constructed camera is added when none was described.
    if (scene.cameras.empty()) scene.cameras.emplace_back();
    // The material of meshes that name none, when the description has none
    // of that name.
    bool usesDefault = false, hasDefault = false;
    // A mesh that names 'default' itself counts too, so an explicit reference without a matching
    // material also gets one.
    for (const CMeshRecipe& mesh : scene.meshes)
        for (const std::string& material : mesh.materials) usesDefault = usesDefault || material == "default";
    for (const CMaterialRecipe& material : scene.materials) hasDefault = hasDefault || material.name == "default";
    // The added material is default-constructed apart from its name and goes after the described
    // ones.
    if (usesDefault && !hasDefault) {
        scene.materials.emplace_back();
        scene.materials.back().name = "default";
    }
    return scene;
}

const char* DescriptionHelp() { return kHelp; }

}  // namespace Tools::Scene
