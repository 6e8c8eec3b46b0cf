/*
 * Throws each kind of exception out of line, so headers beneath the exception classes only declare
 * these functions.
 */
#include "Data/KWThrow.h"

#include "Data/CKWException.h"

namespace Kabelwurm::Data {

void KWThrow(const char* message) { throw CKWException(message); }

void KWThrowIndexOutOfBounds() { throw CKWException("Index out of bounds"); }

void KWThrowStackUnderflow() { throw CKWException("FATAL: A stack underflow occurred!"); }

void KWThrowBadAnyCast() { throw CKWBad_Any_Cast(); }

}  // namespace Kabelwurm::Data
