// A test of the upper layer may use the lower one.
#include "low/Low.h"
#include "high/High.h"
