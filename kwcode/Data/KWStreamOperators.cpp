/*
 * Gives output streams insertion operators for texts, numbers, bools and objects. Each number,
 * bool and object overload converts its value to text and passes it on. The C-string overload
 * measures the text and writes its bytes without a terminator.
 */
#include "Data/KWStreamOperators.h"

#include <cstring>

#include "Data/CKWString.h"

namespace Kabelwurm::Data {

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    // An empty text skips Write, so the stream never receives a zero-length write.
    if (length > 0) stream.Write(text, length);
    return stream;
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, const CKWString& text) {
    return stream << text.GetText();
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, int value) {
    return stream << KWToString<int>(value);
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, unsigned int value) {
    return stream << KWToString<unsigned int>(value);
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, int64_t value) {
    return stream << KWToString<int64_t>(value);
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, bool value) {
    return stream << KWToString<bool>(value);
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, float value) {
    return stream << KWToString<float>(value);
}

IO::IKWOStream<char>& operator<<(IO::IKWOStream<char>& stream, const IObject& value) {
    return stream << value.ToString();
}

}  // namespace Kabelwurm::Data
