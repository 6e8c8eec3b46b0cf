/*
 * Implements the player's host side: lookups of complexes and entities by name, by type or by flat
 * position, the timeline list with its current entry, and a teardown ordered so that entities do
 * not reach into half-destroyed state. Complexes are searched in list order, and the first one is
 * the global complex holding "$global", whose "curtl" is brought back in step whenever a timeline
 * leaves. Deleting an entity goes through the selection, every entity selector and every complex's
 * controllers before its vertex is destroyed. Command arguments live on a stack that PopArgument
 * takes from.
 */
#include "CGropfel.h"

#include <algorithm>

#include "CCommandChannel.h"
#include "CGlobalModifier.h"
#include "CPluginFactory.h"
#include "CRecordingProgress.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/KWNumberText.h"
#include "Data/Serialization/CKWContextManager.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "DemoSys/IController.h"
#include "DemoSys/IModifier.h"
#include "Engine.h"
#include "IO/CKWIOServerSocketStream.h"
#include "IO/CKWLog.h"
#include "Modifier/Misc/CEntitySelectorModifier.h"
#include "Net/CKWWinSock.h"
#include "Sound/CKWMusicPlayer.h"
#include "SystemReport.h"
#include "common/CKWPath.h"
#include "common/KWDiagnostics.h"
#include "core/Core.h"
#include "ui/User32.h"

using namespace Kabelwurm;
using Data::KWFormatString;

namespace {

void WriteLine(IO::IKWOStream<char>* stream, const CKWString& text) {
    const CKWString line = text + CKWString("\r\n");
    stream->Write(line.GetText(), static_cast<int>(line.GetLength()));
}

}  // namespace

// The first timeline is built from the timer provider, which is declared earlier in the class and
// so is constructed first. It becomes both timeline 0 and the current one, and the built-in
// factory is plug-in 0 under the module name "<internal>".
CGropfel::CGropfel()
    : m_CTextContext(Data::Serialization::CKWContextManager::Instance()->CreateContext("text")),
      m_CWindow(GetModuleHandleA(nullptr)),
      m_pCTimerProvider(std::make_unique<Time::CKWTimerProvider>(Sound::CKWMusicPlayer::Instance())),
      m_CFirstTimeLine(new CKWTimeLine(m_pCTimerProvider.get())) {
    m_pCCurrentTimeLine = m_CFirstTimeLine.Get();
    m_CTimeLines.PushBack(m_pCCurrentTimeLine);
    RegisterCommands();
    // Made now, so that its file list lies in the folder the player started in.
    DemoSys::CKWStreamDispatcher::Instance();
    m_CPluginDirectory = Common::CKWPath::GetCurrentDirectory() + CKWString("\\Plugins");
    // Every run's information log says what machine it ran on.
    LogSystemInfo(IO::CKWLog::Instance()->Info());
    _sPluginInfo internal;
    internal.factory = &CPluginFactory::Builtin();
    internal.moduleName = "<internal>";
    m_CPlugins.PushBack(internal);
    Common::CKWInstanceCounter::Instance();
}

CGropfel::~CGropfel() {
    // The reader thread is stopped first, then nested timelines are dropped ahead of clearing the
    // complexes; any arguments still on the stack are each logged as a warning and popped.
    StopReaderThread();
    DropNestedTimeLines();
    m_CComplexes.Clear();
    IO::IKWOStream<char>* errors = IO::CKWLog::Instance()->Error();
    while (m_CArguments.Size() != 0) {
        WriteLine(errors, CKWString("Warning: Argument stack is not empty: Popping element '") + m_CArguments.Top() +
                              CKWString("'"));
        m_CArguments.Pop();
    }
    m_CEngine = Common::CKWSmartPtr<vorlak::Engine>();
    m_CDialogPicture.Release();
    delete Common::CKWInstanceCounter::Instance();
    // Plug-in libraries stay mapped until the process ends: their singletons
    // may still be registered.
    m_CModules.clear();
}

DemoSys::CKWStreamDispatcher* CGropfel::GetStreamDispatcher() { return DemoSys::CKWStreamDispatcher::Instance(); }

IO::ILog* CGropfel::GetLog() { return IO::CKWLog::Instance(); }

// No core is handed out until the engine exists.
vorlak::Core* CGropfel::GetCore() { return m_CEngine.Get() != nullptr ? vorlak::Core::Instance() : nullptr; }

IEntity* CGropfel::FindEntityByTypeName(const CKWString& typeName) {
    // Returns the first entity of that type, taking complexes in order and vertices in order
    // within each.
    for (CKWComplex* complex : m_CComplexes)
        for (auto* vertex : complex->GetVertices())
            if (vertex->GetValue() != nullptr && vertex->GetValue()->GetTypeName() == typeName)
                return vertex->GetValue();
    return nullptr;
}

void CGropfel::FindEntity(const CKWString& complexName, const CKWString& entityName, CKWComplex*& complexOut,
                          IEntity*& entityOut) {
    complexOut = FindComplex(complexName);
    // An unknown complex yields null for both outputs.
    entityOut = complexOut != nullptr ? complexOut->FindEntity(entityName) : nullptr;
}

CKWComplex* CGropfel::FindComplex(const CKWString& name) const {
    for (CKWComplex* complex : m_CComplexes)
        if (complex->GetName() == name) return complex;
    return nullptr;
}

IEntity* CGropfel::GetEntity(int position) const {
    if (position < 0) return nullptr;
    for (CKWComplex* complex : m_CComplexes) {
        // The position is counted down across all vertices: with complexes of 2 and 3 vertices,
        // position 3 reaches the second vertex of the second complex, and 5 or more returns null.
        for (auto* vertex : complex->GetVertices())
            if (position-- == 0) return vertex->GetValue();
    }
    return nullptr;
}

CKWString CGropfel::NextFreeComplexName() const {
    // Tries numbers from 0 upward: with "Complex 0" and "Complex 2" taken, it returns "Complex 1".
    for (int n = 0;; ++n) {
        const CKWString name = KWFormatString("Complex %d", n);
        if (FindComplex(name) == nullptr) return name;
    }
}

void CGropfel::SelectTimeLine(unsigned int index) { m_pCCurrentTimeLine = m_CTimeLines.At(index); }

void CGropfel::RemoveTimeLine(CKWTimeLine* timeline) {
    auto listed = std::find(m_CTimeLines.begin(), m_CTimeLines.end(), timeline);
    // A timeline that is not in the list is ignored.
    if (listed == m_CTimeLines.end()) return;
    m_CTimeLines.Erase(listed, listed + 1);
    // The main loop must not go on rendering a timeline that is gone.
    if (m_pCCurrentTimeLine == timeline) m_pCCurrentTimeLine = m_CTimeLines.Size() != 0 ? m_CTimeLines[0] : nullptr;
    if (CGlobalModifier* global = GlobalModifier()) global->FollowCurrentTimeLine();
}

// The nested timelines leave the list before their modifiers go, so that
// none of them looks for "$global" in a global complex being destroyed.
void CGropfel::DropNestedTimeLines() {
    // Relies on timeline 0 still being listed.
    m_pCCurrentTimeLine = m_CTimeLines[0];
    m_CTimeLines.Erase(m_CTimeLines.begin() + 1, m_CTimeLines.end());
}

CGlobalModifier* CGropfel::GlobalModifier() const {
    // Only the first complex is searched; with no complexes there is no "$global".
    return m_CComplexes.Size() != 0 ? dynamic_cast<CGlobalModifier*>(m_CComplexes[0]->FindEntity("$global")) : nullptr;
}

// Merged complexes leave their entries to the complex that took their
// entities, in every timeline.
void CGropfel::ReplaceComplexEverywhere(CKWComplex* old, CKWComplex* replacement) {
    for (CKWTimeLine* timeline : m_CTimeLines) timeline->ReplaceComplex(old, replacement);
}

void CGropfel::ClearSelectionOf(IEntity* entity) {
    // Both selection pointers are cleared together, so the parameters of an entity that is gone
    // are never left selected.
    if (m_pISelectedEntity == entity) {
        m_pISelectedEntity = nullptr;
        m_pISelectedParams = nullptr;
    }
}

void CGropfel::ForgetEntity(IEntity* entity) {
    ClearSelectionOf(entity);
    for (CKWComplex* complex : m_CComplexes)
        for (auto* vertex : complex->GetVertices())
            if (auto* selector = dynamic_cast<CEntitySelectorModifier*>(vertex->GetValue())) selector->Forget(entity);
}

// Controllers of any complex that drive the entity let go of it before it
// goes.
void CGropfel::DeleteEntity(CKWComplex* complex, IEntity* entity) {
    ForgetEntity(entity);
    for (CKWComplex* other : m_CComplexes) other->DetachControllersOf(entity);
    complex->DestroyVertex(complex->FindVertexOf(entity));
}

CKWString CGropfel::PopArgument() {
    if (m_CArguments.Size() == 0) m_CArguments.Pop();  // throws the stack's underflow
    CKWString top(m_CArguments.Top());
    m_CArguments.Pop();
    return top;
}

// The text is read as a 64-bit number and then narrowed, so "4294967297" gives 1.
int CGropfel::ToInt(const CKWString& text) { return static_cast<int>(Data::KWReadInt64(text.GetText())); }

void CGropfel::ShowMessage(const CKWString& text) { m_CMessageBox.Show(CKWString(), text, CKWString(), 0); }
