#include <string>

#include "GropfelMain.h"
#include "os/Heap.h"

int main(int argc, char** argv) {
    // Before anything is drawn: no draw of a real-time player pays for
    // memory the heap gave back to the system.
    plat::os::UseRealTimeHeap();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return GropfelMain(commandLine.c_str());
}
