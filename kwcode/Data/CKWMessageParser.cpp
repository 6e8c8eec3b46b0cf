/*
 * Splits a message's bytes into its three fields as they arrive, over any number of Feed calls.
 * The parse is complete once the last field's semicolon is seen or Finish is called. Take then
 * converts the fields into the message and resets the parser for the next one, or throws for an
 * over-long field.
 */
#include "Data/CKWMessageParser.h"

#include "Data/CKWMessage.h"
#include "Data/KWNumberText.h"
#include "Data/Serialization/KWContextHandlers.h"

namespace Kabelwurm::Data {

size_t CKWMessageParser::Feed(const char* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char byte = data[i];
        if (byte == ';') {
            // Returning the count up to this semicolon leaves the bytes of the next message with
            // the caller.
            if (++m_iField == kFields) return i + 1;
            continue;
        }
        // An over-long message keeps the first 255 characters of the field
        // that overflowed, for the error's text, and skips everything else.
        if (m_bOverLong) continue;
        std::string& field = m_sFields[m_iField];
        if (field.size() == kMaxFieldLength) {
            m_bOverLong = true;
            // The swap puts the kept text in field 0, where Take looks for it.
            m_sFields[0].swap(field);
            continue;
        }
        if (byte == '\0') m_bNul = true;
        field.push_back(byte);
    }
    return count;
}

void CKWMessageParser::Finish() { m_iField = kFields; }

void CKWMessageParser::Take(CKWMessage& message) {
    if (m_bOverLong) {
        // Copied before Reset clears the fields, so the parser can be used again after the throw.
        const std::string kept = m_sFields[0];
        Reset();
        Serialization::KWThrowFieldOverflow(".\\Data\\KWMessage", 144, kept.c_str());
    }
    message.m_iSize = KWReadInt32(m_sFields[0].c_str());
    message.m_iType = KWReadInt32(m_sFields[1].c_str());
    message.m_CMsg = m_sFields[2].c_str();
    message.m_bNul = m_bNul;
    Reset();
}

void CKWMessageParser::Reset() {
    for (std::string& field : m_sFields) field.clear();
    m_iField = 0;
    m_bOverLong = false;
    m_bNul = false;
}

}  // namespace Kabelwurm::Data
