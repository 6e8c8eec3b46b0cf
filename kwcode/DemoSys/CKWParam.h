#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/IObject.h"
#include "common/CKWMethodPtr.h"
#include "common/CKWSmartPtr.h"

namespace Kabelwurm::DemoSys {
class CKWGizmo;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(DemoSys::CKWGizmo, "class Kabelwurm::DemoSys::CKWGizmo");
}

namespace Kabelwurm::DemoSys {

class IController;
using Data::CKWString;
using Data::IObject;

// A named parameter of an entity around a value object the entity keeps as a
// member. The parameter's name and range text are the value object's; the
// parameter adds the callback that runs after the value was changed from
// outside and the controller that animates it.
class CKWParam {
public:
    CKWParam(IObject* value, const char* name);
    CKWParam(IObject* value, const char* name, const char* range);
    CKWParam(IObject* value, const char* name, Common::IMethodPtr* onChange);
    CKWParam(IObject* value, const char* name, Common::IMethodPtr* onChange, const char* range);
    CKWParam(const CKWParam&) = delete;
    CKWParam& operator=(const CKWParam&) = delete;
    // Detaches the controller that drives the parameter; the value object is
    // the entity's and stays.
    virtual ~CKWParam();

    IObject* GetObj() const { return m_pIValue; }
    // Runs the change callback, if any; 0 without one.
    int NotifyChanged();
    // Sets the value from text and runs the change callback; text the value
    // refuses throws before anything changed.
    void SetFromText(const char* text);

    void SetController(IController* controller) { m_pIController = controller; }
    IController* GetController() const { return m_pIController; }

private:
    IObject* m_pIValue;
    Common::CKWSmartPtr<Common::IMethodPtr> m_CCallback;
    IController* m_pIController = nullptr;
};

// The ordered parameters of an entity or a group; owns them.
class CKWParamBlock {
public:
    CKWParamBlock() = default;
    CKWParamBlock(const CKWParamBlock&) = delete;
    CKWParamBlock& operator=(const CKWParamBlock&) = delete;
    virtual ~CKWParamBlock();

    void Add(CKWParam* param) { m_CParams.PushBack(param); }
    // Deletes the parameter at the index (a group with its members) and
    // takes it out; an index beyond the block does nothing.
    void Remove(unsigned int index);
    CKWParam* GetParam(unsigned int index) const { return m_CParams[index]; }
    unsigned int GetCount() const { return m_CParams.Size(); }

    // Finds a parameter by name (case ignored), depth first in declaration
    // order: a group's own name before its members, then the parameters of a
    // container value one level deep. Missing: null, or an exception when
    // asked to throw.
    CKWParam* GetByName(const CKWString& name, bool throwIfMissing) const;
    // Whether the value is that of one of the parameters GetByName can find.
    bool Holds(const Data::IObject* value) const;

private:
    Data::CKWArray<CKWParam*> m_CParams;
};

// A named group of parameters that is itself one parameter of its parent
// block; deleting that parameter deletes the whole group.
class CKWGizmo : public CKWParamBlock, public Data::CKWObject<Data::_, CKWGizmo>, public CKWParam {
public:
    explicit CKWGizmo(const char* name);
};

// Anything with parameters.
class IAnimatable {
public:
    virtual ~IAnimatable() = default;
    virtual CKWParamBlock* GetParamBlock() = 0;
    virtual CKWParam* GetParam(unsigned int index) = 0;
    // Throws when no parameter has the name.
    virtual CKWParam* GetParamByName(const CKWString& name) = 0;
};

class CKWAnimatable : public IAnimatable {
public:
    CKWParamBlock* GetParamBlock() override { return &m_CParamBlock; }
    CKWParam* GetParam(unsigned int index) override { return m_CParamBlock.GetParam(index); }
    CKWParam* GetParamByName(const CKWString& name) override { return m_CParamBlock.GetByName(name, true); }

private:
    CKWParamBlock m_CParamBlock;
};

}  // namespace Kabelwurm::DemoSys
