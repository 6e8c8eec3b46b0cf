// A lower layer reaching up.
#include "high/High.h"
