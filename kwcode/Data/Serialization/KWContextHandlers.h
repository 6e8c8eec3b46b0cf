#pragma once

#include "IO/IKWStream.h"

namespace Kabelwurm::Data::Serialization {

class CKWContextManager;

// Text fields: the characters of a value followed by ";". Nothing is escaped,
// so a value never contains ";".

// The size of a field buffer: a field holds at most one byte less before its
// ";".
constexpr int kFieldBufferSize = 256;

// Writes the text (no write at all for an empty text), then ";".
void KWWriteField(IO::IKWOStream<char>* stream, const char* text);

// Reads one field a byte at a time into the buffer of kFieldBufferSize bytes.
// The ";" ends the field and is consumed; the end of input ends it too. Returns
// false when kFieldBufferSize bytes came without a ";": the buffer then holds
// the first kFieldBufferSize - 1 of them and the rest of the field is unread.
bool KWReadField(IO::IKWIStream<char>* stream, char* buffer);

// Consumes the stream up to and including the next ";". Returns false when the
// input ended first.
bool KWSkipField(IO::IKWIStream<char>* stream);

// Throws "Buffer overflow at ..." for an over-long field read at the source
// place given, with the part of the field that was kept.
[[noreturn]] void KWThrowFieldOverflow(const char* sourceFile, int line, const char* value);

// The text readers' field scanner: the text of the next field, in a buffer of
// the calling thread that stays valid until its next call. An over-long field
// throws; the rest of it stays in the stream.
const char* GetValue(IO::IKWIStream<char>* stream);

// The handlers every manager starts with.
void KWRegisterDefaultHandlers(CKWContextManager& manager);

}  // namespace Kabelwurm::Data::Serialization
