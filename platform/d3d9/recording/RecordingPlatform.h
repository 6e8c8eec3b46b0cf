#pragma once

#include <memory>
#include <vector>

#include "d3d9/Adapter.h"
#include "d3d9/recording/Recorder.h"

// The recording platform: factories answering from a table of adapters,
// devices whose back end keeps nothing on a GPU and notes each draw in the
// recorder.
namespace plat::d3d9::recording {

// The adapter a recording factory reports unless a test gives its own: the
// GL adapter's rules on a 1024×768 desktop at 60 Hz, 4 samples at most.
AdapterDesc DefaultAdapter();

// A platform whose factory answers from the adapters and whose devices
// record into the recorder. OverridePlatform(MakePlatform(...)) makes
// Direct3DCreate9 use it.
std::shared_ptr<Platform> MakePlatform(std::vector<AdapterDesc> adapters, std::shared_ptr<Recorder> recorder);

}  // namespace plat::d3d9::recording
