/*
 * Keeps a controller's keyframes in a time-sorted list: the key factory creates keys,
 * InsertKeyFrame keeps the order and logs the list, and FindKeyFrame walks a cursor from where the
 * last lookup ended. Removing and moving keys edit the same list.
 */
#include "DemoSys/CKWKeyFrameable.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::DemoSys {

CKWKeyFrame CKWKeyFrameable::CreateKeyFrame(const Time::CKWGenTimeValue<int>& time, const Data::CKWString& valueText) {
    if (m_pKeyFactory == nullptr) Data::KWThrow("Couldn't create keyframe!");
    CKWKeyFrame key;
    // The factory fills the local key and returns a pointer, whose key is copied into the result.
    return *m_pKeyFactory(&key, &time, &valueText, this);
}

void CKWKeyFrameable::InsertKeyFrame(const CKWKeyFrame& key) {
    for (auto it = m_CKeys.Begin(); it != m_CKeys.End(); ++it) {
        // With keys at 10 and 20, a new key at 20 goes to index 1, before the existing one.
        if (it->key >= key.key) {
            m_CKeys.Insert(it, 1, key);
            LogKeys("Inserting keyframe. new count: ");
            return;
        }
    }
    m_CKeys.PushBack(key);
    LogKeys("pushbacking keyframe. new count: ");
}

void CKWKeyFrameable::LogKeys(const char* what) {
    Data::CKWString text = Data::KWFormatString("%s%d\r\n", what, static_cast<int>(m_CKeys.Size()));
    for (unsigned int i = 0; i < m_CKeys.Size(); ++i)
        text += Data::KWFormatString("kf %d: %d/%o\r\n", static_cast<int>(i), m_CKeys[i].key.Get(), m_CKeys[i].value);
    Common::KWWriteDebug(text.GetText(), static_cast<int>(text.GetLength()));
}

CKWKeyFrame* CKWKeyFrameable::FindKeyFrame(const Time::CKWGenTimeValue<int>& time) {
    if (m_CKeys.Size() == 0) Data::KWThrow("No keyframe available!");
    // A time before the first key gives the first key.
    if (time < m_CKeys[0].key) return &m_CKeys[0];
    // Keys removed since the last lookup may have left the cursor past the end.
    if (m_uCursor >= m_CKeys.Size()) m_uCursor = m_CKeys.Size() - 1;
    if (m_CKeys[m_uCursor].key > time) {
        while (m_uCursor > 0 && m_CKeys[m_uCursor].key > time) --m_uCursor;
        return &m_CKeys[m_uCursor];
    }
    while (m_uCursor + 1 < m_CKeys.Size() && m_CKeys[m_uCursor + 1].key < time) ++m_uCursor;
    return &m_CKeys[m_uCursor];
}

void CKWKeyFrameable::RemoveKeyFrame(const CKWKeyFrame& key) {
    for (auto it = m_CKeys.Begin(); it != m_CKeys.End(); ++it) {
        // A key of the list itself is removed by identity first, so among keys of equal time the
        // right one goes.
        if (&*it == &key) {
            m_CKeys.Erase(it, it + 1);
            return;
        }
    }
    for (auto it = m_CKeys.Begin(); it != m_CKeys.End(); ++it) {
        if (it->key == key.key) {
            m_CKeys.Erase(it, it + 1);
            return;
        }
    }
}

void CKWKeyFrameable::MoveKeyFrame(const CKWKeyFrame& key, const CKWKeyFrame& newTime) {
    // Same time: nothing moves and nothing is logged.
    if (key.key == newTime.key) return;
    // The key may be an element of the list: take its value before removing it.
    const CKWKeyFrame moved(newTime.key, key.value);
    RemoveKeyFrame(key);
    InsertKeyFrame(moved);
}

}  // namespace Kabelwurm::DemoSys
