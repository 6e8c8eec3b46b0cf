/*
 * Handlers for editor commands that create, connect, split, rename, delete and export entities
 * held in complexes. Each handler takes its arguments with PopArgument in a fixed order, finds
 * complexes and vertices by name, and reports a miss through ReportFailure, which also turns off
 * the automatic reply. Structural changes either merge one complex into another and rename the
 * emptied one to the unused name, or split a part off into a newly added complex. After such a
 * change the complexes it touched are sorted. The helpers at the top resolve last-matching
 * complexes and parameters, and turn an export file name into parts that stay inside the working
 * folder.
 */
#include "CGropfel.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/KWStreamOperators.h"
#include "DemoSys/IController.h"
#include "DemoSys/IModifier.h"
#include "IO/CKWLog.h"
#include "IO/CKWMStream.h"
#include "Modifier/ScenePart/CSceneModifier.h"
#include "common/KWDiagnostics.h"
#include "import/SceneExporter.h"
#include "os/ConfinedFolder.h"
#include "scene/Scene.h"

using namespace Kabelwurm;
using Data::KWFormatString;
using DemoSys::CKWParam;
using DemoSys::IModifier;
using CVertex = CKWComplex::CVertex;

namespace {

// The name of a complex whose entities went elsewhere or were deleted; the
// editor mirrors it.
const char kUnusedComplex[] = "__unused__";

// conmods, unlike every other lookup, takes the last complex of the name.
CKWComplex* FindLastComplex(const CComplexList& complexes, const CKWString& name) {
    // Counting down with `i-- > 0` tests before decrementing, so with three complexes it visits 2,
    // 1, 0 and stops without unsigned wrap; an empty list returns nullptr at once.
    for (unsigned int i = complexes.Size(); i-- > 0;)
        if (complexes[i]->GetName() == name) return complexes[i];
    return nullptr;
}

// An entity without parameters answers a lookup like an empty parameter
// block: with the lookup's exception.
CKWParam* FindParam(IEntity* entity, const CKWString& name) {
    if (IAnimatable* params = entity->GetAnimatable()) return params->GetParamByName(name);
    // Built once on first use and shared by every call; only entities without an animatable reach
    // it.
    static const DemoSys::CKWParamBlock s_CNoParams;
    return s_CNoParams.GetByName(name, true);
}

// The parts of a file name relative to the working folder, split at '/' and
// '\\'; empty when the name would leave the folder or name a drive: an
// absolute name, an empty part, "." or "..", or a ':'.
std::vector<std::string> FolderParts(const std::string& name) {
    // Starting with one empty part lets a name without separators give one part, while a leading
    // separator leaves that first part empty for the check below: "/x" gives {"", "x"} and is
    // refused, "a/b.scn" gives {"a", "b.scn"}.
    std::vector<std::string> parts(1);
    for (const char c : name) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Any empty part refuses the whole name, which also catches "", "a//b" and a trailing "a/"; a
    // ':' anywhere refuses names such as "C:x".
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return {};
    return parts;
}

CKWString SanityLine(const char* which, int problems) {
    return KWFormatString("Sanity check for %s found %d problems!\r\n", which, problems);
}

void WriteDebug(const CKWString& text) { Common::KWWriteDebug(text.GetText(), static_cast<int>(text.GetLength())); }

}  // namespace

// True when at least count arguments are queued; otherwise the failure is reported and, with
// popTopWhenShort, just one argument is dropped, the rest staying queued.
bool CGropfel::HasArguments(unsigned int count, const char* failure, bool popTopWhenShort) {
    if (ArgumentCount() >= count) return true;
    ReportFailure(failure);
    if (popTopWhenShort && ArgumentCount() != 0) PopArgument();
    return false;
}

// Complexes are searched in list order and the first match wins, unlike FindLastComplex;
// complexOut is written only when an entity is found.
IEntity* CGropfel::FindFirstEntity(const CKWString& name, CKWComplex** complexOut) const {
    for (CKWComplex* complex : m_CComplexes) {
        if (IEntity* entity = complex->FindEntity(name)) {
            if (complexOut != nullptr) *complexOut = complex;
            return entity;
        }
    }
    return nullptr;
}

void CGropfel::CreateFromArguments(CKWMessage& message, bool modifier) {
    if (!HasArguments(2, modifier ? "Error creating modifier: not enough arguments!"
                                  : "Error creating controller: not enough arguments!"))
        return;
    // CreateEntity answers itself; an exception's reply keeps this type.
    message.SetType(2);
    m_bAutoReply = false;
    // The type name is taken before the entity name, so the sender pushes them in that order.
    const CKWString typeName = PopArgument();
    const CKWString entityName = PopArgument();
    CreateEntity(typeName, entityName, modifier);
}

void CGropfel::OnCreateModifier(CKWMessage& message) { CreateFromArguments(message, true); }

void CGropfel::OnCreateController(CKWMessage& message) { CreateFromArguments(message, false); }

// The target's complex is merged into the source's and named unused; the
// editor mirrors that name even when both entities already shared a complex.
void CGropfel::OnConnectModifiers(CKWMessage&) {
    // Arguments in order: source name, source complex, output slot, target name, target complex,
    // input slot.
    if (!HasArguments(6, "Error connecting modifier: not enough arguments!")) return;
    const CKWString sourceName = PopArgument();
    const CKWString sourceComplexName = PopArgument();
    const auto outSlot = static_cast<unsigned int>(ToInt(PopArgument()));
    const CKWString targetName = PopArgument();
    const CKWString targetComplexName = PopArgument();
    const auto inSlot = static_cast<unsigned int>(ToInt(PopArgument()));

    CKWComplex* source = FindLastComplex(m_CComplexes, sourceComplexName);
    CKWComplex* target = FindLastComplex(m_CComplexes, targetComplexName);
    if (source == nullptr || target == nullptr) {
        ReportFailure("Error connecting modifiers: Couldn't find complecis for both modifiers.");
        return;
    }
    CVertex* producer = source->FindVertex(sourceName);
    CVertex* consumer = target->FindVertex(targetName);
    if (producer == nullptr || consumer == nullptr) {
        ReportFailure("Error: Couldn't find both modifiers");
        return;
    }
    // Both ends must be modifiers; a controller is joined through attachcontroller instead.
    if (!producer->GetValue()->IsModifier() || !consumer->GetValue()->IsModifier()) {
        ReportFailure("Error: Not both entities are modifiers!");
        return;
    }
    // A failed connection is reported and returns before any sort, merge or rename.
    try {
        source->ConnectModifiers(producer, outSlot, consumer, inSlot);
    } catch (const Data::CKWException& e) {
        ReportFailure(e.GetMessage());
        return;
    }
    source->Sort();
    ReplaceComplexEverywhere(target, source);
    target->SetName(kUnusedComplex);
    target->Sort();
}

// All five arguments are taken whatever the outcome. The controller's
// complex is merged into the target's and named unused, as with conmods.
void CGropfel::OnAttachController(CKWMessage&) {
    if (!HasArguments(5, "FAILED.Error attaching controller: not enough arguments!", true)) return;
    const CKWString controllerName = PopArgument();
    const CKWString controllerComplexName = PopArgument();
    const CKWString targetName = PopArgument();
    const CKWString paramName = PopArgument();
    const CKWString targetComplexName = PopArgument();

    CKWComplex* controllerComplex = FindComplex(controllerComplexName);
    CKWComplex* targetComplex = FindComplex(targetComplexName);
    if (controllerComplex == nullptr || targetComplex == nullptr) {
        ReportFailure("FAILED. Could not attach controller: one or both complecis have not been found.");
        return;
    }
    CVertex* controller = controllerComplex->FindVertex(controllerName);
    CVertex* target = targetComplex->FindVertex(targetName);
    if (controller == nullptr || target == nullptr) {
        ReportFailure("FAILED. At least one complex vertex couldn't be found.");
        return;
    }
    // Only the controller's kind is checked; the target may be any entity whose parameter can be
    // found.
    if (!controller->GetValue()->IsController()) {
        ReportFailure(
            KWFormatString("FAILED. Entity '%s' is not a controller!", controller->GetValue()->GetName().GetText()));
        return;
    }
    CKWParam* param = nullptr;
    try {
        // A parameter lookup failure is answered with the lookup's own message behind "FAILED.".
        param = FindParam(target->GetValue(), paramName);
    } catch (const Data::CKWException& e) {
        ReportFailure(KWFormatString("FAILED. %s", e.GetMessage()));
        return;
    }
    try {
        targetComplex->AttachController(controller, target, param);
    } catch (const Data::CKWException& e) {
        ReportFailure(e.GetMessage());
        return;
    }
    targetComplex->Sort();
    controllerComplex->SetName(kUnusedComplex);
    controllerComplex->Sort();
}

// The part that falls off when the connection goes moves into a new complex,
// whose name is the reply.
void CGropfel::OnDeleteConnection(CKWMessage&) {
    // Arguments in order: first entity, second entity, complex.
    const CKWString nameA = PopArgument();
    const CKWString nameB = PopArgument();
    const CKWString complexName = PopArgument();

    CKWComplex* complex = FindComplex(complexName);
    // A missing complex is reported as a missing first entity, since a stays null; the lookup of b
    // below runs only once complex is known.
    CVertex* a = complex != nullptr ? complex->FindVertex(nameA) : nullptr;
    if (a == nullptr) {
        ReportFailure(KWFormatString("Couldn't find entity '%s'", nameA.GetText()));
        return;
    }
    CVertex* b = complex->FindVertex(nameB);
    if (b == nullptr) {
        ReportFailure(KWFormatString("Couldn't find entity '%s'", nameB.GetText()));
        return;
    }
    // A controller's edge runs from the entity it drives to the controller.
    const bool controllerA = a->GetValue()->IsController();
    // Checking only a covers both orders: with the controller named second, a->FindEdgeTo(b)
    // already runs from the driven entity to the controller.
    CKWComplex::CEdge* edge = controllerA ? b->FindEdgeTo(a) : a->FindEdgeTo(b);
    if (edge == nullptr) {
        ReportFailure(KWFormatString("FAILED. No connection between '%s' and '%s'", nameA.GetText(), nameB.GetText()));
        return;
    }
    // The state before the deletion goes to the info log; the checks after it go to the debug
    // output.
    if (const int problems = complex->SanityCheck()) {
        using Data::operator<<;
        *IO::CKWLog::Instance()->Info() << SanityLine("cplx", problems);
    }

    // The new complex is added before it is known whether anything falls off; when
    // DeleteConnection returns true it is destroyed again, only the old complex is sorted and the
    // automatic reply stands.
    CKWComplex* split = m_CComplexes.Add();
    if (complex->DeleteConnection(edge, *split)) {
        m_CComplexes.Destroy(split);
        complex->Sort();
        return;
    }
    complex->Sort();
    split->Sort();
    split->SetName(NextFreeComplexName());
    if (const int problems = complex->SanityCheck()) WriteDebug(SanityLine("cplx", problems));
    if (const int problems = split->SanityCheck()) WriteDebug(SanityLine("new cplx", problems));
    // The automatic reply is turned off so the editor gets only "OK;" followed by the new
    // complex's name, as type 1.
    m_bAutoReply = false;
    SendReply(CKWString("OK;") + split->GetName(), 1);
}

// The complex is named unused even when entities remain in it; the editor
// mirrors that name.
void CGropfel::OnDeleteEntity(CKWMessage&) {
    if (!HasArguments(2, "Error deleting entity: Too few arguments!")) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    CKWComplex* complex = nullptr;
    IEntity* entity = nullptr;
    // Only entity is tested afterwards; complex is used as set by FindEntity whenever it finds the
    // entity.
    FindEntity(complexName, entityName, complex, entity);
    if (entity == nullptr) {
        ReportFailure(KWFormatString("OnDeleteEntity Couldn't find vertex named %s!", entityName.GetText()));
        return;
    }
    DeleteEntity(complex, entity);
    complex->SetName(kUnusedComplex);
    complex->Sort();
}

// Arguments in order: entity, complex, new name; only the entity's name changes.
void CGropfel::OnRenameEntity(CKWMessage&) {
    if (!HasArguments(3, "Error renaming entity: Too few arguments!")) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    const CKWString newName = PopArgument();
    CKWComplex* complex = nullptr;
    IEntity* entity = nullptr;
    FindEntity(complexName, entityName, complex, entity);
    if (entity == nullptr) {
        ReportFailure(KWFormatString("Error reniming entity '%s': couldn't find entity.", entityName.GetText()));
        return;
    }
    entity->SetName(newName);
}

// The complex is found by an entity it holds, the first complex in list order holding that name,
// not by its own name.
void CGropfel::OnRenameComplex(CKWMessage&) {
    if (!HasArguments(2, "Error renaming complex: not enough arguments")) return;
    const CKWString entityName = PopArgument();
    const CKWString newName = PopArgument();
    CKWComplex* complex = nullptr;
    if (FindFirstEntity(entityName, &complex) == nullptr) {
        ReportFailure(KWFormatString("FAILED. Couldn't find complex holding entity '%s'", entityName.GetText()));
        return;
    }
    complex->SetName(newName);
}

// Both failures are reported here and answer nullptr, so callers only need to stop; noModifier is
// the text used when the entity is not a modifier.
IModifier* CGropfel::FindSlotModifier(const CKWString& name, const char* noModifier) {
    IEntity* entity = FindFirstEntity(name);
    if (entity == nullptr) {
        ReportFailure("FAILED: Modifier not found");
        return nullptr;
    }
    auto* modifier = dynamic_cast<IModifier*>(entity);
    if (modifier == nullptr) ReportFailure(noModifier);
    return modifier;
}

// Answered twice: the counts as a user message, then the automatic "OK".
void CGropfel::OnSlots(CKWMessage&) {
    // Without a reply stream the command returns before HasArguments, so its argument stays on the
    // stack.
    if (!HasReplyStream() || !HasArguments(1, "FAILED: Error sending modifier-slot info: not enough arguments!"))
        return;
    if (IModifier* modifier = FindSlotModifier(PopArgument(), "FAILED: entity is no modifier!"))
        SendReply(KWFormatString("%d;%d", static_cast<int>(modifier->GetInputSlotAmount()),
                                 static_cast<int>(modifier->GetOutputSlotAmount())),
                  2);
}

void CGropfel::OnOutputSlotInfo(CKWMessage&) {
    if (!HasReplyStream() || !HasArguments(2, "FAILED: Error sending modifier-slot info: not enough arguments!"))
        return;
    // The automatic reply is off before any lookup, so each path below answers once: a failure,
    // three "<N/A>" fields, or type name, display name and description joined by ';'.
    m_bAutoReply = false;
    const CKWString name = PopArgument();
    const auto slot = static_cast<unsigned int>(ToInt(PopArgument()));
    IModifier* modifier = FindSlotModifier(name, "FAILED: Error: entity is no modifier!");
    if (modifier == nullptr) return;
    DemoSys::IModifierData* data = modifier->GetOutput(slot);
    if (data == nullptr) {
        SendReply("<N/A>;<N/A>;<N/A>", 1);
        return;
    }
    SendReply(KWFormatString("%s;%s;%s", data->GetType()->GetName().GetText(),
                             data->GetType()->GetDisplayName().GetText(), data->GetDescription().GetText()),
              1);
}

// Arguments in order: entity, complex, file name, and "True" for compressed; any other text
// exports uncompressed.
void CGropfel::OnExportScene(CKWMessage&) {
    if (!HasArguments(4, "Error exporting scene: not enough arguments!")) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    const CKWString fileName = PopArgument();
    const bool compressed = PopArgument() == CKWString("True");
    CKWComplex* complex = nullptr;
    IEntity* entity = nullptr;
    FindEntity(complexName, entityName, complex, entity);
    if (entity == nullptr) {
        ReportFailure(KWFormatString("Couldn't find entity '%s'", entityName.GetText()));
        return;
    }
    auto* modifier = dynamic_cast<CSceneModifier*>(entity);
    if (modifier == nullptr) {
        ReportFailure("Type error: Selected entity seems not to be a scene!");
        return;
    }
    if (modifier->GetScene() == nullptr) {
        ReportFailure("Error exporting scene: the scene modifier has no scene loaded.");
        return;
    }
    // The file is made only inside the working folder, and never through a
    // link that stands there.
    const std::vector<std::string> parts = FolderParts(fileName.GetText());
    if (parts.empty()) {
        ReportFailure(KWFormatString("Error exporting scene: the file name '%s' leaves the player's folder.",
                                     fileName.GetText()));
        return;
    }
    // The scene is written to memory before the folder is opened, so the file is created only once
    // its bytes exist.
    IO::CKWOMemoryStream bytes;
    vorlak::SceneExporter::Write(&bytes, *modifier->GetScene(), {compressed, false},
                                 vorlak::SceneExporter::GetClones(*modifier->GetScene()));
    plat::os::ConfinedFolder folder;
    plat::os::File file;
    // Each step runs only when the one before succeeded, and any failure gives the same report
    // naming the file.
    if (!folder.Open(".") || !folder.CreateFile(parts, file) ||
        !file.Write(bytes.GetBytes().data(), bytes.GetBytes().size()) || !file.Close())
        ReportFailure(KWFormatString("Error exporting scene: could not write '%s'.", fileName.GetText()));
}
