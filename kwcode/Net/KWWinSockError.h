#pragma once

namespace Kabelwurm::Net {

// The text for the calling thread's last Windows Sockets error code,
// "Unknown error code." for codes without one.
const char* WinSockErrorText();

// Throws CKWException "Error calling '<signature>': <code>: '<text>'" for the
// calling thread's last Windows Sockets error; the signature names the
// operation that failed.
[[noreturn]] void ThrowWinSockError(const char* signature);

}  // namespace Kabelwurm::Net
