/*
 * Implements the system's printf-like formatting. KWFormatCore walks the format once and sends
 * literal characters and each directive's argument text through a bounded writer, which cuts
 * output at the buffer's end and still terminates it. The two variadic entry points only open the
 * argument list and hand it to the core. KWFormatStringVariadic formats into a stack buffer of
 * kFormatBufferSize and copies the result into a CKWString, so its text is cut at 1023 characters.
 */
#include "Data/KWFormat.h"

#include <cstring>

#include "Data/KWNumberText.h"

namespace Kabelwurm::Data {
namespace {

// Appends to a fixed buffer, dropping what does not fit; the buffer always
// ends with a NUL.
class CBoundedWriter {
public:
    // The limit keeps one byte for the NUL, and a size of 0 gives limit -1, so nothing is ever
    // written. Example: size 4 with "abcdef" keeps "abc" and returns 4.
    CBoundedWriter(char* buffer, int size) : m_pBuffer(buffer), m_iLimit(size - 1) {}

    void Put(char c) {
        if (m_iLength < m_iLimit) m_pBuffer[m_iLength++] = c;
    }
    void Put(const char* text) {
        while (*text) Put(*text++);
    }
    // Digits of the magnitude in the given base, most significant first.
    void PutNumber(uint32_t magnitude, uint32_t base) {
        // 33 bytes hold the 32 binary digits of the largest magnitude.
        char digits[33];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
        while (count > 0) Put(digits[--count]);
    }
    void PutSigned(int value, uint32_t base) {
        if (value < 0) Put('-');
        // Negating in unsigned arithmetic gives INT_MIN its magnitude 2147483648 without signed
        // overflow.
        PutNumber(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value), base);
    }
    int Finish() {
        if (m_iLimit >= 0) m_pBuffer[m_iLength] = '\0';
        return m_iLength + 1;
    }

private:
    char* m_pBuffer;
    int m_iLimit;
    int m_iLength = 0;
};

}  // namespace

int KWFormatCore(char* buffer, int size, const char* format, va_list args) {
    CBoundedWriter out(buffer, size);
    char number[40];
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        const char directive = *++p;
        if (directive == '\0') break;  // a trailing "%" is dropped
        switch (directive) {
            case 'd':
                out.PutSigned(va_arg(args, int), 10);
                break;
            case 'b':
                out.PutSigned(va_arg(args, int), 2);
                break;
            case 'x':
                out.PutNumber(va_arg(args, unsigned int), 16);
                break;
            case 'f': {
                // Variadic calls pass floats as double. The value is narrowed to float and widened
                // back, so it prints as the float would.
                const double value = static_cast<float>(va_arg(args, double));
                out.Put(KWWriteDouble(value, number, sizeof number) ? number : "<ERROR>");
                break;
            }
            case 'e':
                KWWriteRawFloat(static_cast<float>(va_arg(args, double)), number, sizeof number);
                out.Put(number);
                break;
            case 's': {
                const char* text = va_arg(args, const char*);
                out.Put(text ? text : "<NULL>");
                break;
            }
            case 'o': {
                const IObject* object = va_arg(args, const IObject*);
                out.Put(object ? object->ToString() : "<NULLOBJ>");
                break;
            }
            // No argument is consumed here, so the following directives still take their arguments
            // in order.
            default:
                out.Put('%');
                out.Put(directive);
                break;
        }
    }
    return out.Finish();
}

CKWString KWFormatStringVariadic(const char* format, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    KWFormatCore(buffer, kFormatBufferSize, format, args);
    va_end(args);
    return CKWString(buffer);
}

int KWSprintfVariadic(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = KWFormatCore(buffer, size, format, args);
    va_end(args);
    return result;
}

}  // namespace Kabelwurm::Data
