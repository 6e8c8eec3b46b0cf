#pragma once

#include <string>

// Where the layer writes its lines (an ambiguous file name, an unsupported
// value). Until a sink is given they go to stderr. Details that only help
// whoever looks into a run (what a system library says for itself) go to
// the debug sink, which drops them until one is given.
namespace plat::os {

// Receives one line without its line break.
using LogSink = void (*)(const char* line);

// Installs the sink and returns the one it replaced; null restores stderr.
LogSink SetLogSink(LogSink sink);

void WriteLogLine(const std::string& line);

// Installs the debug sink and returns the one it replaced; null drops the
// lines again.
LogSink SetDebugSink(LogSink sink);

void WriteDebugLine(const std::string& line);

}  // namespace plat::os
