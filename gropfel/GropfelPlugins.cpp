/*
 * Loads plug-in libraries from the plug-in directory, keeps each library's factory, and records
 * the entity kinds each factory offers so that CreateEntity can later build one by type name.
 * LoadPlugins finds and loads the libraries, then runs EnumeratePlugin once for modifiers and once
 * for controllers. EnumeratePlugin makes one probe entity of each kind to read its type name and,
 * with a reply stream, sends the editor its description. All replies go through Send, which reuses
 * the command's own message, framed by "(EnumStart)" with type 4 and "(EnumEnd)" with type 5.
 * CreateEntity finds a kind only after an enumeration has recorded it.
 */
#include <algorithm>

#include "CGropfel.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/KWStreamOperators.h"
#include "DemoSys/CKWParamContainer.h"
#include "DemoSys/IController.h"
#include "DemoSys/IModifier.h"
#include "IO/CKWLog.h"
#include "common/CKWPath.h"
#include "os/CurrentDirectory.h"
#include "os/DynamicLibrary.h"
#include "os/PathResolver.h"

using namespace Kabelwurm;
using Data::KWFormatString;
using DemoSys::CKWPluginFactory;
using DemoSys::IEntityFactory;

namespace {

// The decorated name under which a plug-in library exports
// "CKWPluginFactory* GetPluginFactory()".
const char kFactoryFunction[] = "_Z16GetPluginFactoryv";

// Writes the text and a CR LF line end to a log stream.
void WriteLine(IO::IKWOStream<char>* stream, const CKWString& text) {
    using Data::operator<<;
    *stream << text << "\r\n";
}

const char* KindName(bool modifiers) { return modifiers ? "modifiers" : "controllers"; }

}  // namespace

// The enumeration's texts travel in the command's own message, whose type
// stays 4 from "(EnumStart)" to "(EnumEnd)".
void CGropfel::Send(CKWMessage& message, const CKWString& text, int type) {
    // The message keeps the last type and text set. It is written only when a reply stream exists;
    // without one the call only changes the message.
    message.SetType(type);
    message.SetText(text);
    if (m_pIReplyStream != nullptr) message.Write(m_pIReplyStream, m_CTextContext.Get());
}

void CGropfel::LoadPlugins(CKWMessage& message) {
    CKWString pattern(m_CPluginDirectory);
    if (pattern.GetLength() == 0 || pattern.GetAt(static_cast<int>(pattern.GetLength()) - 1) != '\\')
        pattern += CKWString("\\");
    const CKWString directory = pattern;
    pattern += CKWString("*.so");

    // The search runs with the plug-in directory as the current directory, and the previous one is
    // restored once the search is closed.
    const CKWString previous = Common::CKWPath::GetCurrentDirectory();
    plat::os::SetCurrentDirectory(m_CPluginDirectory.GetText());
    Common::CKWPath search;
    while (search.FindNextFile(pattern)) {
        const auto& entry = search.GetFindData();
        if (entry.dwFileAttributes & 0x10) continue;
        // A library loaded before stays as it is: loading it again gives the
        // same module, and listing it twice would offer its kinds twice.
        if (std::any_of(m_CPlugins.begin(), m_CPlugins.end(),
                        [&](const _sPluginInfo& plugin) { return plugin.moduleName == CKWString(entry.cFileName); }))
            continue;
        // A library that fails to load is passed over without a log line. One without the factory
        // function is logged and not kept.
        const CKWString path = directory + CKWString(entry.cFileName);
        plat::os::DynamicLibrary library;
        if (!library.Load(plat::os::ResolvePath(path.GetText()))) continue;
        auto function = reinterpret_cast<CKWPluginFactory* (*)()>(library.GetSymbol(kFactoryFunction));
        if (function == nullptr) {
            WriteLine(IO::CKWLog::Instance()->Debug(),
                      CKWString("Retrieving plugins from file '") + path + CKWString("' failed."));
            continue;
        }
        CKWPluginFactory* factory = function();
        // The factory gets the program's singleton registry before it is used for anything else.
        factory->AdoptSingletonRegistry(Common::GetSingletonRegistry());
        _sPluginInfo plugin;
        plugin.factory = factory;
        plugin.moduleName = entry.cFileName;
        m_CPlugins.PushBack(plugin);
        // The library object is moved into m_CModules and kept beside the factory recorded in
        // m_CPlugins.
        m_CModules.push_back(std::move(library));
    }
    search.Close();
    plat::os::SetCurrentDirectory(previous.GetText());

    // Every plug-in is enumerated for modifiers and then for controllers, with or without a reply
    // stream, so its kinds are recorded either way; only the framing and the log line need the
    // stream.
    for (unsigned int i = 0; i < m_CPlugins.Size(); ++i) {
        if (m_pIReplyStream != nullptr) {
            if (i == 0) Send(message, "(EnumStart)", 4);
            WriteLine(IO::CKWLog::Instance()->Info(),
                      CKWString("Loading plugins from file '") + m_CPlugins[i].moduleName + CKWString("'"));
        }
        EnumeratePlugin(message, m_CPlugins[i], true);
        EnumeratePlugin(message, m_CPlugins[i], false);
    }
    // Without plug-ins no "(EnumStart)" was sent, and the closing message keeps the command's own
    // type instead of 5.
    if (m_pIReplyStream == nullptr) return;
    if (m_CPlugins.Size() != 0)
        Send(message, "(EnumEnd)", 5);
    else
        Send(message, KWFormatString("No plugins found in %s\r\n", m_CPluginDirectory.GetText()), message.GetType());
}

// The probe scope lives only while Create runs. A factory that throws is logged with its index and
// gives null, and the caller skips that kind.
IEntity* CGropfel::CreateProbe(IEntityFactory* factory, unsigned int index) {
    try {
        const DemoSys::CKWProbeScope probing;
        return factory->Create();
    } catch (const Data::CKWException&) {
        WriteLine(IO::CKWLog::Instance()->Error(),
                  KWFormatString("Error: EntityFactory #%dcould not create an entity!", static_cast<int>(index)));
        return nullptr;
    }
}

// Lists the plug-in's kinds of one sort and records each with its factory.
// With a reply stream the editor gets each kind described: its parameters
// and its input slots or the value types it drives.
void CGropfel::EnumeratePlugin(CKWMessage& message, _sPluginInfo& plugin, bool modifiers) {
    // Counts and factories come from the same sort: modifier factories when modifiers is true,
    // controller factories otherwise.
    CKWPluginFactory* factory = plugin.factory;
    const unsigned int count =
        modifiers ? factory->GetModifierFactoryCount() : factory->GetControllerFactoryCount();
    const bool describe = m_pIReplyStream != nullptr;
    // This enumeration's kinds replace those the last one of this sort recorded.
    plugin.kinds.Erase(std::remove_if(plugin.kinds.begin(), plugin.kinds.end(),
                                      [&](const _sPluginInfo::_sKind& kind) { return kind.modifier == modifiers; }),
                       plugin.kinds.end());
    // With no kinds of this sort the editor gets one type-2 message and no frame.
    if (describe) {
        if (count == 0) {
            Send(message, KWFormatString("No %s found.", KindName(modifiers)), 2);
            return;
        }
        Send(message, "(EnumStart)", 4);
        Send(message,
             KWFormatString("Loading plugin from '%s'.\r\nFound %d %s:", plugin.moduleName.GetText(),
                            static_cast<int>(count), KindName(modifiers)),
             4);
    }
    for (unsigned int i = 0; i < count; ++i) {
        IEntityFactory* entityFactory = modifiers ? factory->GetModifierFactory(i) : factory->GetControllerFactory(i);
        if (entityFactory == nullptr) {
            WriteLine(IO::CKWLog::Instance()->Error(),
                      KWFormatString("Error: EntityFactory #%d could not be created!", static_cast<int>(i)));
            continue;
        }
        // Kinds whose factory is missing or whose probe fails are left out of the record.
        IEntity* entity = CreateProbe(entityFactory, i);
        if (entity == nullptr) continue;
        entity->SetHost(this);
        // Each kind is recorded under its type name with its sort and factory index, which
        // CreateEntity uses to ask the factory again.
        plugin.kinds.PushBack(_sPluginInfo::_sKind{entity->GetTypeName(), modifiers, i});
        if (entity->IsModifier() != modifiers) {
            WriteLine(IO::CKWLog::Instance()->Error(),
                      CKWString("Error: Entity of type '") + entity->GetTypeName() + CKWString("' is not a ") +
                          CKWString(modifiers ? "modifier" : "controller") + CKWString("!"));
            entity->Release();
            continue;
        }
        // Each kind is described in up to three type-4 messages. The first holds the type name
        // with its animatable mark and, for controllers, the key-frameable mark. The second, for
        // animatable kinds only, holds the parameter list. The third holds a controller's
        // supported value type names, or the name and display name of each input slot of a
        // modifier, and may be empty.
        if (describe) {
            auto* controller = dynamic_cast<DemoSys::IController*>(entity);
            CKWString line = entity->GetTypeName() + CKWString(entity->IsAnimatable() ? ";ANIMATABLE" : ";NONANIMATABLE");
            if (controller != nullptr)
                line += CKWString(controller->IsKeyFrameable() ? ";KEYFRAMEABLE" : ";NONKEYFRAMEABLE");
            Send(message, line, 4);
            if (entity->IsAnimatable()) {
                CKWString params;
                DescribeParams(entity->GetAnimatable()->GetParamBlock(), params);
                Send(message, params, 4);
            }
            CKWString types;
            if (controller != nullptr) {
                for (Data::IType* type : controller->GetSupportedTypes()) types += CKWString(type->GetName()) + CKWString(";");
            } else if (auto* modifier = dynamic_cast<DemoSys::IModifier*>(entity)) {
                for (unsigned int slot = 0; slot < modifier->GetInputSlotAmount(); ++slot) {
                    DemoSys::IModifierDataType* type = modifier->GetInputSlotType(slot);
                    types += CKWString(";") + type->GetName() + CKWString(";") + type->GetDisplayName() + CKWString(";");
                }
            }
            Send(message, types, 4);
        }
        // The probe goes back to its own factory once it has been read.
        entityFactory->Destroy(entity);
    }
    if (describe) Send(message, "(EnumEnd)", 5);
}

// Appends one entry per parameter: name (empty when there is none), type name, value text,
// FIXEDSET or NONFIXEDSET, and the range or <N/A> for a parameter container, each ending in ';'. A
// parameter that is itself a block has its own parameters appended right after its entry, to any
// depth.
void CGropfel::DescribeParams(DemoSys::CKWParamBlock* block, CKWString& text) {
    for (unsigned int i = 0; i < block->GetCount(); ++i) {
        DemoSys::CKWParam* param = block->GetParam(i);
        Data::IObject* value = param->GetObj();
        text += CKWString(value->GetName() ? value->GetName() : "") + CKWString(";") +
                CKWString(value->GetType()->GetName()) + CKWString(";") + CKWString(value->ToString()) +
                CKWString(value->IsFixedSet() ? ";FIXEDSET;" : ";NONFIXEDSET;");
        if (dynamic_cast<Data::CKWParamContainer*>(value) != nullptr)
            text += CKWString("<N/A>;");
        else
            text += CKWString(value->GetRange()) + CKWString(";");
        if (auto* group = dynamic_cast<DemoSys::CKWParamBlock*>(param)) DescribeParams(group, text);
    }
}

void CGropfel::OnLoadPlugins(CKWMessage& message) { LoadPlugins(message); }

void CGropfel::OnGetPlugins(CKWMessage& message) {
    if (m_pIReplyStream == nullptr) return;
    Send(message, "(EnumStart)", 4);
    // Only modifier kinds are listed here, and each plug-in's modifier record is replaced as it
    // goes. With no plug-ins a type-2 line sits inside the frame.
    for (_sPluginInfo& plugin : m_CPlugins) EnumeratePlugin(message, plugin, true);
    if (m_CPlugins.Size() == 0) Send(message, "No plugins loaded.\r\n", 2);
    Send(message, "(EnumEnd)", 5);
}

// Finds the kind among the plug-ins' recorded kinds (case ignored) and makes
// an entity of it with the player as host.
IEntity* CGropfel::CreateEntity(const CKWString& typeName, const CKWString& entityName, bool modifier) {
    const char* kind = modifier ? "modifier" : "controller";
    // Plug-ins are searched in load order, and the first recorded kind with a matching name is
    // used.
    for (_sPluginInfo& plugin : m_CPlugins) {
        for (const _sPluginInfo::_sKind& recorded : plugin.kinds) {
            if (recorded.typeName != typeName) continue;
            IEntityFactory* factory = recorded.modifier ? plugin.factory->GetModifierFactory(recorded.factoryIndex)
                                                        : plugin.factory->GetControllerFactory(recorded.factoryIndex);
            IEntity* entity = factory->Create();
            if (entity == nullptr) {
                ReportFailure(KWFormatString("FAILED. Error creating %s of type %s!", kind, typeName.GetText()));
                return nullptr;
            }
            entity->SetHost(this);
            if (entity->IsModifier() != modifier) {
                ReportFailure(KWFormatString("Error creating entity! The created entity is no %s! (Typename '%s').",
                                             kind, typeName.GetText()));
                entity->Release();
                return nullptr;
            }
            // Each new entity gets a complex of its own under the next free complex name and
            // becomes the selection with its animatable parameters. The reply names the complex,
            // as OK; followed by that name.
            CKWComplex* complex = m_CComplexes.Add();
            entity->SetName(entityName);
            m_pISelectedEntity = entity;
            m_pISelectedParams = entity->GetAnimatable();
            complex->SetName(NextFreeComplexName());
            complex->AddVertex(entity);
            complex->Sort();
            SendReply(CKWString("OK;") + complex->GetName(), 1);
            return entity;
        }
    }
    ReportFailure(KWFormatString("Error finding factory for %s '%s'", kind, entityName.GetText()));
    return nullptr;
}
