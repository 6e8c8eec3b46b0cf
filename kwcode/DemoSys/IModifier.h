#pragma once

#include "Data/CKWArray.h"
#include "DemoSys/IEntity.h"
#include "DemoSys/IModifierData.h"

namespace Kabelwurm::DemoSys {

// An entity with typed input slots and output slots.
class IModifier : public CKWEntity {
public:
    using CKWEntity::CKWEntity;

    bool IsModifier() override { return true; }

    virtual const Data::CKWArray<IModifierDataType*>& GetInputTypes() = 0;
    // Whether the kind of data is among the declared input types at all.
    virtual bool IsInputTypeAllowed(IModifierDataType* type) = 0;
    virtual bool HasInputType(const CKWString& typeName) = 0;
    virtual unsigned int GetInputSlotAmount() = 0;
    virtual IModifierDataType* GetInputSlotType(unsigned int slot) = 0;
    virtual IModifierData* GetInput(unsigned int slot) = 0;
    virtual void SetInput(unsigned int slot, IModifierData* data) = 0;
    virtual void ClearInput(unsigned int slot) = 0;
    virtual unsigned int GetOutputSlotAmount() = 0;
    virtual IModifierData* GetOutput(unsigned int slot) = 0;
};

// The modifier template every modifier class T derives from. T declares its
// input slots in its constructor with DeclareInput and publishes its outputs
// with PublishOutput. Slot numbers outside the arrays read as empty and are
// never written outside them.
template <class T>
class CKWModifier : public IModifier {
public:
    explicit CKWModifier(IEntityFactory* factory) : IModifier(factory) {}
    ~CKWModifier() override {
        for (IModifierDataType* type : m_CInputTypes) delete type;
    }

    const CKWString& GetTypeName() override { return KWEntityTypeName<T>(); }
    IAnimatable* GetAnimatable() override { return KWEntityPart<CKWAnimatable, T>(this); }

    const Data::CKWArray<IModifierDataType*>& GetInputTypes() override { return m_CInputTypes; }
    bool IsInputTypeAllowed(IModifierDataType* type) override { return HasInputType(type->GetName()); }
    bool HasInputType(const CKWString& typeName) override {
        for (IModifierDataType* type : m_CInputTypes)
            if (type->GetName() == typeName) return true;
        return false;
    }
    unsigned int GetInputSlotAmount() override { return m_CInputs.Size(); }
    IModifierDataType* GetInputSlotType(unsigned int slot) override {
        return slot < m_CInputTypes.Size() ? m_CInputTypes[slot] : nullptr;
    }
    IModifierData* GetInput(unsigned int slot) override { return slot < m_CInputs.Size() ? m_CInputs[slot] : nullptr; }

    // Disconnects an occupied slot through ClearInput first, so that a class
    // that reacts to disconnection sees it; grows the inputs for a slot beyond
    // them.
    void SetInput(unsigned int slot, IModifierData* data) override {
        if (slot < m_CInputs.Size()) {
            if (m_CInputs[slot] != nullptr) ClearInput(slot);
        } else {
            m_CInputs.Insert(m_CInputs.End(), slot - m_CInputs.Size() + 1, nullptr);
        }
        m_CInputs[slot] = data;
    }
    void ClearInput(unsigned int slot) override {
        if (slot < m_CInputs.Size()) m_CInputs[slot] = nullptr;
    }
    unsigned int GetOutputSlotAmount() override { return m_COutput.Size(); }
    IModifierData* GetOutput(unsigned int slot) override { return slot < m_COutput.Size() ? m_COutput[slot] : nullptr; }

protected:
    // Appends an input slot that accepts data of carrier class X.
    template <class X>
    void DeclareInput() {
        m_CInputs.PushBack(static_cast<IModifierData*>(nullptr));
        m_CInputTypes.PushBack(static_cast<IModifierDataType*>(new CKWModifierDataType<X>()));
    }
    // Publishes the data on the next output, as owned by this modifier.
    void PublishOutput(IModifierData* data) {
        data->SetOwner(this);
        m_COutput.PushBack(data);
    }

    Data::CKWArray<IModifierData*> m_CInputs;
    Data::CKWArray<IModifierDataType*> m_CInputTypes;
    Data::CKWArray<IModifierData*> m_COutput;
};

// Clears every input of the consumer that holds one of the producer's outputs.
void KWDisconnect(IModifier* producer, IModifier* consumer);

}  // namespace Kabelwurm::DemoSys
