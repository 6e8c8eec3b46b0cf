/*
 * Two process-wide function pointers, held in atomics so that installing a sink and writing a line
 * may happen on different threads at once; each write calls whichever sink it loads.
 */
#include "os/LogSink.h"

#include <atomic>
#include <cstdio>

namespace plat::os {
namespace {

void WriteToStderr(const char* line) { std::fprintf(stderr, "%s\n", line); }

void Drop(const char*) {}

std::atomic<LogSink> g_sink{&WriteToStderr};
std::atomic<LogSink> g_debugSink{&Drop};

}  // namespace

// Null is replaced by the default here, so a later write never calls a null pointer.
LogSink SetLogSink(LogSink sink) { return g_sink.exchange(sink ? sink : &WriteToStderr); }

void WriteLogLine(const std::string& line) { g_sink.load()(line.c_str()); }

LogSink SetDebugSink(LogSink sink) { return g_debugSink.exchange(sink ? sink : &Drop); }

void WriteDebugLine(const std::string& line) { g_debugSink.load()(line.c_str()); }

}  // namespace plat::os
