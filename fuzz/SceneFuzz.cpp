// Scene files on arbitrary input: the importer reads the input as a scene
// file from the stream dispatcher and builds the scene with its instances on
// a recording device, whose buffers keep their bytes in memory, then the
// scene is destroyed. A refused or corrupt file is an exception or null,
// never a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RecordingEngineFuzz.h"
#include "import/SceneImporter.h"
#include "scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorlak::Core* core = fuzzing::Engine();
    const std::string file = fuzzing::WriteInput("scene.vlk", data, size);
    try {
        vorlak::SceneImporter importer;
        importer.Load(file.c_str());
    } catch (const Kabelwurm::Data::CKWException&) {
    }
    fuzzing::ForgetInput(*core);
    return 0;
}
