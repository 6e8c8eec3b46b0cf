#pragma once

#include "Data/CKWString.h"

namespace vorlak {
class Core;
}

namespace Kabelwurm::IO {
class ILog;
}

namespace Kabelwurm::DemoSys {

class CKWComplex;
class CKWStreamDispatcher;
class IEntity;

// What the player offers every entity it hosts. The order of these operations
// is shared with plugin libraries. None of them throws.
class IKWHost {
public:
    virtual CKWStreamDispatcher* GetStreamDispatcher() = 0;
    // Null when there is no log.
    virtual IO::ILog* GetLog() = 0;
    virtual vorlak::Core* GetCore() = 0;
    // The first entity, over the complexes in order and each complex's
    // vertices in order, whose type name equals the text (case ignored).
    virtual IEntity* FindEntityByTypeName(const Data::CKWString& typeName) = 0;
    // The complex of that name and the entity of that name in it; both null
    // when the complex is missing, the entity null when it is.
    virtual void FindEntity(const Data::CKWString& complexName, const Data::CKWString& entityName,
                            CKWComplex*& complexOut, IEntity*& entityOut) = 0;

protected:
    ~IKWHost() = default;
};

}  // namespace Kabelwurm::DemoSys
