#pragma once

#include "d3d9/d3d9.h"

// Beyond Direct3D 9, which leaves a fullscreen mode to the monitor: a
// fullscreen device is itself the monitor, of the shape (width / height) it
// is told. Present stretches the back buffer over the largest rectangle of
// that shape the screen holds, centred between black bars; until told, the
// shape is the back buffer's own. A window shows the back buffer in its own
// proportions whatever the shape.
namespace plat::d3d9 {

// Refuses a shape that is not a positive number, and a null device.
HRESULT SetMonitorAspect(IDirect3DDevice9* device, float aspect);

}  // namespace plat::d3d9
