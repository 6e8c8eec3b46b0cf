#include <gtest/gtest.h>

#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"
#include "common/CKWSingleton.h"
#include "os/DynamicLibrary.h"
#include "plugin/TestSingletons.h"

using namespace Kabelwurm::Common;

namespace {

struct CFirstCounted {};
struct CSecondCounted {};

class CLocalService : public CKWSingleton<CLocalService, 0> {};

class CPreRegistered : public CKWSingleton<CPreRegistered, 1> {};

// Throws on its first construction only.
class CFlaky : public CKWSingleton<CFlaky, 0> {
public:
    CFlaky() {
        if (s_iAttempts++ == 0) throw Kabelwurm::Data::CKWException("not yet");
    }
    static inline int s_iAttempts = 0;
};

TEST(Singleton, InstanceIsMadeOnceAndRegistered) {
    CLocalService* first = CLocalService::Instance();
    EXPECT_EQ(CLocalService::Instance(), first);
    EXPECT_EQ(GetSingletonRegistry()->Find(typeid(CLocalService).name()), first);
    EXPECT_TRUE(IsSingletonRegistrySet());
}

TEST(Singleton, RegisteredInstanceIsTakenInsteadOfMakingOne) {
    // Lives as long as the process-wide registry that points at it.
    static CPreRegistered existing;
    GetSingletonRegistry()->Register(typeid(CPreRegistered).name(), &existing);
    EXPECT_EQ(CPreRegistered::Instance(), &existing);
}

TEST(Singleton, FailedConstructionIsTriedAgain) {
    DiagnosticsCapture capture;
    EXPECT_THROW(CFlaky::Instance(), Kabelwurm::Data::CKWException);
    EXPECT_EQ(GetSingletonRegistry()->Find(typeid(CFlaky).name()), nullptr);
    EXPECT_NE(CFlaky::Instance(), nullptr);
    EXPECT_EQ(CFlaky::s_iAttempts, 2);
}

TEST(Singleton, InstanceCounterCountsPerClass) {
    DiagnosticsCapture capture;
    CKWInstanceCounter* counter = CKWInstanceCounter::Instance();
    EXPECT_EQ(counter->Increment<CFirstCounted>(), 1);
    EXPECT_EQ(counter->Increment<CFirstCounted>(), 2);
    EXPECT_EQ(counter->Decrement<CFirstCounted>(), 1);
    EXPECT_EQ(ThrownMessage([&] { counter->Decrement<CSecondCounted>(); }),
              std::string("Could not decrement instance for type '") + typeid(CSecondCounted).name() +
                  "' as it was missing.");
}

template <class F>
F Symbol(const plat::os::DynamicLibrary& library, const char* name) {
    void* symbol = library.GetSymbol(name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
}

// A plugin library carries its own copy of every singleton accessor. Once it
// adopts the program's registry, both sides share one instance per type, made
// by whichever side asks first; a library that already has a registry of its
// own keeps it.
TEST(Singleton, PluginLibrarySharesTheProgramsInstancesThroughTheRegistry) {
    plat::os::DynamicLibrary adopting;
    ASSERT_TRUE(adopting.Load(TEST_PLUGIN_FIRST)) << adopting.GetLoadError();
    plat::os::DynamicLibrary ownRegistry;
    ASSERT_TRUE(ownRegistry.Load(TEST_PLUGIN_SECOND)) << ownRegistry.GetLoadError();

    CTestService* hostService = CTestService::Instance();
    Symbol<AdoptRegistryFunction>(adopting, "PluginAdoptRegistry")(GetSingletonRegistry());
    EXPECT_EQ(Symbol<ServiceFunction>(adopting, "PluginService")(), hostService);

    // Made first inside the library, then found by the program.
    CPluginMadeService* pluginMade = Symbol<PluginMadeServiceFunction>(adopting, "PluginMadeService")();
    EXPECT_EQ(CPluginMadeService::Instance(), pluginMade);

    Symbol<UseOwnRegistryFunction>(ownRegistry, "PluginUseOwnRegistry")();
    Symbol<AdoptRegistryFunction>(ownRegistry, "PluginAdoptRegistry")(GetSingletonRegistry());
    CTestService* separate = Symbol<ServiceFunction>(ownRegistry, "PluginService")();
    EXPECT_NE(separate, hostService);
    EXPECT_EQ(Symbol<ServiceFunction>(ownRegistry, "PluginService")(), separate);
}

}  // namespace
