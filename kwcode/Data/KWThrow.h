#pragma once

// Throwers for the headers that sit beneath the exception classes (the array,
// the any-value, the value objects); each throws a CKWException of its kind.
namespace Kabelwurm::Data {

[[noreturn]] void KWThrow(const char* message);
[[noreturn]] void KWThrowIndexOutOfBounds();
[[noreturn]] void KWThrowStackUnderflow();
[[noreturn]] void KWThrowBadAnyCast();

}  // namespace Kabelwurm::Data
