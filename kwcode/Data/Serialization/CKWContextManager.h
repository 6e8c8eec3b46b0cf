#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWMap.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"

namespace Kabelwurm::Data::Serialization {

// Keeps the handlers of every format by format name and makes contexts that
// carry them. The process uses the one instance from Instance().
class CKWContextManager : public Common::CKWSingleton<CKWContextManager, 0> {
public:
    struct _sSerializationHandlerInfo {
        CKWString m_CTypeKey;
        KWMemberWriter m_pWriter = nullptr;
        KWMemberReader m_pReader = nullptr;
    };

    // Registers the default handlers of the "text" and "binary" formats.
    CKWContextManager();

    // Appends a handler record under the format; records are never removed.
    void RegisterHandler(const CKWString& format, const CKWString& typeKey, KWMemberWriter writer,
                         KWMemberReader reader);

    // A "text", "binary" or "compression" context (the name's case is
    // ignored) holding the handlers registered for the format so far, in
    // registration order, so a later record for a type key wins. Any other
    // name gives an empty pointer.
    Common::CKWSmartPtr<CKWSerializationContext> CreateContext(const CKWString& format);

private:
    CKWMap<CKWString, CKWArray<_sSerializationHandlerInfo>> m_CHandlers;
};

}  // namespace Kabelwurm::Data::Serialization
