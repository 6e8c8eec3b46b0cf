#pragma once

#include <cstddef>

#include "Controllers/ControllerSupport.h"
#include "DemoSys/IEntityFactory.h"

class CHoldValueController;
class CLinearInterpolatorController;
class CCatmullRomController;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CHoldValueController, "Hold Controller");
KW_DECLARE_TYPE_NAME(CLinearInterpolatorController, "Lin Interpol");
KW_DECLARE_TYPE_NAME(CCatmullRomController, "Catmull-Rom");
}  // namespace Kabelwurm::Data

// Holds the value of the key in force. With "Strict Updating" off the target
// is written only when its value differs from the key's. An enumeration
// target takes only names it knows: a key whose name it no longer has is
// passed over, and reported once in the error log.
class CHoldValueController : public Kabelwurm::DemoSys::CKWController<CHoldValueController>,
                             public Kabelwurm::DemoSys::CKWKeyFrameable,
                             public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CHoldValueController(Kabelwurm::DemoSys::IEntityFactory* factory);

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    void SetTarget(Kabelwurm::DemoSys::CKWParam* target) override;

private:
    using CChoices = Controllers::CWriterChoice<std::nullptr_t>[6];
    static const CChoices& Choices();
    static Controllers::CKWKeyFrame* ParseEnumKey(Controllers::CKWKeyFrame* out,
                                                  const Kabelwurm::Time::CKWGenTimeValue<int>* time,
                                                  const Controllers::CKWString* valueText,
                                                  Kabelwurm::DemoSys::CKWKeyFrameable* self);
    // Whether the key can be written into the target.
    bool IsPlayable(const Controllers::IObject& target, const Controllers::CKWKeyFrame& key);

    Controllers::CBoolValue m_CStrict{true};
    // The values of the keys already reported as unknown names.
    Kabelwurm::Data::CKWArray<const Controllers::IObject*> m_CReported;
};

// What the linear and the Catmull-Rom controllers share: at or beyond the
// last key its value is written, at or before the first key the first one's;
// in between, the writer for the target's type gets the fraction of the time
// between key i and key i + 1 (1 for two keys at one time).
template <class T>
class CInterpolatingController : public Kabelwurm::DemoSys::CKWController<T>,
                                 public Kabelwurm::DemoSys::CKWKeyFrameable {
public:
    using Writer = void (T::*)(float x, unsigned int index);

    explicit CInterpolatingController(Kabelwurm::DemoSys::IEntityFactory* factory);

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    void SetTarget(Kabelwurm::DemoSys::CKWParam* target) override;

private:
    void WriteKey(unsigned int index);

    Writer m_fCalc = nullptr;
};

// Interpolates linearly between the two keys around the time; int, unsigned
// int, float and colour targets.
class CLinearInterpolatorController : public CInterpolatingController<CLinearInterpolatorController> {
public:
    using CInterpolatingController::CInterpolatingController;

    using CChoices = Controllers::CWriterChoice<Writer>[4];
    static const CChoices& Choices();

private:
    template <class T>
    void Write(float x, unsigned int index);
    void WriteColor(float x, unsigned int index);
};

// A cardinal spline through the keys; "Tension" 0 gives the Catmull-Rom
// spline, 1 flat tangents. Keys missing at the ends are stood in for by the
// end keys themselves.
class CCatmullRomController : public CInterpolatingController<CCatmullRomController>,
                              public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CCatmullRomController(Kabelwurm::DemoSys::IEntityFactory* factory);

    using CChoices = Controllers::CWriterChoice<Writer>[3];
    static const CChoices& Choices();

private:
    template <class T>
    void Write(float x, unsigned int index);

    Controllers::CFloatValue m_CTension{0.0f};
};

class CCatmullRomFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override;
};

extern template class CInterpolatingController<CLinearInterpolatorController>;
extern template class CInterpolatingController<CCatmullRomController>;
