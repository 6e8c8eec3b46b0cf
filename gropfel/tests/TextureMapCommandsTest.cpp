#include <gtest/gtest.h>

#include <string>

#include "CommandTestSupport.h"

namespace {

using TextureMapCommands = PlayerWithPlugin;

// A texture modifier connected over the protocol to the bump map of a
// material modifier names that map; refused values and connections are
// answered with their errors; deleting the material modifier leaves the
// texture modifier unconnected, and its "Name" reaches nothing any more.
TEST_F(TextureMapCommands, ATextureModifierNamesTheMapItIsConnectedTo) {
    Create("createmodifier", "Scene Part\\Material", "Wall", "Complex 0");
    Create("createmodifier", "Texture", "Bumps", "Complex 1");
    Create("createmodifier", "Misc\\Material Manager", "Materials", "Complex 2");
    RunCases(m_player,
             {
                 {"conmods",
                  {"Wall", "Complex 0", "4", "Bumps", "Complex 1", "0"},
                  Failure("Output slot 4 does not exist!")},
                 {"conmods",
                  {"Materials", "Complex 2", "0", "Wall", "Complex 0", "0"},
                  Failure("Output slot 0 does not exist!")},
                 {"conmods", {"Wall", "Complex 0", "1", "Bumps", "Complex 1", "0"}, kOk},
                 {"selectentity", {"Bumps", "Complex 0"}, kOk},
                 {"getparam", {"Type"}, {{1, "Bump Texture"}}},
                 {"setparam", {"Name", "Tex\\Stones.png"}, kOk},
                 {"getparam", {"Currently loaded"}, {{1, "Tex\\Stones.png"}}},
                 {"selectentity", {"Wall", "Complex 0"}, kOk},
                 {"getparam", {"Bumpmap"}, {{1, "Tex\\Stones.png"}}},
                 {"getparam", {"Diffusemap"}, {{1, ""}}},
                 {"setparam", {"Dest blend mode", "Inv Blend Factor"}, kOk},
                 {"setparam",
                  {"Dest blend mode", "Inverse Blend Factor"},
                  Failure("FAILED: Couldn't create enum from string 'Inverse Blend Factor': unkown specifier")},
                 {"getparam", {"Dest blend mode"}, {{1, "Inv Blend Factor"}}},
                 // The complex of a deleted entity is renamed, whatever it
                 // still holds.
                 {"delen", {"Wall", "Complex 0"}, kOk},
                 {"selectentity", {"Bumps", "__unused__"}, kOk},
                 {"getparam", {"Type"}, {{1, "None"}}},
                 {"getparam", {"Currently loaded"}, {{1, "<none>"}}},
                 {"setparam", {"Name", "Tex\\Other.png"}, kOk},
                 {"setparam", {"Mipmap Filter", "Point"}, kOk},
                 {"getparam", {"Currently loaded"}, {{1, "<none>"}}},
             });
}

}  // namespace
