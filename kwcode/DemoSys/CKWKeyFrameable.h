#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWString.h"
#include "Data/IObject.h"
#include "Time/KWTime.h"
#include "common/Pair.h"

namespace Kabelwurm::DemoSys {

using CKWKeyFrame = Common::Pair<Time::CKWGenTimeValue<int>, Data::IObject*, Common::Less<Time::CKWGenTimeValue<int>>>;

// The keys of a controller that holds or interpolates values between
// keyframes, sorted by time (equal times allowed). A cursor remembers where
// the last lookup ended, so forward playback passes each key once. The value
// objects belong to the controller's key factory.
class CKWKeyFrameable {
public:
    // Parses the value text into a value object of the target's type.
    using KeyFactory = CKWKeyFrame* (*)(CKWKeyFrame* out, const Time::CKWGenTimeValue<int>* time,
                                         const Data::CKWString* valueText, CKWKeyFrameable* self);

    unsigned int GetKeyFrameCount() const { return m_CKeys.Size(); }
    // "Index out of bounds" beyond the last key.
    CKWKeyFrame* GetKeyFrame(unsigned int index) { return &m_CKeys.At(index); }
    // A key made by the key factory; not inserted. "Couldn't create
    // keyframe!" while no factory is installed.
    CKWKeyFrame CreateKeyFrame(const Time::CKWGenTimeValue<int>& time, const Data::CKWString& valueText);
    // Inserts before the first key of equal or later time and writes the list
    // to the debug log.
    void InsertKeyFrame(const CKWKeyFrame& key);
    // The key in force at the time. "No keyframe available!" when empty.
    CKWKeyFrame* FindKeyFrame(const Time::CKWGenTimeValue<int>& time);
    // Removes that key when it is one of the list's own (as GetKeyFrame gives
    // them), else the first key of equal time.
    void RemoveKeyFrame(const CKWKeyFrame& key);
    // Gives the key the new key's time (its value stays).
    void MoveKeyFrame(const CKWKeyFrame& key, const CKWKeyFrame& newTime);

    // The index of the key the last lookup ended on; controllers that place
    // the time at an end of the list move it there themselves.
    unsigned int GetCursor() const { return m_uCursor; }
    void SetCursor(unsigned int index) { m_uCursor = index; }

    void SetKeyFactory(KeyFactory factory) { m_pKeyFactory = factory; }
    KeyFactory GetKeyFactory() const { return m_pKeyFactory; }

private:
    void LogKeys(const char* what);

    Data::CKWArray<CKWKeyFrame> m_CKeys;
    KeyFactory m_pKeyFactory = nullptr;
    unsigned int m_uCursor = 0;
};

}  // namespace Kabelwurm::DemoSys
