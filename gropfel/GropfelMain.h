#pragma once

// The program: runs the player on the command line (the words after the
// program's name, joined by blanks) and returns the exit status
// (GropfelExitStatus).
int GropfelMain(const char* commandLine);
