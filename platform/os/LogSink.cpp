#include "os/LogSink.h"

#include <atomic>
#include <cstdio>

namespace plat::os {
namespace {

void WriteToStderr(const char* line) { std::fprintf(stderr, "%s\n", line); }

std::atomic<LogSink> g_sink{&WriteToStderr};

}  // namespace

LogSink SetLogSink(LogSink sink) { return g_sink.exchange(sink ? sink : &WriteToStderr); }

void WriteLogLine(const std::string& line) { g_sink.load()(line.c_str()); }

}  // namespace plat::os
