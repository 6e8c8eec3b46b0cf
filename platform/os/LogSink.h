#pragma once

#include <string>

// Where the layer writes its lines (an ambiguous file name, an unsupported
// value). Until a sink is given they go to stderr.
namespace plat::os {

// Receives one line without its line break.
using LogSink = void (*)(const char* line);

// Installs the sink and returns the one it replaced; null restores stderr.
LogSink SetLogSink(LogSink sink);

void WriteLogLine(const std::string& line);

}  // namespace plat::os
