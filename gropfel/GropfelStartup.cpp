/*
 * Turns the player's command line into CGropfel's settings, and holds the usage text, the final
 * crash box and the archive dump. ParseCommandLine makes two passes over the tokens: the first
 * looks only for a help option or -dump and stops with 1 or 2 before any other option takes
 * effect; the second applies the options from left to right. -i opens the command stream during
 * parsing, and -dbg turns on the debug log and writes the system report into it.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include "CCommandChannel.h"
#include "CGlobalModifier.h"
#include "CGropfel.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/KWNumberText.h"
#include "Data/KWStreamOperators.h"
#include "IO/CKWIRARStream.h"
#include "IO/CKWLog.h"
#include "SystemReport.h"
#include "common/CKWEHTranslator.h"
#include "common/CKWPath.h"
#include "common/KWCommandLine.h"
#include "os/DirectoryListing.h"
#include "os/Module.h"
#include "ui/User32.h"

using namespace Kabelwurm;
using Data::KWFormatString;

namespace {

// Options text with CRLF line breaks, starting with a space; UsageText returns it.
const char kUsage[] =
    " [-i stream option] [-s] [-w] [-h] \r\n [-wh handle] [-pl directory] [-ratio value]\r\n [-dim width height] "
    "[-dbg] [-multisampling samples]\r\n\r\n  -i    Indicates the source stream for commands sent to the demo. "
    "Valid\r\n        values are either 'FILE' or 'NET'\r\n        For FILE, option indicates the file to read the "
    "commands from;\r\n        In case the file is a rar file, searches for a file 'script.txt'\r\n        inside "
    "the rar archive.\r\n        NET expects a port to listen.\r\n        If no stream is indicated, the "
    "application uses an internal\r\n        stream if there is any.\r\n  -s    Skips the demo-configuration "
    "dialog.\r\n  -w    Changes the default visualization property from fullscreen \r\n        to windowed.\r\n  "
    "-h    Shows this helptext and ignores further commandline arguments.\r\n  -wh   Provides the engine with a "
    "different window handle to use to display\r\n        images.\r\n  -pl   Indicates a nonstandard plugin "
    "directory. The directory has to exist\r\n        and must not end with a backslash.\r\n        Defaults to "
    ".\\plugins\r\n  -ratio\r\n        Indicates your monitor's ratio. Given in the form w:h. \r\n        Examples: "
    "4:3, 16:10 or 16:9.\r\n  -dim  Indicates render width and height. These values must not be nondefault\r\n    "
    "    values.\r\n  -dbg  Plot diagnostic information into a debug log.\r\n  -multisampling\r\n        If given "
    "indicates the preferred number of subsamples to take per pixel\r\n        in the resaterization stage. \r\n    "
    "    Examples: 2, 4 or 8.\r\n        ";

}  // namespace

const char* CGropfel::UsageText() { return kUsage; }

// The trailing 2 is passed through to CKWMessageBox::Show unchanged.
void ShowFinalBox(const char* text) {
    Kabelwurm::GUI::CKWMessageBox box;
    box.Show(CKWString("Gropfel.W32"), CKWString(text), CKWString("An exception occurred. Terminating."), 2);
}

const char kUnknownCrashText[] =
    "Due to incompetence the reason of the crash could not be evaluated. We are happy that you chose Kabelwurm "
    "though. Have a nicer day.";

// Returns 0 to go on, 1 after a help option or a fatal option error, and 2 after -dump.
int CGropfel::ParseCommandLine(const char* commandLine) {
    Data::CKWArray<Common::CKWSmartPtr<CKWString>> tokens = Common::SplitCommandLine(commandLine);
    auto is = [&](unsigned int i, const char* option) { return *tokens[i] == CKWString(option); };
    // True when the count tokens after i exist: for "-i FILE x", i = 0 and count = 2 gives 2 < 3.
    auto hasArguments = [&](unsigned int i, unsigned int count) { return i + count < tokens.Size(); };

    // A separate first pass lets a help option anywhere win over earlier options that would fail
    // or open streams.
    for (unsigned int i = 0; i < tokens.Size(); ++i) {
        // "--help" as every Linux program takes it.
        if (is(i, "-h") || is(i, "/?") || is(i, "--help")) return 1;
        if (is(i, "-dump")) {
            // ParseCommandLine returns 2 even when DumpArchive finds no archive and writes
            // nothing.
            DumpArchive();
            return 2;
        }
    }
    // The loop does not step past an option's arguments, so those tokens are also compared against
    // the option names on later iterations.
    for (unsigned int i = 0; i < tokens.Size(); ++i) {
        if (is(i, "-w")) {
            m_bFullscreen = false;
        } else if (is(i, "-s")) {
            m_bShowSettings = false;
        } else if (is(i, "-i")) {
            if (!hasArguments(i, 2)) {
                ShowMessage(CKWString("Option -i: Invalid arguments."));
                return 1;
            }
            // Cut to the buffers the options have always had.
            m_CInputMode = tokens[i + 1]->SubString(0, 19);
            m_CInputArgument = tokens[i + 2]->SubString(0, 255);
            // Opens the stream from the mode and argument just stored; a failure stops parsing
            // with 1.
            if (OpenCommandStream() != 0) {
                ShowMessage(CKWString("Option -i: Invalid arguments."));
                return 1;
            }
        } else if (is(i, "-wh")) {
            if (!hasArguments(i, 1)) {
                ShowMessage(CKWString("You have to specify a valid window handle after the -wh option."));
                // A missing handle only shows a message and parsing goes on, unlike -i and -dim,
                // which stop.
                continue;
            }
            const int64_t handle = Data::KWReadInt64(tokens[i + 1]->GetText());
            // A bad handle goes to the error log instead of a message box, and stops parsing with
            // 1.
            if (handle < 1) {
                using Data::operator<<;
                *IO::CKWLog::Instance()->Error() << "Handle '" << *tokens[i + 1] << "' can not be used!\r\nUsage: "
                                                 << *tokens[0];
                return 1;
            }
            // The int64 value is narrowed to int.
            m_iExternalWindow = static_cast<int>(handle);
        } else if (is(i, "-pl")) {
            if (!hasArguments(i, 1)) {
                ShowMessage(CKWString("You have to specify a valid plugin dir after the -pl option."));
                continue;
            }
            CKWString directory(*tokens[i + 1]);
            // Strips one trailing backslash only when something precedes it, so "\" alone is kept;
            // "C:\plugins\" is checked as "C:\plugins".
            if (directory.GetLength() > 1 && directory.GetAt(static_cast<int>(directory.GetLength()) - 1) == '\\')
                directory = directory.SubString(0, static_cast<int>(directory.GetLength()) - 1);
            // Only the existence check uses the stripped text; the stored value is the token as
            // given. When the folder does not exist, the default is kept without a message.
            if (plat::os::IsDirectory(directory.GetText())) m_CPluginDirectory = *tokens[i + 1];
        } else if (is(i, "-dim")) {
            if (!hasArguments(i, 2)) {
                ShowMessage(CKWString("Option -dim: Insufficient arguments."));
                return 1;
            }
            const int64_t width = Data::KWReadInt64(tokens[i + 1]->GetText());
            const int64_t height = Data::KWReadInt64(tokens[i + 2]->GetText());
            // The range 1..65535 makes the uint16_t casts below lossless.
            if (width < 1 || width > 65535 || height < 1 || height > 65535) {
                ShowMessage(CKWString("Option -dim: invalid arguments."));
                return 1;
            }
            m_uRenderWidth = static_cast<uint16_t>(width);
            m_uRenderHeight = static_cast<uint16_t>(height);
        } else if (is(i, "-ratio")) {
            if (!hasArguments(i, 1)) {
                ShowMessage(CKWString("Option -ratio: Insufficient arguments."));
                return 1;
            }
            const CKWString& ratio = *tokens[i + 1];
            const int colon = ratio.Find(":");
            const int w = Data::KWReadInt32(ratio.GetText());
            const int h = colon > 0 ? Data::KWReadInt32(ratio.GetText() + colon + 1) : 0;
            // The colon must have text before it. For "16:9", colon is 2, w reads as 16 and h as
            // 9, so the ratio is about 1.778.
            if (colon < 1 || w <= 0 || h <= 0) {
                ShowMessage(CKWString("Option -ratio: argument such as 16:9 expected."));
                continue;
            }
            m_fAspectRatio = static_cast<float>(static_cast<double>(static_cast<float>(w)) / static_cast<float>(h));
        } else if (is(i, "-video")) {
            m_bVideo = true;
        } else if (is(i, "-multisampling")) {
            // A missing count is ignored silently.
            if (!hasArguments(i, 1)) continue;
            const int samples = Data::KWReadInt32(tokens[i + 1]->GetText());
            // Zero is accepted.
            if (samples < 0) {
                ShowMessage(CKWString("Option -multisampling: expected a positive integer as argument."));
                continue;
            }
            m_iMultisampling = samples;
        } else if (is(i, "-waitforprocessattach")) {
            m_CMessageBox.Show(CKWString("Thy bidding is my shelter"), CKWString("I am ready when you are"));
        } else if (is(i, "-dbg")) {
            m_bDebug = true;
            // The debug log is enabled before it is written to, so the greeting and the report
            // land in it. LogSystemInfo can throw CKWException when the memory status cannot be
            // read.
            IO::CKWLog::Instance()->EnableDebugLog();
            using Data::operator<<;
            *IO::CKWLog::Instance()->Debug() << "[Gropfel] Debug mode enabled!\r\n";
            LogSystemInfo(IO::CKWLog::Instance()->Debug());
        }
    }
    return 0;
}

void CGropfel::DumpArchive() {
    // Opens the running executable only if it is not open yet.
    if (!m_CExecutable.IsOpen()) m_CExecutable.Open(plat::os::ExecutablePath().c_str());
    const char* archive = nullptr;
    int size = 0;
    // Without an appended archive the method returns without a message.
    if (!IO::KWFindAppendedArchive(m_CExecutable.GetData(), m_CExecutable.GetSize(), archive, size))
        return;
    IO::CKWOFStream<char> output(CKWString("demo.rar"), 0x04);
    const int written = output.Write(archive, size);
    // Reports the byte count Write returned.
    ShowMessage(KWFormatString("Dumped %s. %d bytes written.", "demo.rar", written));
}
