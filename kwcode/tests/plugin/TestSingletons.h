#pragma once

#include "common/CKWSingleton.h"

// Singletons shared between the test program and its test plugin library.
class CTestService : public Kabelwurm::Common::CKWSingleton<CTestService, 0> {
public:
    int m_iValue = 0;
};

class CPluginMadeService : public Kabelwurm::Common::CKWSingleton<CPluginMadeService, 1> {
public:
    int m_iValue = 0;
};

// The entry points of the test plugin.
extern "C" {
using AdoptRegistryFunction = void (*)(Kabelwurm::Common::CKWSingletonRegistry* registry);
using UseOwnRegistryFunction = void (*)();
using ServiceFunction = CTestService* (*)();
using PluginMadeServiceFunction = CPluginMadeService* (*)();
}

extern "C" {
using LiveEntitiesFunction = int (*)();
}
