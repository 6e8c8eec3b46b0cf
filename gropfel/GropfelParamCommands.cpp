/*
 * Handles the commands about parameters, controller key frames, sequencer items and the demo
 * clock. OnPush adds each argument to m_CArguments. Most handlers first check with HasArguments
 * that enough are there, then take them with PopArgument in a fixed order. OnSelectEntity sets the
 * selected entity and its animatable parameters, which the parameter commands then read through
 * FindSelectedParam. Lookups report a failure through ReportFailure and return null, so a handler
 * stops at the first null; exceptions from the demo system are caught and reported the same way.
 */
#include <string>
#include <vector>

#include "CGlobalModifier.h"
#include "CGropfel.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/KWStreamOperators.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "DemoSys/IController.h"
#include "IO/CKWLog.h"
#include "os/CurrentDirectory.h"

using namespace Kabelwurm;
using Data::KWFormatString;
using DemoSys::CKWKeyFrame;
using DemoSys::CKWKeyFrameable;
using DemoSys::CKWParam;
using DemoSys::IController;
using Time::CKWGenInterval;
using Time::CKWGenTimeValue;
using Time::IKWTimeSource;

namespace {

// More slots than any production uses; a count read from "-1" would ask for
// four billion.
constexpr unsigned int kMaxSlotCount = 4096;

// A million samples: more than a quarter of an hour of demo sampled every
// millisecond, and a reply of some megabytes at most.
constexpr int kMaxControllerSamples = 1000000;

// Gives the entity as a controller only when it is one and has a target value to drive. For
// anything else, including a controller without a target, it gives null, so OnGetControllerValues
// passes such entities over.
IController* AttachedController(IEntity* entity) {
    auto* controller = entity->IsController() ? dynamic_cast<IController*>(entity) : nullptr;
    return controller != nullptr && controller->GetTargetValue() != nullptr ? controller : nullptr;
}

}  // namespace

// Only clears the running flag; the main loop and the command wait stop at their next check of it.
void CGropfel::OnQuit(CKWMessage&) { m_bRunning = false; }

// Takes one argument and shows it back, quoted, inside the sentence.
void CGropfel::OnMsg(CKWMessage&) {
    const CKWString text = PopArgument();
    ShowMessage(KWFormatString("The message just sent was: '%s'", text.GetText()));
}

// The message text becomes the next argument for a later command; nothing is checked here.
void CGropfel::OnPush(CKWMessage& message) { m_CArguments.Push(CKWString(message.GetText())); }

// Looks a parameter up by name among the selected entity's parameters. With nothing selected it
// reports the caller's text. A name that GetParamByName rejects by throwing is reported with the
// exception's message. Either way the caller gets null and must not go on.
CKWParam* CGropfel::FindSelectedParam(const CKWString& name, const char* nothingSelected) {
    if (m_pISelectedParams == nullptr) {
        ReportFailure(nothingSelected);
        return nullptr;
    }
    try {
        return m_pISelectedParams->GetParamByName(name);
    } catch (const Data::CKWException& e) {
        ReportFailure(e.GetMessage());
        return nullptr;
    }
}

// A missing entity in an existing complex answers "OK" and leaves nothing
// selected.
void CGropfel::OnSelectEntity(CKWMessage&) {
    // The entity name is taken first and the complex name second. FindEntity fills both
    // out-pointers, and only a missing complex counts as a failure.
    if (!HasArguments(2, "Error selecting entity: not enough arguments!", true)) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    CKWComplex* complex = nullptr;
    IEntity* entity = nullptr;
    FindEntity(complexName, entityName, complex, entity);
    if (complex == nullptr) {
        ReportFailure(KWFormatString("Error selecting entity: could not find complex '%s'", complexName.GetText()));
        return;
    }
    m_pISelectedEntity = entity;
    // With no entity found, or with an entity that gives no animatable part, the parameter
    // selection is null, and later get and set commands report their nothing-selected text.
    m_pISelectedParams = entity != nullptr ? entity->GetAnimatable() : nullptr;
}

void CGropfel::OnGetParam(CKWMessage&) {
    // A reply stream is needed to answer at all. The automatic reply is cleared before the lookup,
    // so it stays off both when the value is sent and when the lookup reports a failure.
    if (!HasReplyStream() || !HasArguments(1, "FAILED. Error getting parameter: not enough arguments!")) return;
    m_bAutoReply = false;
    if (CKWParam* param = FindSelectedParam(PopArgument(), "FAILED. Cannot get parameter"))
        SendReply(param->GetObj()->ToString(), 1);
}

void CGropfel::OnSetParam(CKWMessage&) {
    if (!HasArguments(2, "Error setting parameter: not enough arguments!")) return;
    const CKWString name = PopArgument();
    const CKWString value = PopArgument();
    // The name is taken before the value. The text is handed to the parameter as it stands;
    // SetFromText does the reading.
    if (CKWParam* param = FindSelectedParam(name, "FAILED. Cannot set parameter")) param->SetFromText(value.GetText());
}

// Answers with the parameter's range text, as GetRange gives it, in place of its value.
void CGropfel::OnGetValueSet(CKWMessage&) {
    if (!HasArguments(1, "Error getting valueset: not enough arguments!")) return;
    m_bAutoReply = false;
    if (CKWParam* param = FindSelectedParam(PopArgument(), "FAILED. Cannot get valueset"))
        SendReply(param->GetObj()->GetRange(), 1);
}

// Walks from complex to entity to controller to key frames. It reports the first step that fails
// and returns null, so callers need only one null check. A controller that is not key-frameable is
// refused before GetKeyFrameable is asked.
CKWKeyFrameable* CGropfel::FindKeyFrameable(const CKWString& complexName, const CKWString& entityName) {
    CKWComplex* complex = FindComplex(complexName);
    if (complex == nullptr) {
        ReportFailure(KWFormatString("FAILED. Couldn't find complex '%s'", complexName.GetText()));
        return nullptr;
    }
    IEntity* entity = complex->FindEntity(entityName);
    if (entity == nullptr) {
        ReportFailure(KWFormatString("FAILED. Couldnt find entity '%s' in complex '%s'", entityName.GetText(),
                                     complexName.GetText()));
        return nullptr;
    }
    auto* controller = entity->IsController() ? dynamic_cast<IController*>(entity) : nullptr;
    if (controller == nullptr) {
        ReportFailure(KWFormatString("FAILED. entity '%s' is not a controller!", entity->GetName().GetText()));
        return nullptr;
    }
    if (!controller->IsKeyFrameable()) {
        ReportFailure(KWFormatString("FAILED: Entity '%s' is not keyframable!", entity->GetName().GetText()));
        return nullptr;
    }
    CKWKeyFrameable* keys = controller->GetKeyFrameable();
    if (keys == nullptr) ReportFailure("FAILED: Unexpected error yielding a NULL-ptr");
    return keys;
}

void CGropfel::OnAddControllerKeyFrame(CKWMessage&) {
    if (!HasArguments(4, "Error adding controller key frame: not enough arguments!")) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    // The time is taken before the value text. CreateKeyFrame builds the key from both, and an
    // exception it throws is reported below.
    const int time = ToInt(PopArgument());
    const CKWString valueText = PopArgument();
    CKWKeyFrameable* keys = FindKeyFrameable(complexName, entityName);
    if (keys == nullptr) return;
    try {
        keys->InsertKeyFrame(keys->CreateKeyFrame(CKWGenTimeValue<int>(time), valueText));
    } catch (const Data::CKWException& e) {
        ReportFailure(e.GetMessage());
    }
}

// The key the index names goes, also when another key has the same time.
void CGropfel::OnDeleteControllerKeyFrame(CKWMessage&) {
    if (!HasArguments(3, "Error deleting controller key frame: not enough arguments!")) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    const auto index = static_cast<unsigned int>(ToInt(PopArgument()));
    CKWKeyFrameable* keys = FindKeyFrameable(complexName, entityName);
    if (keys == nullptr) return;
    try {
        keys->RemoveKeyFrame(*keys->GetKeyFrame(index));
    } catch (const Data::CKWException& e) {
        ReportFailure(e.GetMessage());
    }
}

// The key the index names takes the new value and moves to the new time.
void CGropfel::OnUpdateControllerKeyFrame(CKWMessage&) {
    if (!HasArguments(5, "Error adding controller key frame: not enough arguments!")) return;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    const auto index = static_cast<unsigned int>(ToInt(PopArgument()));
    const int time = ToInt(PopArgument());
    const CKWString valueText = PopArgument();
    CKWKeyFrameable* keys = FindKeyFrameable(complexName, entityName);
    if (keys == nullptr) return;
    try {
        // The key is looked up and the replacement is built from the text before anything changes,
        // so an exception from either leaves the key untouched. MoveKeyFrame then places the key
        // at the replacement's time.
        CKWKeyFrame* key = keys->GetKeyFrame(index);
        const CKWKeyFrame replacement = keys->CreateKeyFrame(CKWGenTimeValue<int>(time), valueText);
        key->value = replacement.value;
        keys->MoveKeyFrame(*key, replacement);
    } catch (const Data::CKWException& e) {
        ReportFailure(e.GetMessage());
    }
}

void CGropfel::OnGetControllerKeyFrames(CKWMessage&) {
    if (!HasReplyStream() || !HasArguments(2, "Error getting controller key frames: not enough arguments!")) return;
    m_bAutoReply = false;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    CKWKeyFrameable* keys = FindKeyFrameable(complexName, entityName);
    if (keys == nullptr) return;
    CKWString reply;
    // Keys are listed in index order, each as its time, ';', its value, ';'. With no keys an empty
    // reply goes back.
    for (unsigned int i = 0; i < keys->GetKeyFrameCount(); ++i) {
        const CKWKeyFrame* key = keys->GetKeyFrame(i);
        reply += KWFormatString("%d;%o;", key->key.Get(), key->value);
    }
    SendReply(reply, 1);
}

// Updates the controllers reachable from the entity at each sample time; the
// one nearest the entity gives the value. Controllers without a target have
// nothing to give and are passed over.
void CGropfel::OnGetControllerValues(CKWMessage&) {
    if (!HasReplyStream() || !HasArguments(5, "Error getting controller values: not enough arguments!")) return;
    m_bAutoReply = false;
    const CKWString entityName = PopArgument();
    const CKWString complexName = PopArgument();
    // Start, end and step are taken in that order after the two names.
    const int start = ToInt(PopArgument());
    const int end = ToInt(PopArgument());
    const int step = ToInt(PopArgument());
    CKWComplex* complex = FindComplex(complexName);
    if (complex == nullptr) {
        ReportFailure(KWFormatString("FAILED. Couldn't find complex '%s'", complexName.GetText()));
        return;
    }
    // With a step of zero or less the sampling loop below would never reach the end.
    if (step <= 0) {
        ReportFailure("FAILED. Step must be greater than 0!");
        return;
    }
    // The reply holds every sample: a range that would take the player away
    // from its frames and editors for long is refused.
    if (end > start && (static_cast<int64_t>(end) - start - 1) / step + 1 > kMaxControllerSamples) {
        ReportFailure(KWFormatString("FAILED. Too many values: at most %d can be sampled at once!",
                                     kMaxControllerSamples));
        return;
    }
    // Popping the reachable list walks it from its last element to its first.
    Data::CKWStack<CKWComplex::CVertex*> reachable;
    complex->CollectReachable(entityName, reachable);
    // The vector holds the reachable controllers in reverse list order, so back() is the first
    // controller with a target in the reachable list.
    std::vector<IController*> controllers;
    for (; reachable.Size() != 0; reachable.Pop())
        if (IController* controller = AttachedController(reachable.Top()->GetValue()))
            controllers.push_back(controller);

    std::string reply;
    // The time runs in 64 bits, so the last t += step cannot overflow int before the test against
    // end. At each time every controller is updated in vector order, back() last, and its target's
    // value text plus ';' makes one sample. With no controllers the reply is empty.
    for (int64_t t = start; !controllers.empty() && t < end; t += step) {
        for (IController* controller : controllers) controller->Update(CKWGenTimeValue<int>(static_cast<int>(t)));
        reply += controllers.back()->GetTargetValue()->ToString();
        reply += ';';
    }
    SendReply(CKWString(reply.c_str()), 1);
}

void CGropfel::OnNewSequencerItem(CKWMessage&) {
    if (!HasArguments(4, "Error sending sequencer-item info: not enough arguments!")) return;
    // Taken in the order slot, complex name, start, end. The log line is written before the
    // complex is checked.
    const int slot = ToInt(PopArgument());
    const CKWString complexName = PopArgument();
    const int start = ToInt(PopArgument());
    const int end = ToInt(PopArgument());
    {
        using Data::operator<<;
        *IO::CKWLog::Instance()->Debug() << KWFormatString(
            "Creating sequencer item: '%s' slot:%d start: %d end: %d\r\n", complexName.GetText(), slot, start, end);
    }
    CKWComplex* complex = FindComplex(complexName);
    if (complex == nullptr) {
        ReportFailure(KWFormatString("FAILED: Couldn't find complex '%s'", complexName.GetText()));
        return;
    }
    // The item goes into the current timeline only, after its complex was found.
    m_pCCurrentTimeLine->InsertItem(static_cast<unsigned int>(slot), CKWGenInterval<int>(start, end), complex);
}

// With the same slot the item is put back in its slot with the new interval.
void CGropfel::OnUpdateSequencerItem(CKWMessage&) {
    if (!HasArguments(6, "Error updating sequencer-item info: not enough arguments!")) return;
    // Arguments come as old slot, item index, new slot, an unread number, start and end, so six
    // are required although five are used.
    const auto slot = static_cast<unsigned int>(ToInt(PopArgument()));
    const auto item = static_cast<unsigned int>(ToInt(PopArgument()));
    const auto newSlot = static_cast<unsigned int>(ToInt(PopArgument()));
    PopArgument();  // The editor sends a number that nothing reads.
    const int start = ToInt(PopArgument());
    const int end = ToInt(PopArgument());
    m_pCCurrentTimeLine->MoveItem(item, slot, newSlot, CKWGenInterval<int>(start, end));
}

void CGropfel::OnEraseSequencerItem(CKWMessage&) {
    if (!HasArguments(2, "Error erasing sequencer-item info: not enough arguments!")) return;
    const auto slot = static_cast<unsigned int>(ToInt(PopArgument()));
    const auto item = static_cast<unsigned int>(ToInt(PopArgument()));
    // Removes the item from the slot in the current timeline; the slot is taken first.
    m_pCCurrentTimeLine->EraseItem(slot, item);
}

void CGropfel::OnSetSlotCount(CKWMessage&) {
    if (!HasArguments(1, "Error setting slot count: not enough params.")) return;
    // A count read from "-1" wraps to 4294967295 and is refused by the limit below, as is any
    // count above 4096. Zero passes.
    const auto count = static_cast<unsigned int>(ToInt(PopArgument()));
    if (count > kMaxSlotCount) {
        ReportFailure("Error setting slot count: invalid count.");
        return;
    }
    m_pCCurrentTimeLine->SetSlotCount(count);
}

void CGropfel::OnSetDemoLength(CKWMessage&) {
    // Every timeline in m_CTimeLines gets the same length, not only the current one.
    const int length = ToInt(PopArgument());
    for (CKWTimeLine* timeline : m_CTimeLines) timeline->SetLength(length);
}

void CGropfel::OnPlay(CKWMessage&) {
    // A video is recorded frame by frame on its own clock.
    if (m_bVideo) return;
    // Start is called only on a clock that is not yet running, so a repeated play does not restart
    // it.
    if (m_pCTimerProvider->GetState() != IKWTimeSource::kRunning) m_pCTimerProvider->Start();
}

void CGropfel::OnPause(CKWMessage&) {
    // A clock that is not running is left alone.
    if (m_pCTimerProvider->GetState() == IKWTimeSource::kRunning) m_pCTimerProvider->Pause();
}

// A stopped clock is paused first, so that it stands at the new time.
void CGropfel::OnSetTime(CKWMessage&) {
    const int time = ToInt(PopArgument());
    if (m_pCTimerProvider->GetState() == IKWTimeSource::kStopped) m_pCTimerProvider->Pause();
    m_pCTimerProvider->SetTime(CKWGenTimeValue<int>(time));
}

// Timeline 0 becomes current before it is cleared and the complexes go, so
// that no timeline left running names a deleted complex. Entities of the
// global complex outlive the reset: their selections of deleted entities are
// cleared, its controllers that drive them let go, and the timelines they
// nest are emptied.
void CGropfel::OnReset(CKWMessage&) {
    // With a global modifier present the choice of timeline 0 goes through it; otherwise the
    // player selects timeline 0 itself.
    if (CGlobalModifier* global = GlobalModifier())
        global->SelectTimeLine(0);
    else
        SelectTimeLine(0);
    m_pCCurrentTimeLine->Clear();
    // Index 0 is the global complex and is kept. Each other complex lets its controllers go. Each
    // of its entities is forgotten by the player and loses any global controller driving it,
    // before DestroyAllButFirst deletes them.
    for (unsigned int i = 1; i < m_CComplexes.Size(); ++i) {
        m_CComplexes[i]->DetachControllers();
        for (auto* vertex : m_CComplexes[i]->GetVertices()) {
            ForgetEntity(vertex->GetValue());
            m_CComplexes[0]->DetachControllersOf(vertex->GetValue());
        }
    }
    m_CComplexes.DestroyAllButFirst();
    // Timeline 0 was already cleared above as the current one.
    for (unsigned int i = 1; i < m_CTimeLines.Size(); ++i) m_CTimeLines[i]->Clear();
    DemoSys::CKWStreamDispatcher::Instance()->Close();
    // The selection may name an entity that was just deleted, so it is cleared.
    m_pISelectedEntity = nullptr;
    m_pISelectedParams = nullptr;
}

void CGropfel::OnSetCurrentDirectory(CKWMessage&) {
    const CKWString directory = PopArgument();
    // Only a failure is reported, naming the directory.
    if (!plat::os::SetCurrentDirectory(directory.GetText()))
        ReportFailure(KWFormatString("FAILED. Could not set current directory '%s'", directory.GetText()));
}
