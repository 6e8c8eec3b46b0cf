#pragma once

#include <vector>

#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "scene/AnimationController.h"

// Writes a scene as a scene file that the importer reads back: the header
// with the scene's version, its material table, the packing bytes, the
// scene record and, from version 26, the clone section; and ribbons as a
// ribbon file. Each part is written by the record of the object it belongs
// to.
namespace vorlak {

class AnimatedRibbon;
class Material;
class Scene;

class SceneExporter {
public:
    struct Options {
        // Positions, texture coordinates, normals and transform keys packed
        // (the importer refuses this below version 23).
        bool compressed = false;
        // With compressed: the normals stay unpacked (version 33 on).
        bool normalsUnpacked = false;
    };
    // One record of the clone section: the clone's name, the name of the
    // mesh instance it clones, and its transform keys.
    struct CloneRecord {
        Kabelwurm::Data::CKWString name;
        Kabelwurm::Data::CKWString instance;
        AnimationControllerTM transform;
    };

    // The scene's mesh instances that were made by cloning one of its own
    // instances, in the order of its objects.
    static std::vector<CloneRecord> GetClones(const Scene& scene);
    // The file for the scene's version byte. The materials go in the order
    // of their names, each with its type from version 27 on.
    static void Write(Kabelwurm::IO::IKWOStream<char>* stream, Scene& scene, const Options& options,
                      const std::vector<CloneRecord>& clones);
    // The ribbon file: magic, version, the materials (typed, as version 35)
    // and the ribbons' records.
    static void WriteRibbons(Kabelwurm::IO::IKWOStream<char>* stream, const std::vector<Material*>& materials,
                             const std::vector<AnimatedRibbon*>& ribbons);
};

}  // namespace vorlak
