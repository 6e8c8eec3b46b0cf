#pragma once

#include <cstdint>

#include "IO/IKWStream.h"

namespace Kabelwurm::Data {

class CKWString;
class IObject;

// Write the text form of a value to an output stream (an empty text writes
// nothing); numbers and bools take the texts of their value objects.
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, const char* text);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, const CKWString& text);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, int value);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, unsigned int value);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, int64_t value);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, bool value);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, float value);
IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, const IObject& value);

}  // namespace Kabelwurm::Data
