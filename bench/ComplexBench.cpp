// Evaluates one complex of 10,000 trivial entities per frame, against a plain
// loop of virtual Update calls over the same objects, in the same run. Prints
// how many times the plain loop's cost the complex's per-frame pass takes.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWComplex.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"

using namespace Kabelwurm::DemoSys;

class CTrivial;
namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CTrivial, "Bench\\Trivial");
}

class CTrivial : public CKWModifier<CTrivial> {
public:
    explicit CTrivial(IEntityFactory* factory) : CKWModifier(factory) {}
    bool Update(const CKWGenTimeValue<int>& time) override {
        m_iSum += time.Get();
        return true;
    }
    long long m_iSum = 0;
};

namespace {

constexpr int kEntities = 10000;

// A chain of entities in one complex, sorted once, as the player keeps it.
struct SScene {
    SScene() {
        for (int i = 0; i < kEntities; ++i) {
            entities.push_back(factory.Create());
            CKWComplex::CVertex* vertex = complex.AddVertex(entities.back());
            if (previous != nullptr) complex.AddEdge(previous, vertex);
            previous = vertex;
        }
        complex.Sort();
    }
    ~SScene() { complex.DestroyEntities(); }

    CKWEntitityFactory<CTrivial> factory;
    CKWComplex complex;
    std::vector<IEntity*> entities;
    CKWComplex::CVertex* previous = nullptr;
    CKWGenInterval<int> interval{0, 100000};
};

SScene& Scene() {
    static SScene s_scene;
    return s_scene;
}

void CountEntities(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
}

void ComplexUpdate(benchmark::State& state) {
    SScene& scene = Scene();
    int time = 0;
    for (auto _ : state) scene.complex.Update(CKWGenTimeValue<int>(++time), &scene.interval, false);
    CountEntities(state);
}

void PlainVirtualLoop(benchmark::State& state) {
    SScene& scene = Scene();
    int time = 0;
    for (auto _ : state) {
        const CKWGenTimeValue<int> now(++time);
        for (IEntity* entity : scene.entities) entity->Update(now);
        benchmark::ClobberMemory();
    }
    CountEntities(state);
}

BENCHMARK(ComplexUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunAndPrintRatio(argc, argv, "ComplexUpdate", "PlainVirtualLoop",
                            "complex pass / plain loop of virtual calls (target: at most 2)", false);
}
