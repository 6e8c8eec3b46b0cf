// A test of the lower layer reaching up.
#include "high/High.h"
