// An include without its folder.
#include "High.h"
