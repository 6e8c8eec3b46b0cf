#pragma once

#include <algorithm>
#include <vector>

#include "Data/CKWArray.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::Data {

// A directed graph that refuses every edge that would close a cycle, with an
// evaluation order in which each vertex comes after all vertices its edges
// lead to. Vertices and edges are owned; the values they hold are not.
template <class T>
class CKWDAG {
public:
    class CEdge;

    class CVertex {
    public:
        CVertex(unsigned int id, const T& value, CKWDAG* graph) : m_uId(id), m_value(value), m_pCGraph(graph) {}

        unsigned int GetId() const { return m_uId; }
        const T& GetValue() const { return m_value; }
        CKWDAG* GetGraph() const { return m_pCGraph; }
        const CKWArray<CEdge*>& GetIncoming() const { return m_CIncoming; }
        const CKWArray<CEdge*>& GetOutgoing() const { return m_COutgoing; }

        CEdge* FindEdgeTo(const CVertex* other) const {
            for (CEdge* edge : m_COutgoing)
                if (edge->GetTarget()->GetId() == other->GetId()) return edge;
            return nullptr;
        }
        CEdge* FindEdgeFrom(const CVertex* other) const {
            for (CEdge* edge : m_CIncoming)
                if (edge->GetSource()->GetId() == other->GetId()) return edge;
            return nullptr;
        }

    private:
        friend class CKWDAG;
        unsigned int m_uId;
        T m_value;
        CKWArray<CEdge*> m_CIncoming;
        CKWArray<CEdge*> m_COutgoing;
        CKWDAG* m_pCGraph;
    };

    class CEdge {
    public:
        CEdge(CVertex* source, CVertex* target, int id) : m_pCSource(source), m_pCTarget(target), m_iId(id) {}
        CVertex* GetSource() const { return m_pCSource; }
        CVertex* GetTarget() const { return m_pCTarget; }
        int GetId() const { return m_iId; }

    private:
        CVertex* m_pCSource;
        CVertex* m_pCTarget;
        int m_iId;
    };

    using CVertexList = CKWArray<CVertex*>;

    CKWDAG() = default;
    CKWDAG(const CKWDAG&) = delete;
    CKWDAG& operator=(const CKWDAG&) = delete;
    virtual ~CKWDAG() { Clear(); }

    const CKWArray<CEdge*>& GetEdges() const { return m_CEdges; }
    const CVertexList& GetVertices() const { return m_CVertices; }
    // Valid after TopologicalSort; vertices removed since are taken out of it.
    const CVertexList& GetOrder() const { return m_COrder; }
    // The values of the order's vertices, side by side with it, for passes
    // that only need the values.
    const CKWArray<T>& GetOrderValues() const { return m_COrderValues; }

    CVertex* AddVertex(const T& value) {
        auto* vertex = new CVertex(static_cast<unsigned int>(m_iNextVertexId++), value, this);
        m_CVertices.PushBack(vertex);
        return vertex;
    }

    // Adds the edge unless it would close a cycle; a refused edge is logged and
    // leaves the graph as it was. Both vertices must be this graph's.
    bool AddEdge(CVertex* from, CVertex* to) {
        const int id = m_iNextEdgeId++;
        if (from->m_pCGraph != this || to->m_pCGraph != this) return false;
        if (Reaches(to, from)) {
            static const char kRefused[] = "AddEdge failed: DAG would be cyclic otherwise.\r\n";
            Common::KWWriteError(kRefused, sizeof kRefused - 1);
            return false;
        }
        Link(from, to, id);
        return true;
    }

    void RemoveEdge(CEdge* edge) {
        Unlist(edge->GetSource()->m_COutgoing, edge);
        Unlist(edge->GetTarget()->m_CIncoming, edge);
        const auto position = std::lower_bound(m_CEdges.Begin(), m_CEdges.End(), edge,
                                               [](CEdge* a, CEdge* b) { return a->GetId() < b->GetId(); });
        m_CEdges.Erase(position, position + 1);
        delete edge;
    }

    // Removes the vertex with its edges; the value is not touched.
    void RemoveVertex(CVertex* vertex) {
        while (vertex->m_COutgoing.Size() != 0) RemoveEdge(vertex->m_COutgoing[0]);
        while (vertex->m_CIncoming.Size() != 0) RemoveEdge(vertex->m_CIncoming[0]);
        for (unsigned int i = 0; i < m_COrder.Size(); ++i) {
            if (m_COrder[i] == vertex) {
                m_COrder.Erase(m_COrder.Begin() + i, m_COrder.Begin() + i + 1);
                m_COrderValues.Erase(m_COrderValues.Begin() + i, m_COrderValues.Begin() + i + 1);
                break;
            }
        }
        const auto position = m_CVertices.Begin() + IndexOf(vertex);
        m_CVertices.Erase(position, position + 1);
        delete vertex;
    }

    // Deletes every vertex and edge; the id counters go on.
    void Clear() {
        for (CVertex* vertex : m_CVertices) delete vertex;
        for (CEdge* edge : m_CEdges) delete edge;
        m_CVertices.Clear();
        m_CEdges.Clear();
        m_COrder.Clear();
        m_COrderValues.Clear();
    }

    // Marks sinks-first: a vertex is marked once all its targets are; the graph
    // is acyclic when every vertex gets marked.
    bool IsAcyclic() const {
        std::vector<bool> marked(m_CVertices.Size());
        for (unsigned int i = 0; i < m_CVertices.Size(); ++i) marked[i] = m_CVertices[i]->m_CIncoming.Size() == 0;
        for (;;) {
            if (std::all_of(marked.begin(), marked.end(), [](bool mark) { return mark; })) return true;
            bool changed = false;
            for (unsigned int i = 0; i < m_CVertices.Size(); ++i) {
                if (marked[i]) continue;
                bool ready = true;
                for (CEdge* edge : m_CVertices[i]->m_COutgoing) ready = ready && marked[IndexOf(edge->GetTarget())];
                if (ready) marked[i] = changed = true;
            }
            if (!changed) return false;
        }
    }

    // Rebuilds the order: every vertex after all vertices its edges lead to;
    // independent vertices follow the vertex array and the incoming edges.
    void TopologicalSort() {
        m_COrder.Clear();
        m_COrderValues.Clear();
        std::vector<bool> marked(m_CVertices.Size());
        for (unsigned int i = 0; i < m_CVertices.Size(); ++i)
            if (m_CVertices[i]->m_COutgoing.Size() == 0) Visit(i, marked);
        for (CVertex* vertex : m_COrder) m_COrderValues.PushBack(vertex->m_value);
    }

    // Pushes the vertex, then everything reachable from it, once per path.
    template <class Stack>
    void CollectReachable(CVertex* vertex, Stack& list) const {
        list.Push(vertex);
        for (CEdge* edge : vertex->m_COutgoing) CollectReachable(edge->GetTarget(), list);
    }

    // Moves every vertex and edge of the other graph into this one, keeping
    // their order; the other graph is left empty.
    void Merge(CKWDAG& other) {
        const unsigned int first = m_CVertices.Size();
        for (CVertex* vertex : other.m_CVertices) AddVertex(vertex->m_value);
        for (unsigned int i = 0; i < other.m_CVertices.Size(); ++i)
            for (CEdge* edge : other.m_CVertices[i]->m_CIncoming)
                Link(m_CVertices[first + other.IndexOf(edge->GetSource())], m_CVertices[first + i], m_iNextEdgeId++);
        other.Clear();
    }

    bool IsConnected() const {
        if (m_CVertices.Size() == 0) return true;
        const std::vector<bool> marked = MarkConnected(m_CVertices[0]);
        return std::all_of(marked.begin(), marked.end(), [](bool mark) { return mark; });
    }

    // Moves the part connected to the vertex into the other graph.
    void SplitOff(CVertex* vertex, CKWDAG& other) {
        const std::vector<bool> marked = MarkConnected(vertex);
        std::vector<int> rank(m_CVertices.Size(), -1);
        CVertexList moved;
        for (unsigned int i = 0; i < m_CVertices.Size(); ++i) {
            if (!marked[i]) continue;
            rank[i] = static_cast<int>(moved.Size());
            moved.PushBack(m_CVertices[i]);
            other.AddVertex(m_CVertices[i]->m_value);
        }
        const unsigned int first = other.m_CVertices.Size() - moved.Size();
        for (unsigned int j = 0; j < moved.Size(); ++j)
            for (CEdge* edge : moved[j]->m_CIncoming)
                other.Link(other.m_CVertices[first + rank[IndexOf(edge->GetSource())]], other.m_CVertices[first + j],
                           other.m_iNextEdgeId++);
        for (CVertex* gone : moved) RemoveVertex(gone);
    }

    // The position in the vertex array (found by bisection on the id), -1
    // for a vertex of another graph.
    int IndexOf(const CVertex* vertex) const {
        const auto position = std::lower_bound(m_CVertices.Begin(), m_CVertices.End(), vertex->m_uId,
                                               [](const CVertex* a, unsigned int id) { return a->m_uId < id; });
        return position != m_CVertices.End() && *position == vertex ? static_cast<int>(position - m_CVertices.Begin())
                                                                     : -1;
    }

    // Whether the target can be reached from the start along edges (a vertex
    // reaches itself). Both belong to this graph.
    bool Reaches(const CVertex* start, const CVertex* target) const {
        std::vector<bool> seen(m_CVertices.Size());
        std::vector<const CVertex*> pending{start};
        while (!pending.empty()) {
            const CVertex* vertex = pending.back();
            pending.pop_back();
            if (vertex == target) return true;
            const int index = IndexOf(vertex);
            if (seen[index]) continue;
            seen[index] = true;
            for (CEdge* edge : vertex->m_COutgoing) pending.push_back(edge->GetTarget());
        }
        return false;
    }

private:
    void Link(CVertex* from, CVertex* to, int id) {
        auto* edge = new CEdge(from, to, id);
        m_CEdges.PushBack(edge);
        from->m_COutgoing.PushBack(edge);
        to->m_CIncoming.PushBack(edge);
    }

    template <class U>
    static void Unlist(CKWArray<U*>& list, U* element) {
        for (auto it = list.Begin(); it != list.End(); ++it) {
            if (*it == element) {
                list.Erase(it, it + 1);
                return;
            }
        }
    }

    void Visit(unsigned int index, std::vector<bool>& marked) {
        if (marked[index]) return;
        CVertex* vertex = m_CVertices[index];
        m_COrder.PushBack(vertex);
        marked[index] = true;
        for (CEdge* edge : vertex->m_CIncoming) {
            const int source = IndexOf(edge->GetSource());
            bool ready = true;
            for (CEdge* out : edge->GetSource()->m_COutgoing) ready = ready && marked[IndexOf(out->GetTarget())];
            if (ready) Visit(static_cast<unsigned int>(source), marked);
        }
    }

    // Every vertex reachable from the start over edges in either direction.
    std::vector<bool> MarkConnected(CVertex* start) const {
        std::vector<bool> marked(m_CVertices.Size());
        std::vector<CVertex*> pending{start};
        while (!pending.empty()) {
            CVertex* vertex = pending.back();
            pending.pop_back();
            const int index = IndexOf(vertex);
            if (marked[index]) continue;
            marked[index] = true;
            for (CEdge* edge : vertex->m_CIncoming) pending.push_back(edge->GetSource());
            for (CEdge* edge : vertex->m_COutgoing) pending.push_back(edge->GetTarget());
        }
        return marked;
    }

    CKWArray<CEdge*> m_CEdges;
    CVertexList m_CVertices;
    CVertexList m_COrder;
    CKWArray<T> m_COrderValues;
    int m_iNextVertexId = 0;
    int m_iNextEdgeId = 0;
};

}  // namespace Kabelwurm::Data
