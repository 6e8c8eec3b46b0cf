#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CComplexList.h"
#include "CDialogPicture.h"
#include "Data/CKWArray.h"
#include "Data/CKWMap.h"
#include "Data/CKWMessage.h"
#include "Data/CKWString.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "DemoSys/CKWComplex.h"
#include "DemoSys/CKWKeyFrameable.h"
#include "DemoSys/CKWTimeLine.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IKWHost.h"
#include "GUI/CKWMessageBox.h"
#include "GUI/CKWWindow.h"
#include "IO/CKWFStream.h"
#include "IO/IKWStream.h"
#include "Modifier/Base/IPlayerHost.h"
#include "Time/CKWCycleCounterTimeSource.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"
#include "os/DynamicLibrary.h"
#include "os/NamedObjects.h"

class CCommandChannel;
class CRecordingProgress;

// The program's exit status.
enum GropfelExitStatus : int {
    // The demo ended as asked: at its end, by quit, Escape, the window's
    // closing or a cancelled settings dialog.
    kExitEnded = 0,
    // The usage text was shown, or -dump was done.
    kExitUsage = 1,
    // No command stream: the program holds no production and none was given.
    kExitNoProduction = 2,
    // The display or the engine could not be set up.
    kExitNoDisplay = 3,
    // An exception ended the program ("An exception occurred. Terminating.").
    kExitException = 4,
    // The script could not be read to its end: what was read before it
    // broke off played, when it had started the demo, and the demo ended.
    kExitScriptBroken = 5,
    // The script ended without starting the demo: nothing was played.
    kExitNeverStarted = 6,
};

// The text of the final box when the cause of an ending is not known.
extern const char kUnknownCrashText[];
// The box that ends the player after an exception, with its text.
void ShowFinalBox(const char* text);
class CGlobalModifier;

namespace vorlak {
class Engine;
}
namespace Kabelwurm::IO {
class CKWIOServerSocketStream;
}
namespace Kabelwurm::DemoSys {
class IModifier;
}

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWMessage;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWComplex;
using Kabelwurm::DemoSys::CKWTimeLine;
using Kabelwurm::DemoSys::IAnimatable;
using Kabelwurm::DemoSys::IEntity;

// The player: it starts from its command line, opens its command stream (the
// script of the archive appended to the program, a script or archive file,
// or the editor's TCP connection), executes the commands that build the demo
// model, and runs the main loop that renders the current timeline. It is the
// host of every entity.
class CGropfel : public Kabelwurm::Common::CKWSingleton<CGropfel, 0>,
                 public Kabelwurm::DemoSys::IKWHost,
                 public IPlayerHost {
public:
    using CommandHandler = void (CGropfel::*)(CKWMessage& message);

    // One plug-in: its factory, its module name and the kinds it offers.
    struct _sPluginInfo {
        Kabelwurm::DemoSys::CKWPluginFactory* factory = nullptr;
        CKWString moduleName;
        // Every enumerated kind with the factory that makes it.
        struct _sKind {
            CKWString typeName;
            bool modifier;
            unsigned int factoryIndex;
        };
        CKWArray<_sKind> kinds;
    };

    CGropfel();
    ~CGropfel() override;
    CGropfel(const CGropfel&) = delete;
    CGropfel& operator=(const CGropfel&) = delete;

    // Host services.
    Kabelwurm::DemoSys::CKWStreamDispatcher* GetStreamDispatcher() override;
    Kabelwurm::IO::ILog* GetLog() override;
    vorlak::Core* GetCore() override;
    IEntity* FindEntityByTypeName(const CKWString& typeName) override;
    void FindEntity(const CKWString& complexName, const CKWString& entityName, CKWComplex*& complexOut,
                    IEntity*& entityOut) override;

    // The first complex of the name (case ignored), or null.
    CKWComplex* FindComplex(const CKWString& name) const;
    // The entity at the position, counting through the complexes and their
    // vertices in order; null beyond the last and below 0.
    IEntity* GetEntity(int position) const override;
    // "Complex %d" with the smallest number no complex has.
    CKWString NextFreeComplexName() const;

    // The options the command line takes, as the usage box shows them.
    static const char* UsageText();
    // Start-up: 0 to run, 1 to show the usage text and end, 2 after -dump.
    int ParseCommandLine(const char* commandLine);
    // Runs the demo to its end; the exit status of the run (kExitEnded,
    // kExitScriptBroken, kExitNeverStarted, kExitNoProduction, kExitNoDisplay
    // or kExitException).
    int RunPlayer();
    void DumpArchive();

    // The host and port of "-i NET": "port", ":port" and "host:port"; false
    // for a port outside 1 to 65535.
    static bool ParseListenAddress(const CKWString& argument, CKWString& host, int& port);
    // Opens the command stream of the -i option, or the script of the archive
    // appended to the program; 0 when a stream is open, else 1.
    int OpenCommandStream();
    // Reads and executes the command stream to its end: on this thread for a
    // script, on the reader thread (executed by the main thread) for a socket.
    int CommandReader();
    // Executes one message: a command, a message box text or an argument;
    // the message then holds the reply (automatic replies included).
    void ExecuteMessage(CKWMessage& message);
    // Executes the commands the reader thread has queued; true when any ran.
    bool ExecutePendingCommands();
    // A handler's failure: error-log line and, with a reply stream, a type-1
    // reply with the text; no automatic reply for this message.
    void ReportFailure(const CKWString& text);
    // Sends a reply of the given type on the reply stream, when there is one.
    void SendReply(const CKWString& text, int type);

    // Timelines: the player's own first, then those of timeline modifiers.
    CKWArray<CKWTimeLine*>& GetTimeLines() override { return m_CTimeLines; }
    // A timeline that leaves the list: when it was current, timeline 0
    // becomes current; "curtl" names the current timeline's index again.
    void RemoveTimeLine(CKWTimeLine* timeline) override;
    CKWTimeLine* GetCurrentTimeLine() const { return m_pCCurrentTimeLine; }
    // The current timeline becomes timeline index; "Index out of bounds"
    // beyond the timelines.
    void SelectTimeLine(unsigned int index);
    void SetEditMode(bool edit) { m_bEdit = edit; }
    bool IsEditMode() const override { return m_bEdit; }
    bool IsRunning() const { return m_bRunning; }
    Kabelwurm::Time::IKWTimeSource* GetClock() { return m_pCTimerProvider.get(); }

    // Loads the plug-in libraries and records (and, with a reply stream,
    // describes in the message) every kind each plug-in offers.
    void LoadPlugins(CKWMessage& message);

private:
    void RegisterCommands();
    // A command, a message-box text or an argument, by the message's type.
    void ExecuteByType(CKWMessage& message);
    void Register(const char* name, CommandHandler handler);
    void ShowMessage(const CKWString& text);
    // Opens the window and makes the engine; on failure the engine stays
    // empty (or the running flag is cleared when the user cancels).
    void SetUpDisplay(bool commandsFromThread);
    // False when an exception ended it.
    bool MainLoop();
    // Takes the next event of the window: whether the viewer ends the run,
    // by closing the window or, outside edit mode, by Escape.
    bool ViewerEnds();
    // Milliseconds of one refresh of the display.
    int FramePeriod() const;
    // The time text of edit mode and -dbg.
    void DrawTimeText(int time);
    void WaitExecutingCommands(int milliseconds);
    // The progress of a recording without a window: after each frame, and
    // at its end, when its files are finished.
    void ReportRecordedFrame();
    void FinishRecording();
    void StartReaderThread();
    void StopReaderThread();
    void ReadSocket();
    bool HasReplyStream() const { return m_pIReplyStream != nullptr; }
    // Pops and returns the top argument ("FATAL: A stack underflow occurred!"
    // on an empty stack).
    CKWString PopArgument();
    unsigned int ArgumentCount() const { return m_CArguments.Size(); }
    // Numbers from command arguments: decimal, cut to the low 32 bits.
    static int ToInt(const CKWString& text);
    // False, with the failure reported, when fewer than count arguments are
    // on the stack; nothing is popped, or only the top one when asked.
    bool HasArguments(unsigned int count, const char* failure, bool popTopWhenShort = false);
    // The first entity of the name in the complexes' order, and its complex;
    // null when no complex holds one.
    IEntity* FindFirstEntity(const CKWString& name, CKWComplex** complexOut = nullptr) const;
    // The selection, the complexes and every input that refer to the entity
    // let go of it before it is released.
    void DeleteEntity(CKWComplex* complex, IEntity* entity);
    void ClearSelectionOf(IEntity* entity);
    // The "$global" entity of the global complex, or null.
    CGlobalModifier* GlobalModifier() const;
    // Before the complexes are destroyed at the end: timeline 0 alone stays
    // listed, and current.
    void DropNestedTimeLines();
    // Before the entity is destroyed: the player's selection and every
    // entity selector's let go of it.
    void ForgetEntity(IEntity* entity);
    void ReplaceComplexEverywhere(CKWComplex* old, CKWComplex* replacement);

    // Plug-ins.
    void Send(CKWMessage& message, const CKWString& text, int type);
    void EnumeratePlugin(CKWMessage& message, _sPluginInfo& plugin, bool modifiers);
    void DescribeParams(Kabelwurm::DemoSys::CKWParamBlock* block, CKWString& text);
    // An entity made to learn its kind; a factory that throws is logged.
    IEntity* CreateProbe(Kabelwurm::DemoSys::IEntityFactory* factory, unsigned int index);
    // Makes an entity of the kind in a new complex of its own and selects it;
    // a failure is reported and null returned.
    IEntity* CreateEntity(const CKWString& typeName, const CKWString& entityName, bool modifier);
    // createmodifier and createcontroller: the arguments, then CreateEntity.
    void CreateFromArguments(CKWMessage& message, bool modifier);

    // Commands (the table's order).
    void OnQuit(CKWMessage& message);
    void OnMsg(CKWMessage& message);
    void OnPush(CKWMessage& message);
    void OnLoadPlugins(CKWMessage& message);
    void OnInitEngine(CKWMessage& message);
    void OnGetPlugins(CKWMessage& message);
    void OnCreateModifier(CKWMessage& message);
    void OnConnectModifiers(CKWMessage& message);
    void OnSlots(CKWMessage& message);
    void OnOutputSlotInfo(CKWMessage& message);
    void OnNewSequencerItem(CKWMessage& message);
    void OnDrawFrame(CKWMessage& message);
    void OnCreateController(CKWMessage& message);
    void OnAttachController(CKWMessage& message);
    void OnSelectEntity(CKWMessage& message);
    void OnGetParam(CKWMessage& message);
    void OnSetParam(CKWMessage& message);
    void OnGetControllerValues(CKWMessage& message);
    void OnGetControllerKeyFrames(CKWMessage& message);
    void OnUpdateSequencerItem(CKWMessage& message);
    void OnEraseSequencerItem(CKWMessage& message);
    void OnAddControllerKeyFrame(CKWMessage& message);
    void OnUpdateControllerKeyFrame(CKWMessage& message);
    void OnPlay(CKWMessage& message);
    void OnPause(CKWMessage& message);
    void OnSetTime(CKWMessage& message);
    void OnReset(CKWMessage& message);
    void OnSetCurrentDirectory(CKWMessage& message);
    void OnDeleteControllerKeyFrame(CKWMessage& message);
    void OnDeleteConnection(CKWMessage& message);
    void OnRenameComplex(CKWMessage& message);
    void OnSetDemoLength(CKWMessage& message);
    void OnRenameEntity(CKWMessage& message);
    void OnSetSlotCount(CKWMessage& message);
    void OnGetValueSet(CKWMessage& message);
    void OnDeleteEntity(CKWMessage& message);
    void OnExportScene(CKWMessage& message);

    // The modifier whose slots "slots" and "osi" describe; a failure is
    // reported and null returned.
    Kabelwurm::DemoSys::IModifier* FindSlotModifier(const CKWString& name, const char* noModifier);
    // The selected entity's parameter of the name; a failure is reported and
    // null returned.
    Kabelwurm::DemoSys::CKWParam* FindSelectedParam(const CKWString& name, const char* nothingSelected);
    // The keyframeable controller of that name in that complex; a failure is
    // reported and null returned.
    Kabelwurm::DemoSys::CKWKeyFrameable* FindKeyFrameable(const CKWString& complexName, const CKWString& entityName);

    Kabelwurm::Common::CKWSmartPtr<vorlak::Engine> m_CEngine;
    // "QUENT_player_event", held open from the main loop's start to the end.
    std::shared_ptr<plat::os::NamedEvent> m_pPlayerEvent;
    Kabelwurm::Common::CKWSmartPtr<Kabelwurm::IO::IKWIStream<char>> m_CCommandStream;
    Kabelwurm::Common::CKWSmartPtr<Kabelwurm::Data::Serialization::CKWSerializationContext> m_CTextContext;
    bool m_bLoading = false;
    // The script being read, as its reader names it, and whether reading
    // it broke off before its end.
    CKWString m_CScriptName;
    bool m_bScriptBroken = false;
    bool m_bShowSettings = true;
    int m_iExternalWindow = 0;
    Kabelwurm::GUI::CKWWindow m_CWindow;
    Kabelwurm::GUI::CKWMessageBox m_CMessageBox;
    CKWString m_CInputMode;
    CKWString m_CInputArgument;
    std::atomic<bool> m_bRunning{true};
    CKWString m_CPluginDirectory;
    Kabelwurm::IO::IKWOStream<char>* m_pIReplyStream = nullptr;
    Kabelwurm::IO::IKWIStream<char>* m_pIInputStream = nullptr;
    Kabelwurm::IO::CKWIOServerSocketStream* m_pCSocket = nullptr;
    Kabelwurm::IO::CKWIFStream<char> m_CExecutable;
    bool m_bAutoReply = true;
    IEntity* m_pISelectedEntity = nullptr;
    IAnimatable* m_pISelectedParams = nullptr;
    Kabelwurm::Data::CKWStack<CKWString> m_CArguments;
    CKWArray<CommandHandler> m_CHandlers;
    Kabelwurm::Data::CKWMap<CKWString, int> m_CCommandNames;
    std::unique_ptr<Kabelwurm::Time::CKWTimerProvider> m_pCTimerProvider;
    CKWArray<_sPluginInfo> m_CPlugins;
    std::vector<plat::os::DynamicLibrary> m_CModules;
    std::unique_ptr<CCommandChannel> m_pCChannel;
    // Set while a recording nobody can watch runs.
    std::unique_ptr<CRecordingProgress> m_pCProgress;
    std::thread m_CReader;
    CComplexList m_CComplexes;
    CKWTimeLine* m_pCCurrentTimeLine = nullptr;
    Kabelwurm::Common::CKWSmartPtr<CKWTimeLine> m_CFirstTimeLine;
    CKWArray<CKWTimeLine*> m_CTimeLines;
    bool m_bDebug = false;
    bool m_bEdit = false;
    bool m_bLoop = false;
    // The settings dialog's picture.
    CDialogPicture m_CDialogPicture;
    float m_fAspectRatio = 4.0f / 3.0f;
    bool m_bVideo = false;
    int m_iMultisampling = 4;
    // The display preferences the engine's choice of the first display mode
    // reads.
    bool m_bFullscreen = true;
    uint16_t m_uRenderWidth = 1024;
    uint16_t m_uRenderHeight = 768;

    friend class CGlobalModifier;
};
