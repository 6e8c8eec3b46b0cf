/*
 * Implements the entity graph operations of a complex: lookups by name or entity, the per-frame
 * update pass, modifier connections and controller attachments, edge deletion with splitting, a
 * consistency check, and teardown. Connections are made through IModifier slots and controllers
 * through IController::SetTarget before the graph edge is added. When the two vertices lie in
 * different graphs, the other graph is merged into this one and the moved vertex is looked up
 * again by its entity. Teardown undoes data links and controller targets across the whole graph
 * before releasing any entity, and diagnostics go to the debug log through WriteDebug.
 */
#include "DemoSys/CKWComplex.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/IController.h"
#include "DemoSys/IModifier.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::DemoSys {
namespace {

using Data::CKWException;
using Data::KWFormatString;

// The length is passed explicitly with the text.
void WriteDebug(const CKWString& line) {
    Common::KWWriteDebug(line.GetText(), static_cast<int>(line.GetLength()));
}

const char* NameOf(IEntity* entity) { return entity->GetName().GetText(); }

// An object without a name yields an empty text, so the format calls never receive null for a %s.
const char* ValueName(const CKWParam* param) {
    const char* name = param->GetObj()->GetName();
    return name ? name : "";
}

}  // namespace

CKWComplex::CVertex* CKWComplex::FindVertex(const CKWString& name) const {
    // A linear scan in vertex order; vertices without an entity are skipped, and the first match
    // wins over later ones of the same name.
    for (CVertex* vertex : GetVertices())
        if (vertex->GetValue() != nullptr && vertex->GetValue()->GetName() == name) return vertex;
    return nullptr;
}

IEntity* CKWComplex::FindEntity(const CKWString& name) const {
    CVertex* vertex = FindVertex(name);
    return vertex ? vertex->GetValue() : nullptr;
}

CKWComplex::CVertex* CKWComplex::FindVertexOf(const IEntity* entity) const {
    for (CVertex* vertex : GetVertices())
        if (vertex->GetValue() == entity) return vertex;
    return nullptr;
}

// The graph does not change while a frame is evaluated (commands run between
// frames), so the pass walks the sorted entities in place.
void CKWComplex::Update(const CKWGenTimeValue<int>& time, const CKWGenInterval<int>* interval, bool modifiersOnly) {
    for (IEntity* value : GetOrderValues()) {
        // Every entity of a complex must be a CKWEntity: the cast is unchecked.
        auto* entity = static_cast<CKWEntity*>(value);
        // The context is set even for entities that are skipped below.
        entity->SetContext(interval);
        // With modifiersOnly true a controller gets its context but no update; a pulled entity is
        // never updated by this pass.
        if ((!modifiersOnly || entity->IsModifier()) && !entity->IsPulled()) entity->Update(time);
    }
}

bool CKWComplex::ConnectModifiers(CVertex* producer, unsigned int outSlot, CVertex* consumer, unsigned int inSlot) {
    IEntity* producerEntity = producer->GetValue();
    IEntity* consumerEntity = consumer->GetValue();
    auto* p = dynamic_cast<IModifier*>(producerEntity);
    auto* q = dynamic_cast<IModifier*>(consumerEntity);
    // Every check below runs before any slot or edge changes, so a throw leaves both entities and
    // both graphs as they were.
    if (p == nullptr || q == nullptr)
        throw CKWException(KWFormatString("Entities %s and %s have to be both modifier!", NameOf(producerEntity),
                                          NameOf(consumerEntity)));
    // Slots count from zero: with 2 output slots, slot 2 is refused.
    if (outSlot >= p->GetOutputSlotAmount())
        throw CKWException(KWFormatString("Output slot %d does not exist!", static_cast<int>(outSlot)));
    if (inSlot >= q->GetInputSlotAmount())
        throw CKWException(KWFormatString("Input slot %d does not exist!", static_cast<int>(inSlot)));
    IModifierData* data = p->GetOutput(outSlot);
    if (data == nullptr)
        throw CKWException(
            KWFormatString("OutputSlot %d of modifier %s is empty!", static_cast<int>(outSlot), NameOf(p)));
    if (!q->IsInputTypeAllowed(data->GetType()))
        throw CKWException(KWFormatString("Input Slot %d of modifier %s does not allow inputtype %s",
                                          static_cast<int>(inSlot), NameOf(q), data->GetType()->GetName().GetText()));
    // A connection that would close a cycle is refused before anything changes.
    if (producer->GetGraph() == consumer->GetGraph() && Reaches(consumer, producer))
        throw CKWException("AddEdge failed: DAG would be cyclic otherwise.");

    q->SetInput(inSlot, data);
    if (consumer->GetGraph() != this) {
        // After the merge, the vertex of this graph that holds the consumer entity is looked up,
        // and the edge is added to it.
        Merge(*consumer->GetGraph());
        consumer = FindVertexOf(consumerEntity);
    }
    // The edge runs from producer to consumer; AddEdge's result is returned.
    return AddEdge(producer, consumer);
}

void CKWComplex::AttachController(CVertex* controller, CVertex* entity, CKWParam* param) {
    IEntity* controllerEntity = controller->GetValue();
    IEntity* target = entity->GetValue();
    WriteDebug(KWFormatString("About to attach controller '%s' to entity '%s' via param '%s'.\r\n",
                              NameOf(controllerEntity), NameOf(target), ValueName(param)));
    // An entity that is not a controller gets no target, but the edge below is still added.
    if (auto* k = dynamic_cast<IController*>(controllerEntity)) k->SetTarget(param);
    // The entity is expected to belong to this complex; only the controller's graph is merged in.
    if (controller->GetGraph() != entity->GetGraph()) {
        Merge(*controller->GetGraph());
        controller = FindVertexOf(controllerEntity);
    }
    // The edge runs from the controlled entity to the controller.
    AddEdge(entity, controller);
    WriteDebug(KWFormatString("Attached controller '%s' to entity '%s' via param '%s'.\r\n", NameOf(controllerEntity),
                              NameOf(target), ValueName(param)));
}

bool CKWComplex::DeleteConnection(CEdge* edge, CKWComplex& newComplex) {
    CVertex* target = edge->GetTarget();
    IEntity* s = edge->GetSource()->GetValue();
    IEntity* t = target->GetValue();
    WriteDebug(KWFormatString("In CKWComplex::DeleteConnection. About to delete connection from '%s' to '%s'.\r\n",
                              NameOf(s), NameOf(t)));
    // A consumer stops reading what its producer published; an edge to a
    // controller carries no data.
    auto* producer = dynamic_cast<IModifier*>(s);
    auto* consumer = dynamic_cast<IModifier*>(t);
    // Only a link between two modifiers carries data to undo.
    if (producer != nullptr && consumer != nullptr) KWDisconnect(producer, consumer);
    RemoveEdge(edge);
    // Still one graph: nothing is split and newComplex stays untouched.
    if (IsConnected()) {
        WriteDebug(KWFormatString("Deleted connection to end-entity '%s' [internal value]. Still one DAG.\r\n", NameOf(t)));
        return true;
    }
    // The part connected to the edge's target moves into newComplex.
    SplitOff(target, newComplex);
    WriteDebug(KWFormatString("Deleted connection from '%s' to entity '%s'. Created new complex '%s'.\r\n%s %s moved to new dag\r\n",
                              NameOf(s), NameOf(t), newComplex.GetName().GetText(),
                              t->IsController() ? "Controller" : "Modifier", NameOf(t)));
    return false;
}

int CKWComplex::SanityCheck() const {
    int problems = 0;
    CKWString report;
    // The report header is written only for the first problem, since problems is counted up as it
    // is tested.
    auto problem = [&](const CKWString& line) {
        if (problems++ == 0) report += KWFormatString("[KWComplex Sanity check] Complex '%s'\r\n", m_CName.GetText());
        report += line + CKWString("\r\n");
    };
    for (CEdge* edge : GetEdges()) {
        const char* s = NameOf(edge->GetSource()->GetValue());
        const char* t = NameOf(edge->GetTarget()->GetValue());
        // An edge exists, so its source cannot rightly have an empty outgoing list.
        if (edge->GetSource()->GetOutgoing().Size() == 0) {
            problem(KWFormatString("\tStartvertex '%s' has outdegree of zero!", s));
        } else if (CEdge* found = edge->GetSource()->FindEdgeTo(edge->GetTarget())) {
            const char* really = NameOf(found->GetTarget()->GetValue());
            // Names are compared, not entities, so two entities sharing a name pass this check.
            if (CKWString(really) != CKWString(t))
                problem(KWFormatString("\tStartvertex '%s''s edge pointing to endvertex '%s' does really point to '%s'.",
                                       s, t, really));
        } else {
            problem(KWFormatString("\tStartvertex '%s' has no edge pointing to endvertex '%s'!", s, t));
        }
        if (edge->GetTarget()->GetIncoming().Size() == 0) {
            problem(KWFormatString("\tEndvertex '%s' has indegree of zero!", t));
        } else if (CEdge* found = edge->GetTarget()->FindEdgeFrom(edge->GetSource())) {
            const char* really = NameOf(found->GetSource()->GetValue());
            if (CKWString(really) != CKWString(s))
                problem(KWFormatString(
                    "\tEndvertex '%s''s edge pointing to it from startvertex '%s' does really point to it from '%s'.", t,
                    s, really));
        } else {
            problem(KWFormatString("\tEndvertex '%s' has no edge pointing to it from startvertex '%s'!", t, s));
        }
    }
    // The order must be redone after vertices are added or removed, or this check reports it.
    if (GetOrder().Size() != GetVertices().Size()) problem("DFSArray's size is not the size of vertices in the DAG!");
    // Any graph with more edges than vertices is reported.
    if (GetEdges().Size() > GetVertices().Size()) problem("DAG has more edges than vertices!");
    if (problems != 0) {
        report += CKWString("[Sanity check dump]\r\n");
        // The dump assumes every vertex holds an entity.
        for (CVertex* vertex : GetVertices()) report += vertex->GetValue()->GetName() + CKWString("\r\n");
        report += CKWString("[End of Sanity Check dump]\r\n");
        WriteDebug(report);
    }
    return problems;
}

// Clears every input of this complex that holds data the entity published.
void CKWComplex::Retract(IEntity* entity) {
    auto* producer = dynamic_cast<IModifier*>(entity);
    // Only a modifier publishes data, so other entities have nothing to retract.
    if (producer == nullptr) return;
    for (CVertex* vertex : GetVertices()) {
        auto* consumer = dynamic_cast<IModifier*>(vertex->GetValue());
        // The producer is skipped as its own consumer.
        if (consumer != nullptr && consumer != producer) KWDisconnect(producer, consumer);
    }
}

void CKWComplex::DestroyVertex(CVertex* vertex) {
    // The entity is retracted while it still lives and released only after its vertex is gone, so
    // the graph never holds a released entity.
    if (IEntity* entity = vertex->GetValue()) {
        Retract(entity);
        RemoveVertex(vertex);
        entity->Release();
    } else {
        RemoveVertex(vertex);
    }
}

void CKWComplex::DetachControllers() {
    for (CVertex* vertex : GetVertices())
        if (auto* controller = dynamic_cast<IController*>(vertex->GetValue())) controller->SetTarget(nullptr);
}

// A parameter knows only the controller attached to it last, so the
// controllers are asked what they drive.
void CKWComplex::DetachControllersOf(IEntity* entity) {
    IAnimatable* animatable = entity->GetAnimatable();
    if (animatable == nullptr) return;
    const CKWParamBlock* params = animatable->GetParamBlock();
    for (CVertex* vertex : GetVertices()) {
        auto* controller = dynamic_cast<IController*>(vertex->GetValue());
        if (controller == nullptr) continue;
        const IObject* target = controller->GetTargetValue();
        if (target != nullptr && params->Holds(target)) controller->SetTarget(nullptr);
    }
}

// The name is copied first because the entity may not be usable after Release; exceptions are
// logged and swallowed so a teardown continues past one failing entity.
void CKWComplex::Release(IEntity* entity) {
    const CKWString name(entity->GetName());
    try {
        entity->Release();
    } catch (const CKWException& e) {
        const CKWString line = KWFormatString("Error while destroying entity %s:%s\r\n", name.GetText(), e.GetMessage());
        Common::KWWriteError(line.GetText(), static_cast<int>(line.GetLength()));
    } catch (...) {
        const CKWString line = KWFormatString("Unknown error while destroying entity %s\r\n", name.GetText());
        Common::KWWriteError(line.GetText(), static_cast<int>(line.GetLength()));
    }
}

void CKWComplex::DestroyEntities() {
    // Every connection is undone and every controller detached while all
    // entities still live, so that no consumer lets go of a producer that
    // is gone already and no controller touches a parameter that is.
    for (CVertex* vertex : GetVertices())
        if (IEntity* entity = vertex->GetValue()) Retract(entity);
    DetachControllers();
    // The entities are collected into two lists first, so that all controllers are released before
    // any other entity.
    Data::CKWArray<IEntity*> controllers;
    Data::CKWArray<IEntity*> others;
    for (CVertex* vertex : GetVertices())
        if (IEntity* entity = vertex->GetValue()) (entity->IsController() ? controllers : others).PushBack(entity);
    for (IEntity* controller : controllers) Release(controller);
    for (IEntity* other : others) Release(other);
    // The graph is emptied only after every entity was released.
    Clear();
}

}  // namespace Kabelwurm::DemoSys
