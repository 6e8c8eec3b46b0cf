/*
 * Creates serialization contexts by format name and fills each with the handlers registered for
 * that format. The handler lists live in a map keyed by format and only grow.
 */
#include "Data/Serialization/CKWContextManager.h"

#include "Data/Serialization/KWContextHandlers.h"

namespace Kabelwurm::Data::Serialization {
namespace {

Common::CKWSmartPtr<CKWSerializationContext> NewContext(const CKWString& format) {
    Common::CKWSmartPtr<CKWSerializationContext> context;
    if (format == "text") {
        context.Reset(new CKWTextContext);
    } else if (format == "binary") {
        context.Reset(new CKWBinaryContext);
    } else if (format == "compression") {
        context.Reset(new CKWCompressionContext);
    }
    return context;
}

}  // namespace

// Default handlers are registered during construction, before any CreateContext call can read the
// map.
CKWContextManager::CKWContextManager() { KWRegisterDefaultHandlers(*this); }

void CKWContextManager::RegisterHandler(const CKWString& format, const CKWString& typeKey, KWMemberWriter writer,
                                        KWMemberReader reader) {
    m_CHandlers[format].PushBack(_sSerializationHandlerInfo{typeKey, writer, reader});
}

Common::CKWSmartPtr<CKWSerializationContext> CKWContextManager::CreateContext(const CKWString& format) {
    Common::CKWSmartPtr<CKWSerializationContext> context = NewContext(format);
    auto handlers = m_CHandlers.Find(format);
    // An unknown format gives an empty pointer. A known format without records gives a context
    // with no handlers.
    if (context.Get() != nullptr && handlers != m_CHandlers.End()) {
        // SetHandler replaces earlier entries, so a later record for a key wins.
        for (const _sSerializationHandlerInfo& handler : handlers->value) {
            context->SetHandler(handler.m_CTypeKey, handler.m_pWriter, handler.m_pReader);
        }
    }
    return context;
}

}  // namespace Kabelwurm::Data::Serialization
