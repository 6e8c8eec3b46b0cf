#include "high/High.h"
#include "low/Low.h"
#include <vector>
#include "generated.h"
