#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWDAG.h"
#include "Data/CKWString.h"
#include "DemoSys/IEntity.h"

namespace Kabelwurm::DemoSys {

// A named graph of entities, the unit the timeline switches on and off. An
// edge runs from a producing modifier to its consumer and from a controlled
// entity to its controller, so the evaluation order updates controllers before
// the entities they drive and consumers before producers. The complex does not
// own its entities.
class CKWComplex : public Data::CKWDAG<IEntity*> {
public:
    CKWComplex() = default;

    const CKWString& GetName() const { return m_CName; }
    void SetName(const CKWString& name) { m_CName = name; }

    // The first vertex whose entity has the name (case ignored), or null.
    CVertex* FindVertex(const CKWString& name) const;
    IEntity* FindEntity(const CKWString& name) const;
    // The vertex that holds the entity, or null.
    CVertex* FindVertexOf(const IEntity* entity) const;

    // The per-frame pass over the last sorted order: every entity gets the
    // interval as its context; those not pulled (and, with modifiersOnly,
    // only modifiers) are updated.
    void Update(const CKWGenTimeValue<int>& time, const CKWGenInterval<int>* interval, bool modifiersOnly);

    // Connects an output of the producer to an input of the consumer and
    // merges the consumer's complex into this one (the producer's). Throws,
    // changing nothing, for entities that are not both modifiers, missing or
    // empty slots, a refused data type, and a connection that would close a
    // cycle.
    bool ConnectModifiers(CVertex* producer, unsigned int outSlot, CVertex* consumer, unsigned int inSlot);
    // Makes the controller drive the parameter and merges the controller's
    // complex into this one (the entity's).
    void AttachController(CVertex* controller, CVertex* entity, CKWParam* param);
    // Removes the edge; when the graph falls apart, the part connected to the
    // edge's target moves into the new complex and the result is false.
    bool DeleteConnection(CEdge* edge, CKWComplex& newComplex);

    // Checks edges and order against each other; returns the number of
    // problems, each written to the debug log.
    int SanityCheck() const;
    // Detaches every controller of this complex from its parameter.
    void DetachControllers();
    // Detaches every controller of this complex that drives a parameter of
    // the entity, which may live in another complex.
    void DetachControllersOf(IEntity* entity);
    // Releases every entity (failures are logged) and empties the graph:
    // every connection is undone and every controller detached first, and
    // the controllers are released before the other entities.
    void DestroyEntities();
    // Takes the entity out of the complex and releases it: no input, no
    // controller target and no evaluation order is left pointing at it.
    void DestroyVertex(CVertex* vertex);

    void Sort() { TopologicalSort(); }
    template <class Stack>
    void CollectReachable(const CKWString& name, Stack& list) const {
        if (CVertex* vertex = FindVertex(name)) CKWDAG::CollectReachable(vertex, list);
    }

private:
    void Retract(IEntity* entity);
    // Releases the entity; a failure is logged.
    static void Release(IEntity* entity);

    CKWString m_CName;
};

}  // namespace Kabelwurm::DemoSys
