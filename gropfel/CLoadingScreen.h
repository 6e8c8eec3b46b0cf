#pragma once

#include "IO/IKWStream.h"

// What the player shows while it executes a script before its first frame.

// The number of messages a script holds, as its progress counts them: a
// message has three fields, each ended by a semicolon. At least 1, so that
// a script of fewer than three semicolons still has a progress; 0 for a
// stream that cannot be read again from its start (a socket). The stream is
// left at its start.
int CountScriptMessages(Kabelwurm::IO::IKWIStream<char>* stream);
