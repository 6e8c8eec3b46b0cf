/*
 * Raises the error SetLength reports for a length of 0 or less.
 */
#include "Time/KWTime.h"

#include "Data/KWThrow.h"

namespace Kabelwurm::Time {

void KWThrowNegativeLength() { Data::KWThrow("Interval's length has been set negative!"); }

}  // namespace Kabelwurm::Time
