#pragma once

#include <functional>
#include <string>

// The log singleton writes its files in the folder that is current when it is
// first used, and many tests run in temporary folders of their own that they
// remove. The engine's test program therefore makes the log as it starts, in
// the folder it starts in: its files stay there whichever test uses the log
// first, and it exists before any test captures the lines it passes on.

// The lines the log's Info.log gains while work runs.
std::string InfoLoggedBy(const std::function<void()>& work);
