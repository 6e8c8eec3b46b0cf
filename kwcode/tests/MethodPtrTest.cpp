/*
 * Tests CKWMethodPtr and CMethodPtrEx, which bind a member function to an object and call it later
 * through IMethodPtr::Invoke. CEntity places the called members behind a padded first base and
 * behind a virtual base, so a call only lands correctly if the this pointer is adjusted.
 * CMultiTarget checks that an extended callback reports itself to its target before the member
 * runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/CKWMethodPtr.h"
#include "common/CKWSmartPtr.h"

using namespace Kabelwurm::Common;

namespace {

// A polymorphic first base of 24 bytes pushes CNotified away from offset zero inside CEntity.
struct CPadding {
    virtual ~CPadding() = default;
    char m_padding[24] = {};
};

struct CNotified {
    virtual ~CNotified() = default;
    void Changed() { m_sLog += "changed;"; }
    std::string m_sLog;
};

struct CVirtualBase {
    virtual ~CVirtualBase() = default;
    int m_iResets = 0;
};

// The notified part sits at a non-zero offset; Reset reaches its counter
// through a virtual base.
struct CEntity : CPadding, CNotified, virtual CVirtualBase {
    void Reset() { m_iResets++; }
};

TEST(MethodPtr, CallsInheritedMembersOnTheAdjustedObject) {
    CEntity entity;
    // The member of CNotified is stored as a member pointer of CEntity, so Invoke must shift the
    // object pointer to reach m_sLog.
    CKWSmartPtr<IMethodPtr> changed(new CKWMethodPtr<CEntity>(&entity, &CEntity::Changed));
    CKWSmartPtr<IMethodPtr> reset(new CKWMethodPtr<CEntity>(&entity, &CEntity::Reset));
    changed->Invoke();
    changed->Invoke();
    reset->Invoke();
    EXPECT_EQ(entity.m_sLog, "changed;changed;");
    EXPECT_EQ(entity.m_iResets, 1);
}

// A target that serves two callbacks with one member function.
struct CMultiTarget {
    // The test expects Invoke to set this to the invoking callback before AnyChanged runs.
    void SetCurrentCall(IMethodPtr* caller) { m_pCCurCall = caller; }
    void AnyChanged() { m_pCSeen = m_pCCurCall; }
    IMethodPtr* m_pCCurCall = nullptr;
    IMethodPtr* m_pCSeen = nullptr;
};

TEST(MethodPtr, ExtendedCallbackTellsTheTargetWhoIsCalling) {
    CMultiTarget target;
    CMethodPtrEx<CMultiTarget> first(&target, &CMultiTarget::AnyChanged);
    CMethodPtrEx<CMultiTarget> second(&target, &CMultiTarget::AnyChanged);
    // Calling second before first shows the recorded caller changes with each invoke.
    second.Invoke();
    EXPECT_EQ(target.m_pCSeen, &second);
    first.Invoke();
    EXPECT_EQ(target.m_pCSeen, &first);
}

}  // namespace
