/*
 * Exercises CKWDAG with string values. It covers refusing edges that would close a cycle,
 * topological order, collecting reachable vertices, merging, splitting and removing vertices. The
 * helpers Order and EdgeSet turn a graph into a string and a set of pairs, so expectations compare
 * values instead of pointers. A seeded random test repeats the checks on thousands of graphs
 * against a reachability matrix kept beside the graph.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Data/CKWDAG.h"
#include "DiagnosticsCapture.h"

using Kabelwurm::Data::CKWDAG;
using Kabelwurm::Data::CKWStack;

namespace {

using Graph = CKWDAG<std::string>;
using Vertex = Graph::CVertex;

// With one-character names the order reads as a short word such as "cba".
std::string Order(const Graph& graph) {
    std::string text;
    for (const Vertex* vertex : graph.GetOrder()) text += vertex->GetValue();
    return text;
}

// A set ignores the order in which GetEdges lists edges, so graphs with the same connections
// compare equal after split and merge.
std::set<std::pair<std::string, std::string>> EdgeSet(const Graph& graph) {
    std::set<std::pair<std::string, std::string>> edges;
    for (const auto* edge : graph.GetEdges()) edges.emplace(edge->GetSource()->GetValue(), edge->GetTarget()->GetValue());
    return edges;
}

TEST(DAG, EdgeClosingACycleIsRefusedAndLeavesTheGraph) {
    DiagnosticsCapture capture;
    Graph graph;
    Vertex* a = graph.AddVertex("a");
    Vertex* b = graph.AddVertex("b");
    Vertex* c = graph.AddVertex("c");
    EXPECT_TRUE(graph.AddEdge(a, b));
    EXPECT_TRUE(graph.AddEdge(b, c));
    // c to a would close a, b, c, a, and b to b is a loop of one vertex. Each refusal writes one
    // error line, hence the two lines below.
    EXPECT_FALSE(graph.AddEdge(c, a));
    EXPECT_FALSE(graph.AddEdge(b, b));
    EXPECT_EQ(capture.Errors(),
              "AddEdge failed: DAG would be cyclic otherwise.\r\nAddEdge failed: DAG would be cyclic otherwise.\r\n");
    // A refused edge is left in neither the edge list nor either vertex's incoming or outgoing
    // lists.
    EXPECT_EQ(graph.GetEdges().Size(), 2u);
    EXPECT_EQ(a->GetIncoming().Size(), 0u);
    EXPECT_EQ(c->GetOutgoing().Size(), 0u);
    EXPECT_TRUE(graph.IsAcyclic());
}

TEST(DAG, OrderCollectionMergeAndSplitOnWorkedExamples) {
    Graph graph;
    Vertex* a = graph.AddVertex("a");
    Vertex* b = graph.AddVertex("b");
    Vertex* c = graph.AddVertex("c");
    graph.AddEdge(a, b);
    graph.AddEdge(a, c);
    graph.AddEdge(b, c);
    graph.TopologicalSort();
    // Each vertex comes after all its targets: c has none, b targets c, and a targets both.
    EXPECT_EQ(Order(graph), "cba");

    CKWStack<Vertex*> reached;
    graph.CollectReachable(a, reached);
    std::string collected;
    // Popping from the top and inserting at the front rebuilds push order. "abcc" shows c was
    // pushed once through a and once through b, so the stack keeps duplicates.
    for (; reached.Size() != 0; reached.Pop()) collected.insert(0, reached.Top()->GetValue());
    EXPECT_EQ(collected, "abcc");

    Graph loose;
    loose.AddVertex("x");
    loose.AddVertex("y");
    loose.TopologicalSort();
    // Without edges, the order keeps the insertion order.
    EXPECT_EQ(Order(loose), "xy");
    EXPECT_FALSE(loose.IsConnected());

    Graph target, source;
    target.AddVertex("r");
    Vertex* p = source.AddVertex("p");
    source.AddEdge(p, source.AddVertex("q"));
    // Merge appends source's vertices after target's own and renumbers their ids to their new
    // positions 1 and 2. It keeps their edge and leaves source empty.
    target.Merge(source);
    ASSERT_EQ(target.GetVertices().Size(), 3u);
    EXPECT_EQ(target.GetVertices()[1]->GetValue(), "p");
    EXPECT_EQ(target.GetVertices()[1]->GetId(), 1u);
    EXPECT_EQ(target.GetVertices()[2]->GetId(), 2u);
    EXPECT_EQ(EdgeSet(target), (std::set<std::pair<std::string, std::string>>{{"p", "q"}}));
    EXPECT_EQ(source.GetVertices().Size(), 0u);
    EXPECT_EQ(source.GetEdges().Size(), 0u);

    Graph whole, other;
    whole.AddVertex("a");
    Vertex* sb = whole.AddVertex("b");
    whole.AddEdge(sb, whole.AddVertex("c"));
    whole.AddVertex("d");
    // SplitOff moves b and everything connected to it, here c, into other. a and d stay in their
    // original order.
    whole.SplitOff(sb, other);
    ASSERT_EQ(other.GetVertices().Size(), 2u);
    EXPECT_EQ(EdgeSet(other), (std::set<std::pair<std::string, std::string>>{{"b", "c"}}));
    ASSERT_EQ(whole.GetVertices().Size(), 2u);
    EXPECT_EQ(whole.GetVertices()[0]->GetValue() + whole.GetVertices()[1]->GetValue(), "ad");
}

// Seeded random graphs against an adjacency-matrix oracle: every refused edge
// would have closed a cycle, every accepted one would not; merge and split
// keep every edge; the order puts each vertex after all its targets.
TEST(DAG, RandomGraphsKeepTheirPromises) {
    DiagnosticsCapture capture;
    for (unsigned int seed = 1; seed <= 3000; ++seed) {
        std::mt19937 random(seed);
        // Between 2 and 13 vertices per seed.
        const int count = 2 + static_cast<int>(random() % 12);
        Graph graph;
        std::vector<Vertex*> vertices;
        for (int i = 0; i < count; ++i) vertices.push_back(graph.AddVertex(std::to_string(i) + ","));
        // reach[i][j] is true when j can be reached from i. The true diagonal makes any loop from
        // a vertex to itself count as a cycle.
        std::vector<std::vector<bool>> reach(count, std::vector<bool>(count));
        for (int i = 0; i < count; ++i) reach[i][i] = true;
        const int attempts = static_cast<int>(random() % (count * 3));
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const int from = static_cast<int>(random() % count);
            const int to = static_cast<int>(random() % count);
            // An edge from to to closes a cycle exactly when from is already reachable from to.
            const bool closesCycle = reach[to][from];
            ASSERT_EQ(graph.AddEdge(vertices[from], vertices[to]), !closesCycle) << "seed " << seed;
            if (closesCycle) continue;
            // After accepting the edge, every vertex that reaches from now also reaches every
            // vertex that to reaches, which keeps the matrix transitively closed.
            for (int i = 0; i < count; ++i)
                if (reach[i][from])
                    for (int j = 0; j < count; ++j)
                        if (reach[to][j]) reach[i][j] = true;
        }
        ASSERT_TRUE(graph.IsAcyclic());

        graph.TopologicalSort();
        ASSERT_EQ(graph.GetOrder().Size(), graph.GetVertices().Size()) << "seed " << seed;
        std::map<const Vertex*, int> position;
        for (unsigned int i = 0; i < graph.GetOrder().Size(); ++i) position[graph.GetOrder()[i]] = static_cast<int>(i);
        // Every edge's target must stand before its source in the order.
        for (const auto* edge : graph.GetEdges())
            ASSERT_LT(position[edge->GetTarget()], position[edge->GetSource()]) << "seed " << seed;

        // Split off the part of a random vertex, then merge everything back.
        const auto edgesBefore = EdgeSet(graph);
        Graph part;
        // Whatever vertex is picked, its whole connected part must move, which is what the
        // connectivity and edge-union checks below confirm.
        graph.SplitOff(vertices[random() % count], part);
        ASSERT_TRUE(part.IsConnected());
        auto split = EdgeSet(graph);
        const auto partEdges = EdgeSet(part);
        split.insert(partEdges.begin(), partEdges.end());
        ASSERT_EQ(split, edgesBefore) << "seed " << seed;
        // No vertex is lost or duplicated by the split.
        ASSERT_EQ(graph.GetVertices().Size() + part.GetVertices().Size(), static_cast<unsigned int>(count));
        graph.Merge(part);
        ASSERT_EQ(EdgeSet(graph), edgesBefore) << "seed " << seed;
        ASSERT_EQ(part.GetVertices().Size(), 0u);
        ASSERT_TRUE(graph.IsAcyclic());
    }
}

TEST(DAG, RemovingVerticesTakesTheirEdgesAndOrderEntries) {
    Graph graph;
    Vertex* a = graph.AddVertex("a");
    Vertex* b = graph.AddVertex("b");
    Vertex* c = graph.AddVertex("c");
    graph.AddEdge(a, b);
    graph.AddEdge(b, c);
    graph.TopologicalSort();
    // Removing b drops both its edges and its order entry. The remaining order "ca" keeps its
    // relative sequence, and c's index shifts down from 2 to 1.
    graph.RemoveVertex(b);
    EXPECT_EQ(Order(graph), "ca");
    EXPECT_EQ(graph.GetEdges().Size(), 0u);
    EXPECT_EQ(a->GetOutgoing().Size(), 0u);
    EXPECT_EQ(c->GetIncoming().Size(), 0u);
    EXPECT_EQ(graph.IndexOf(c), 1);
}

}  // namespace
