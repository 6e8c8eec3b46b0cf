// Ribbon files on arbitrary input: the importer reads the input as a ribbon
// file into animated ribbons on a recording device, and each ribbon is
// drawn at a few times, as grown and as fixed-length star, before it is
// destroyed. A refused or corrupt file is false or an exception, never a
// fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RecordingEngineFuzz.h"
#include "effects/AnimatedRibbon.h"
#include "import/SceneImporter.h"
#include "resources/Material.h"

namespace {

void Draw(vorlak::Core& core, vorlak::AnimatedRibbon& ribbon) {
    const float last = ribbon.GetLastTime();
    for (const float time : {0.0f, 0.5f * last, last, last + 1.0f}) {
        ribbon.Update(time);
        core.KWBeginRender(false);
        ribbon.Render(time);
        core.EndRender(nullptr, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorlak::Core* core = fuzzing::Engine();
    const std::string file = fuzzing::WriteInput("ribbons.rbp", data, size);
    try {
        std::vector<std::unique_ptr<vorlak::AnimatedRibbon>> ribbons;
        vorlak::SceneImporter().LoadRibbons(file.c_str(), ribbons);
        for (const auto& ribbon : ribbons) {
            Draw(*core, *ribbon);
            ribbon->SetShape(vorlak::RibbonShape::kStar5);
            ribbon->SetType(vorlak::Ribbon::kFixedLength);
            ribbon->SetLength(1.0f);
            Draw(*core, *ribbon);
        }
    } catch (const Kabelwurm::Data::CKWException&) {
    }
    fuzzing::RemoveAll(*vorlak::MaterialManagerSingleton::Instance());
    fuzzing::ForgetInput(*core);
    return 0;
}
