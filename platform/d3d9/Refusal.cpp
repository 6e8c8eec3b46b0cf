/*
 * Turns a Refusal into its name and text through a table built from the same list as the enum. It
 * also reads a device's last refusal from its core.
 */
#include "d3d9/Refusal.h"

#include "d3d9/Object.h"
#include "d3d9/d3d9.h"

namespace plat::d3d9 {
namespace {

struct RefusalEntry {
    const char* name;
    const char* text;
};

// None comes first so that each enum value indexes its own row.
constexpr RefusalEntry kRefusals[] = {
    {"None", "no refusal"},
#define PLAT_D3D9_REFUSAL_ENTRY(name, text) {#name, text},
    PLAT_D3D9_REFUSALS(PLAT_D3D9_REFUSAL_ENTRY)
#undef PLAT_D3D9_REFUSAL_ENTRY
};

}  // namespace

const char* RefusalName(Refusal refusal) { return kRefusals[static_cast<size_t>(refusal)].name; }

const char* RefusalText(Refusal refusal) { return kRefusals[static_cast<size_t>(refusal)].text; }

Refusal LastRefusal(IDirect3DDevice9* device) {
    const auto* child = dynamic_cast<const DeviceChild*>(static_cast<IUnknown*>(device));
    return child != nullptr ? child->Core().LastRefusal() : Refusal::None;
}

}  // namespace plat::d3d9
