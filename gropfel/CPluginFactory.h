#pragma once

#include "DemoSys/IEntityFactory.h"

// The program's own plug-in: the factories of every built-in modifier and
// controller, filled once on first use.
class CPluginFactory : public Kabelwurm::DemoSys::CKWPluginFactory {
public:
    static CPluginFactory& Builtin();

private:
    CPluginFactory();
};
