/*
 * Starts the player program in a fresh temporary folder for each run and checks how it starts and
 * ends: option parsing and the usage text, scripts read from plain files, archives, pipes and an
 * archive appended to the program, the exit status for each way a run can end, the usage box on a
 * virtual desktop, and the plug-in enumeration over the player's command protocol. Script and
 * ArchiveWithScript build the inputs. RunProgram hands back the exit status and standard error,
 * which most checks search with Contains. The PackedProgram fixture packs the program before each
 * of its tests, and Plugins fills its plug-in folder before its player starts.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CGropfel.h"
#include "PlayerProcess.h"
#include "VirtualDisplay.h"
#include "rar/CRarArchiveWriter.h"

namespace {

using plat::os::testing::TemporaryDirectory;

// Builds a two-frame script: a message carrying the given text, then a quit command. A run that
// reads it shows the text and ends without an editor, and the tests later find that text in
// standard error behind "Message box - Message".
std::string Script(const std::string& message) {
    return PlayerProcess::Frame(2, message) + PlayerProcess::Frame(1, "quit");
}

// Wraps a script in an archive with one member named script.txt, the name the player's own help
// asks an archive to hold. The member's bytes are the script's characters unchanged.
std::vector<uint8_t> ArchiveWithScript(const std::string& script) {
    Tools::Rar::SRarMember member;
    member.name = "script.txt";
    member.data.assign(script.begin(), script.end());
    return Tools::Rar::WriteRarArchive({member}).bytes;
}

// Only an address given in full opens the player to other machines.
TEST(Startup, TheEditorPortListensOnLoopbackUnlessAnAddressIsGiven) {
    const struct {
        const char* argument;
        bool accepted;
        const char* host;
        int port;
    } cases[] = {
        {"4000", true, "127.0.0.1", 4000},
        {":4000", true, "127.0.0.1", 4000},
        {"0.0.0.0:4000", true, "0.0.0.0", 4000},
        {"localhost:65535", true, "localhost", 65535},
        {"127.0.0.1:1", true, "127.0.0.1", 1},
        {"127.0.0.1:0", false, "", 0},
        {":65536", false, "", 0},
        {"host:", false, "", 0},
        {"", false, "", 0},
        {"-4000", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        CKWString host;
        int port = 0;
        // ASSERT stops the whole test at the first wrong verdict, so host and port are never
        // compared after an unexpected result.
        ASSERT_EQ(CGropfel::ParseListenAddress(c.argument, host, port), c.accepted);
        // For a refused argument only the return value counts; its host and port columns are not
        // compared.
        if (!c.accepted) continue;
        EXPECT_STREQ(host.GetText(), c.host);
        EXPECT_EQ(port, c.port);
    }
}

TEST(Startup, UsageAndOptionErrors) {
    // Each row runs the player once and checks its exit status and the texts that must appear in
    // standard error. Status 1 goes with the usage and with options refused outright. The last
    // row's refusals only warn, so that run reaches its script and ends with 0.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> shown;
    } cases[] = {
        {{"-h"}, 1, {"Demosystem options", "Usage: " + PlayerProgram() + "  [-i stream option]", "-multisampling"}},
        {{"-H", "-dump"}, 1, {"Demosystem options"}},
        {{"-i", "FILE"}, 1, {"Option -i: Invalid arguments.", "Demosystem options"}},
        {{"-dim", "0", "100"}, 1, {"Option -dim: invalid arguments.", "Demosystem options"}},
        {{"-dim", "640"}, 1, {"Option -dim: Insufficient arguments."}},
        {{"-ratio"}, 1, {"Option -ratio: Insufficient arguments."}},
        {{"-wh", "0"}, 1, {"Demosystem options"}},
        // Refused values that let the run go on: it then needs a script.
        {{"-ratio", "16", "-multisampling", "-2", "-i", "FILE", "script.txt", "-s", "-w", "-wh"},
         0,
         {"Option -ratio: argument such as 16:9 expected.",
          "Option -multisampling: expected a positive integer as argument.",
          "You have to specify a valid window handle after the -wh option.", "from the script"}},
    };
    for (const Case& c : cases) {
        TemporaryDirectory folder;
        // Every row's folder holds script.txt, because the last row's run goes on past its refused
        // options and needs a script to play.
        folder.AddFile("script.txt", Script("from the script"));
        const ProgramRun run = RunProgram(PlayerProgram(), c.arguments, folder);
        // The first argument labels any failure of this row.
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(run.status, c.status) << run.errorOutput;
        for (const std::string& text : c.shown) EXPECT_TRUE(Contains(run.errorOutput, text)) << text;
    }
}

// Headless, the usage box is written to standard error line for line as the
// box shows it, whichever way help is asked for.
TEST(Startup, TheUsageTextKeepsItsLinesOnStandardError) {
    // Builds the expected standard error from the same usage text the box shows, with the prefix
    // that headless message boxes carry when written out.
    std::string usage = std::string("Message box - Demosystem options - Usage: ") + PlayerProgram() + " " +
                        CGropfel::UsageText();
    // Turns each CR LF into a lone LF. Erasing the CR at the found offset leaves the LF there, and
    // the next search starts on it, so "a\r\nb" becomes "a\nb".
    for (size_t at = usage.find("\r\n"); at != std::string::npos; at = usage.find("\r\n", at)) usage.erase(at, 1);
    // Cuts trailing spaces and line breaks, and the next line puts one LF back. The match then
    // demands that the usage's last line end exactly there, whatever padding the usage text
    // carries.
    usage.erase(usage.find_last_not_of(" \n") + 1);
    usage += "\n";
    // Checks the expectation itself: the options must be broken over separate lines, or the
    // comparisons below would not test line-for-line output.
    ASSERT_TRUE(Contains(usage, "\n [-wh handle] [-pl directory] [-ratio value]\n [-dim width height]"));
    // Four ways to ask for help, among them upper case and a slash form after another option. A
    // -dump given after help must not be acted on, which the demo.rar check below confirms.
    const std::vector<std::string> asks[] = {{"-h"}, {"--help"}, {"--HELP", "-dump"}, {"-s", "/?"}};
    for (const std::vector<std::string>& arguments : asks) {
        SCOPED_TRACE(arguments.front());
        TemporaryDirectory folder;
        const ProgramRun run = RunProgram(PlayerProgram(), arguments, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.errorOutput, usage)) << run.errorOutput;
        EXPECT_EQ(folder.ReadFile("demo.rar"), "");
    }
}

TEST(Startup, AnUnusableWindowHandleIsLoggedWithTheUsage) {
    TemporaryDirectory folder;
    // The run's status is ignored; only the log written into the folder is checked, with a CR LF
    // between the refusal and the usage.
    RunProgram(PlayerProgram(), {"-wh", "0"}, folder);
    EXPECT_TRUE(Contains(folder.ReadFile("Error.log"), "Handle '0' can not be used!\r\nUsage: gropfel"));
}

// The same script runs from a plain file, from an archive file and from the
// archive appended to the program.
TEST(Startup, AScriptRunsFromAPlainFile) {
    TemporaryDirectory plain;
    // The file is stored under mixed-case names with a forward slash. The argument names it in
    // lower case with a backslash and gives the source kind as "file", so the run passes only if
    // the player finds the file from that spelling.
    plain.AddFile("Scripts/Demo.txt", Script("from the script"));
    const ProgramRun fromFile = RunProgram(PlayerProgram(), {"-i", "file", "scripts\\demo.txt", "-s", "-w"}, plain);
    EXPECT_EQ(fromFile.status, 0);
    // The script's message frame comes out as a headless box on standard error.
    EXPECT_TRUE(Contains(fromFile.errorOutput, "Message box - Message")) << fromFile.errorOutput;
    EXPECT_TRUE(Contains(fromFile.errorOutput, "from the script"));
}

TEST(Startup, AScriptRunsFromAnArchiveFile) {
    // The same two-frame script inside an archive, written as raw bytes into demo.rar, so the
    // player must unpack it to find script.txt.
    const std::vector<uint8_t> archive = ArchiveWithScript(Script("from the script"));
    TemporaryDirectory rar;
    rar.AddFile("demo.rar", std::string(archive.begin(), archive.end()));
    const ProgramRun fromArchive = RunProgram(PlayerProgram(), {"-i", "FILE", "demo.rar", "-s", "-w"}, rar);
    EXPECT_EQ(fromArchive.status, 0);
    EXPECT_TRUE(Contains(fromArchive.errorOutput, "from the script")) << fromArchive.errorOutput;
}

// A script handed over through a pipe, on standard input or as a shell's
// process substitution gives it, plays as the same bytes in a file do: the
// player read nothing of a pipe, and ended as if the script were empty.
TEST(Startup, AScriptRunsFromAPipe) {
    // Quotes the program path for bash, so a build path with spaces stays one word.
    const std::string player = "'" + PlayerProgram() + "'";
    // The first form reads the file directly. The second feeds it through a pipe on standard
    // input, with exec so the shell is replaced and the reported status is the player's own. The
    // third uses a process substitution, which bash hands over as a path to a pipe.
    const std::string forms[] = {
        player + " -i FILE script.txt -s -w",
        "cat script.txt | exec " + player + " -i FILE /dev/stdin -s -w",
        "exec " + player + " -i FILE <(cat script.txt) -s -w",
    };
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        TemporaryDirectory folder;
        folder.AddFile("script.txt", Script("from the script"));
        // Each form runs under bash -c in the folder holding script.txt, so the relative name
        // resolves.
        const ProgramRun run = RunProgram("/bin/bash", {"-c", form}, folder);
        EXPECT_EQ(run.status, kExitEnded) << run.errorOutput;
        // The whole box line, up to its line break, must match, so the message has to arrive
        // complete.
        EXPECT_TRUE(Contains(run.errorOutput, "Message box - Message - Please read the message below. - from the script\n")) << run.errorOutput;
    }
}

// A script that breaks off part way (a field beyond the protocol's limit)
// plays what was read before, says which script and where reading stopped,
// and ends with a status of its own. The commands after the break are not
// run.
TEST(Startup, AScriptThatBreaksOffPlaysWhatWasReadAndEndsWithItsOwnStatus) {
    // Three framed messages that set a demo length of 300 and start playing. On its own this
    // script ends normally, as the last check of this test shows.
    const std::string script = PlayerProcess::Frame(3, "300") + PlayerProcess::Frame(1, "setdemolength") +
                               PlayerProcess::Frame(1, "play");
    // Appends a hand-built fourth message whose 300-byte field exceeds the protocol's limit, then
    // a message frame with the text "after". The expected reports name the hand-built one as
    // message 4.
    const std::string broken = script + "9;2;" + std::string(300, 'x') + ";" + PlayerProcess::Frame(2, "after");
    // The same broken bytes as script.txt inside an archive, so the file reader and the archive
    // reader must both stop at the same message.
    const std::vector<uint8_t> archive = ArchiveWithScript(broken);
    // The report names its source: the file name for a plain file, and "script.txt of demo.rar"
    // for a member of an archive.
    const struct {
        const char* source;
        std::vector<std::string> arguments;
        const char* where;
    } cases[] = {
        {"plain file", {"-i", "FILE", "broken.txt", "-s", "-w"},
         "Reading the script 'broken.txt' stopped at its message 4, at byte 36."},
        {"archive", {"-i", "FILE", "demo.rar", "-s", "-w"},
         "Reading the script 'script.txt of demo.rar' stopped at its message 4, at byte 36."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TemporaryDirectory folder;
        // Both inputs go into every folder; the arguments decide which one is read.
        folder.AddFile("broken.txt", broken);
        folder.AddFile("demo.rar", std::string(archive.begin(), archive.end()));
        const ProgramRun run = RunProgram(PlayerProgram(), c.arguments, folder);
        EXPECT_EQ(run.status, kExitScriptBroken) << run.errorOutput;
        EXPECT_TRUE(Contains(run.errorOutput, "Listening thread has been terminated due to an exception."))
            << run.errorOutput;
        EXPECT_TRUE(Contains(run.errorOutput, c.where)) << run.errorOutput;
        // "after" appears only in the frame past the break, so its absence shows that nothing
        // beyond the break reached the output.
        EXPECT_FALSE(Contains(run.errorOutput, "after")) << run.errorOutput;
    }
    // The same script whole ends as asked.
    TemporaryDirectory folder;
    // A fresh folder holding only the unbroken script, so its status tells a normal end apart from
    // the broken-script status.
    folder.AddFile("whole.txt", script);
    EXPECT_EQ(RunProgram(PlayerProgram(), {"-i", "FILE", "whole.txt", "-s", "-w"}, folder).status, kExitEnded);
}

// Whether the text holds a byte that is no printing character (tabs and line
// breaks print), the first such byte's offset in the message.
::testing::AssertionResult Printable(const std::string& text) {
    // Walks the bytes and fails on the first one that is a control character other than tab, CR or
    // LF, on DEL, or on any byte from 0x80 up, so UTF-8 text beyond ASCII fails as well. For
    // "a\x1B[2J" it reports byte 27 at 1.
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F || byte >= 0x80)
            return ::testing::AssertionFailure() << "byte " << static_cast<int>(byte) << " at " << at << ": " << text;
    }
    return ::testing::AssertionSuccess();
}

// A script that ends, or breaks off, without ever starting its demo leaves
// nothing to play: the player says which script in one line and ends at
// once, a broken script with its status and a whole one with a status of
// its own. What it ran still ran. What a broken script quotes of its bytes
// in its box reaches the terminal and the error log escaped.
TEST(Startup, AScriptThatNeverStartsTheDemoSaysSoAndEnds) {
    // Bytes of every kind in one field far over the protocol's limit, from a
    // terminal's commands to clear the screen and write in red on.
    std::string noise = "\x1B[2J\x1B[31m";
    // Appends 600 bytes from (i * 37 + 11) % 256: i = 0 gives 11 and i = 1 gives 48. Because 37 is
    // odd, any 256 consecutive steps produce every byte value once, so all values occur. Each ';'
    // becomes a space so the noise stays one field, ';' being the separator between fields in the
    // hand-built frame above.
    for (int i = 0; i < 600; ++i) noise += static_cast<char>((i * 37 + 11) % 256 == ';' ? ' ' : (i * 37 + 11) % 256);
    // Four scripts that never send play: noise that breaks the reader, an empty file, text that
    // holds no frame, and real commands without play. Only the noise gets kExitScriptBroken; the
    // other three end with kExitNeverStarted.
    const struct {
        const char* name;
        std::string script;
        int status;
        const char* shown;
    } cases[] = {
        {"random bytes", noise, kExitScriptBroken, "Listening thread has been terminated due to an exception."},
        {"an empty file", "", kExitNeverStarted, nullptr},
        {"plain text", "Play the demo, please.\n", kExitNeverStarted, nullptr},
        {"commands without play", PlayerProcess::Framed("setdemolength", {"300"}) + PlayerProcess::Frame(2, "loaded"),
         kExitNeverStarted, "loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        // Saved as script.bin, the name the one-line report must quote.
        folder.AddFile("script.bin", c.script);
        const ProgramRun run = RunProgram(PlayerProgram(), {"-i", "FILE", "script.bin", "-s", "-w"}, folder);
        EXPECT_EQ(run.status, c.status) << run.errorOutput;
        EXPECT_TRUE(Contains(run.errorOutput, "There is nothing to play. - The script 'script.bin' ended without "
                                              "starting the demo.\n"))
            << run.errorOutput;
        // Only rows with a text of their own check it. "loaded" shows that the message frame
        // before the end still ran.
        if (c.shown != nullptr) {
            EXPECT_TRUE(Contains(run.errorOutput, c.shown)) << run.errorOutput;
        }
        // Standard error and Error.log must hold only printable bytes, so the escape sequences and
        // high bytes the noise quotes must reach them escaped.
        EXPECT_TRUE(Printable(run.errorOutput));
        EXPECT_TRUE(Printable(folder.ReadFile("Error.log")));
    }
}

// Typed in a terminal on a desktop, -h shows the usage in its box and on the
// terminal as well; Return closes the box and the player ends.
TEST(Startup, TheUsageShowsOnTheTerminalAsWellAsInItsBox) {
    // A virtual X display for the box; the test cannot go on without it.
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    int terminal = -1;
    int side = -1;
    // A pseudo-terminal pair. The player gets the side end as its terminal, and the test reads
    // what it writes from the other end.
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    // ttyname gives the side end's device path, which is passed to ChildProcess below.
    const std::string sideName = ttyname(side);
    // The environment of a desktop session on this display.
    std::vector<std::pair<std::string, std::string>> environment = OnDesktop(display.Name());
    // Shown in a box on the desktop, not only written out.
    for (auto& [name, value] : environment)
        if (name == "GROPFEL_MSGBOX") value = "";
    TemporaryDirectory folder;
    plat::os::testing::ChildProcess player(PlayerProgram(), {"-h"}, folder.Path(), environment, sideName);
    // The test's copy of the side end is closed once the player has been started, so the player
    // alone holds it. After the player ends, reads on the other end stop returning data and the
    // drain loop below breaks instead of waiting.
    close(side);

    std::string shown;
    // Each try drains whatever the terminal end has ready, using poll with a zero timeout so
    // nothing blocks, and succeeds once the awaited text is among what was read. Within repeats
    // the try up to its 60000 limit.
    const bool written = Within(60000, [&] {
        pollfd readable{terminal, POLLIN, 0};
        char block[4096];
        while (poll(&readable, 1, 0) > 0) {
            const ssize_t read = ::read(terminal, block, sizeof block);
            if (read <= 0) break;
            shown.append(block, static_cast<size_t>(read));
        }
        return Contains(shown, "Examples: 2, 4 or 8.");
    });
    EXPECT_TRUE(written) << shown;
    // The terminal copy carries the same prefix as the headless output.
    EXPECT_TRUE(Contains(shown, "Message box - Demosystem options - Usage: " + PlayerProgram())) << shown;
    // Waits until the box's window is viewable on the display before sending it a key.
    EXPECT_TRUE(Within(60000, [&] { return display.WindowPlace("Demosystem options", 0).viewable; }));
    // PressKey must report 1 for the box it found and sent Return to.
    EXPECT_EQ(display.PressKey("Demosystem options", "Return", 0), 1);
    // Return closes the box, and the player then ends with the usage status.
    EXPECT_EQ(player.Wait(60000), kExitUsage) << shown;
    close(terminal);
}

// Without a sound device the terminal shows the player's own line only, and
// only once a tune plays: the sound library's messages go to the debug log.
TEST(Startup, AMissingSoundDeviceGetsOneLineOfOursOnlyWhenATunePlays) {
    // SDL's well-known variables pick the ALSA backend and a device name that does not exist, with
    // GROPFEL_AUDIO set to sdl.
    const std::vector<std::pair<std::string, std::string>> noDevice{
        {"GROPFEL_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "no_such_device"}};
    // The same three-frame script that starts the demo, so the second row reaches a playing tune.
    const std::string playing = PlayerProcess::Frame(3, "300") + PlayerProcess::Frame(1, "setdemolength") +
                                PlayerProcess::Frame(1, "play");
    // The usage run never plays a tune and must print no sound line. The playing run with -dbg
    // must print exactly one.
    const struct {
        const char* run;
        std::vector<std::string> arguments;
        int status;
        int soundLines;
    } cases[] = {
        {"usage", {"-h"}, kExitUsage, 0},
        {"a script that plays", {"-i", "FILE", "play.txt", "-s", "-w", "-dbg"}, kExitEnded, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        TemporaryDirectory folder;
        folder.AddFile("play.txt", playing);
        const ProgramRun run = RunProgram(PlayerProgram(), c.arguments, folder, noDevice);
        EXPECT_EQ(run.status, c.status) << run.errorOutput;
        int soundLines = 0;
        // Counts occurrences of "sound: ", resuming one byte past each hit. One reported line
        // gives 1; a repeated message would give 2.
        for (size_t at = run.errorOutput.find("sound: "); at != std::string::npos;
             at = run.errorOutput.find("sound: ", at + 1))
            ++soundLines;
        EXPECT_EQ(soundLines, c.soundLines) << run.errorOutput;
        // "ALSA lib" starts the ALSA library's own messages, and none of them may reach standard
        // error.
        EXPECT_FALSE(Contains(run.errorOutput, "ALSA lib")) << run.errorOutput;
        if (c.soundLines != 0) {
            // With -dbg, those library messages are expected in Debug.log instead.
            EXPECT_TRUE(Contains(folder.ReadFile("Debug.log"), "ALSA lib "));
        }
    }
}

// A folder holding the player packed with a script as "demo".
class PackedProgram : public ::testing::Test {
protected:
    // Packs the player together with the assets folder into demo before each test of this fixture.
    // A failed pack stops the test before its body runs.
    void SetUp() override {
        m_CPacked.AddFile("assets/script.txt", Script("from the script"));
        // DEMOPACK_PROGRAM is given the player, the assets folder and the name demo, and runs
        // inside the fixture's folder.
        const ProgramRun pack = RunProgram(DEMOPACK_PROGRAM, {PlayerProgram(), "assets", "demo"}, m_CPacked);
        ASSERT_EQ(pack.status, 0) << pack.errorOutput;
    }

    // The fixture's folder: it holds assets/script.txt before packing and demo after, and each
    // test runs inside it.
    TemporaryDirectory m_CPacked;
};

TEST_F(PackedProgram, RunsTheScriptAppendedToIt) {
    // No -i is given, so the script must come from the archive appended to demo.
    const ProgramRun fromProgram = RunProgram(m_CPacked / "demo", {"-s", "-w"}, m_CPacked);
    EXPECT_EQ(fromProgram.status, 0);
    EXPECT_TRUE(Contains(fromProgram.errorOutput, "from the script")) << fromProgram.errorOutput;
}

TEST_F(PackedProgram, DumpWritesTheAppendedArchiveOut) {
    // -dump on the packed program writes the appended archive out as demo.rar and ends with status
    // 1.
    const ProgramRun dump = RunProgram(m_CPacked / "demo", {"-dump"}, m_CPacked);
    EXPECT_EQ(dump.status, 1);
    const std::string dumped = m_CPacked.ReadFile("demo.rar");
    // The report quotes a byte count, which must match the size of the file actually written.
    EXPECT_TRUE(Contains(dump.errorOutput, "Dumped demo.rar. " + std::to_string(dumped.size()) + " bytes written."))
        << dump.errorOutput;
    const std::string whole = m_CPacked.ReadFile("demo");
    // The dumped bytes must equal the packed program's tail just before its last four bytes, so
    // the archive sits right before a four-byte trailer. For a 1000-byte demo and a 200-byte dump,
    // bytes 796 to 995 are compared.
    EXPECT_EQ(whole.substr(whole.size() - 4 - dumped.size(), dumped.size()), dumped);
}

// A program without an archive dumps nothing and has no script to run.
TEST(Startup, DumpWithoutAnAppendedArchiveWritesNothing) {
    TemporaryDirectory bare;
    // The plain program has no appended archive, so -dump still ends with 1 and demo.rar must read
    // as empty.
    EXPECT_EQ(RunProgram(PlayerProgram(), {"-dump"}, bare).status, 1);
    EXPECT_EQ(bare.ReadFile("demo.rar"), "");
}

// The box's failure reaches the shell too.
TEST(Startup, MissingScriptEndsWithTheExceptionBox) {
    TemporaryDirectory folder;
    // A script file that does not exist ends the run through the exception box with
    // kExitException, and the box text quotes the file name.
    const ProgramRun run = RunProgram(PlayerProgram(), {"-i", "FILE", "missing.txt", "-s", "-w"}, folder);
    EXPECT_EQ(run.status, kExitException);
    EXPECT_TRUE(Contains(run.errorOutput, "An exception occurred. Terminating.")) << run.errorOutput;
    EXPECT_TRUE(Contains(run.errorOutput, "Filename: 'missing.txt'"));
}

// A program without a production, started without -i, says so and how to
// give one, and fails; so does one whose appended length is damaged.
TEST(Startup, WithoutAProductionThePlayerSaysHowToGiveOneAndFails) {
    TemporaryDirectory folder;
    // A length far beyond the file's size in the last four bytes.
    const std::string damagedProgram = folder / "damaged";
    // Copies the player into the fresh folder as damaged; copy_file fails if the target already
    // exists.
    std::filesystem::copy_file(PlayerProgram(), damagedProgram);
    // Opens the copy for appending in binary mode and writes four bytes, which become the
    // program's last four.
    std::ofstream(damagedProgram, std::ios::binary | std::ios::app) << std::string("\xff\xff\xff\x7f", 4);
    // Each expected line carries its surrounding line breaks, so the message must come out as
    // these separate lines.
    const char* const lines[] = {
        "There is no production in this program, and none was given.\n",
        "\nPlay a script with -i FILE script.txt (or an archive holding script.txt: -i FILE demo.rar),\n",
        "\nor let an editor drive the player with -i NET 4000 (the port to listen on).\n",
        "\n-h shows every option.\n",
    };
    // The plain program and the damaged copy must give the same message and kExitNoProduction.
    for (const std::string& program : {PlayerProgram(), damagedProgram}) {
        SCOPED_TRACE(program);
        // -s and -w without -i: nothing names a script.
        const ProgramRun run = RunProgram(program, {"-s", "-w"}, folder);
        EXPECT_EQ(run.status, kExitNoProduction);
        for (const char* line : lines) EXPECT_TRUE(Contains(run.errorOutput, line)) << line << run.errorOutput;
    }
}

// Without a display device nothing can be played: the box says so and the
// program fails.
TEST(Startup, WithoutADisplayDeviceThePlayerFails) {
    TemporaryDirectory folder;
    folder.AddFile("script.txt", Script("from the script"));
    // SDL_VIDEODRIVER is set to none, under which the test expects no display device to be found,
    // so the run fails at init with kExitNoDisplay.
    const ProgramRun run =
        RunProgram(PlayerProgram(), {"-i", "FILE", "script.txt", "-s", "-w"}, folder, {{"SDL_VIDEODRIVER", "none"}});
    EXPECT_EQ(run.status, kExitNoDisplay);
    EXPECT_TRUE(Contains(run.errorOutput, "Error at init")) << run.errorOutput;
    EXPECT_TRUE(Contains(run.errorOutput, "Could not initialise DirectX")) << run.errorOutput;
}

// A player whose plug-in folder holds the test plug-in and a file that is no
// library.
class Plugins : public ::testing::Test {
protected:
    // Fills the given folder with a copy of the test plug-in library and a broken.so holding plain
    // text, then returns the folder's path for the -pl option.
    static std::string Filled(const TemporaryDirectory& folder) {
        std::filesystem::copy_file(TEST_PLUGIN_FIRST, folder / "testplugin.so");
        // A file that cannot be loaded as a library. The expected list below shows the enumeration
        // going on past it, with no block of its own.
        folder.AddFile("broken.so", "not a library");
        return folder.Path();
    }

    // Declared before m_player. Members are built in declaration order, so the folder exists and
    // is filled before the player starts with it. They are destroyed in reverse, so the player
    // goes before the folder is removed.
    TemporaryDirectory m_CPlugins;
    // Starts the player with -pl pointing at the filled folder; each test then talks to it through
    // Command.
    PlayerProcess m_player{{"-pl", Filled(m_CPlugins)}};
};

TEST_F(Plugins, LibrariesInThePluginFolderAreListedWithTheBuiltInKinds) {
    // Stops the test if the player could not be reached.
    ASSERT_TRUE(m_player.IsConnected());

    // An enumeration before the libraries are loaded lists the built-in kinds.
    EXPECT_EQ(m_player.Command("getplugins").size(), 110u);
    // The first load. Its replies, normalised as a whole, are the baseline for the second load.
    const std::vector<PlayerReply> loaded = m_player.Command("loadplugins");
    ASSERT_FALSE(loaded.empty());
    // Replies carry a type as well as text: the list opens with type 4 and ends with an OK of type
    // 5.
    EXPECT_EQ(loaded.front(), (PlayerReply{4, "(EnumStart)"}));
    EXPECT_EQ(loaded.back(), (PlayerReply{5, "OK"}));
    // Loading again lists every library once still; only the default name
    // of the render texture made to list its kind counts on.
    const auto numbered = [](std::vector<PlayerReply> replies) {
        for (PlayerReply& reply : replies) {
            const size_t at = reply.text.find("<RENDERTEXTURE");
            if (at != std::string::npos) reply.text.erase(at + 14, reply.text.find('>', at) - at - 14);
        }
        return replies;
    };
    EXPECT_EQ(numbered(m_player.Command("loadplugins")), numbered(loaded));

    // The list after both loads, now including the plug-in folder's libraries. Only the texts go
    // into the comparison with the expected list; the final type is checked on its own.
    const std::vector<PlayerReply> listed = m_player.Command("getplugins");
    std::vector<std::string> texts;
    for (const PlayerReply& reply : listed) texts.push_back(reply.text);
    // Parameter lines are runs of five ';'-ended fields: name, type, default, FIXEDSET or
    // NONFIXEDSET, and a range or a list of choices. gizmo holds the last four fields of a group
    // heading, so "Name;" + gizmo opens a group of parameters.
    const std::string gizmo = "class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,class Kabelwurm::DemoSys::CKWGizmo>;<N/A>;FIXEDSET;<N/A>;";
    // Type fields for float, int, bool and enumeration parameters, each ending in ';' so that a
    // default value follows directly.
    const std::string f = "class Kabelwurm::Data::CKWObject<float,float>;";
    const std::string i = "class Kabelwurm::Data::CKWObject<int,int>;";
    const std::string b = "class Kabelwurm::Data::CKWObject<bool,bool>;";
    const std::string e = "class Kabelwurm::Data::CKWEnum;";
    // Choice lists shared by several kinds: image file filters, long and short blend names, and
    // address modes.
    const std::string images =
        "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp|TGA Files (*.tga)|*.tga|PNG Files (*.png)|*.png|All "
        "Files (*.*)|*.*;";
    const std::string blends =
        "Zero,One,Source Color,Inverse Source Color,Source Alpha,Inverse Source Alpha,Destination Alpha,Inverse "
        "Destination Alpha,Destination Color,Inverse Destination Color,Source alpha saturated,Both Source Alpha,Both "
        "Inverse Source Alpha,Blend Factor,Inverse Blend Factor";
    const std::string modes = "Wrap,Mirror,Clamp,Border,Mirror Once";
    // Input lines are runs of three fields: an empty one, then the class name twice. renderables
    // is one such input, which other kinds repeat as needed.
    const std::string renderables = ";class vorlak::IAbstractRenderableModifier;class vorlak::IAbstractRenderableModifier;";
    const std::string effects = "Effect File (*.fx)|*.fx|All Files (*.*)|*.*;";
    const std::string container = "FX Parameters;class Kabelwurm::Data::CKWParamContainer;<N/A>;NONFIXEDSET;<N/A>;";
    const std::string targets = ";class vorlak::RenderTarget;class vorlak::RenderTarget;";
    const std::string u = "class Kabelwurm::Data::CKWObject<unsigned int,unsigned int>;";
    const std::string shortBlends =
        "Zero,One,Src Color,Inv Src Color,Src Alpha,Inv Src Alpha,Dst Alpha,Inv Dst Alpha,Dst Color,Inv Dst Color,Src "
        "Alpha Sat,Both Src Alpha,Both Inv Src Alpha,Blend Factor,Inv Blend Factor;";
    const std::string shortOperations = "Add,Subtract,Reverse Substract,Minimum,Maximum;";
    // The heading shared by effect kinds, with an Enabled switch that defaults to true.
    const std::string enabled = "Basic Effect Parameters;" + gizmo + "Enabled;" + b + "true;FIXEDSET;true,false;";
    const std::string pictures = "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp";
    const std::string filters = "Disable,Point,Linear,Anisotropic;";
    // A colour parameter named "<name> Color", with default 0 and the full colour range.
    const auto colours = [](const std::string& name) {
        return name + " Color;class vorlak::Color;0;FIXEDSET;[0,4294967295];";
    };
    // A float without a range of its own, and a name parameter.
    const auto anyFloat = [&](const std::string& name, const std::string& value) {
        return name + ";" + f + value + ";FIXEDSET;[-3.402823e+38,3.402823e+38];";
    };
    // A string parameter named Name with an empty default.
    const std::string nameParam = "Name;class Kabelwurm::Data::CKWString;;FIXEDSET;<N/A>;";
    // A pass gizmo of the material modifier: its map and its switch.
    const auto map = [&](const std::string& pass, const std::string& name, const std::string& filter) {
        // The pass gizmo holds a file-name parameter using the given filter and a "<pass> Enabled"
        // switch that is off by default.
        return pass + " Pass;" + gizmo + name + ";class Kabelwurm::Data::CKWString;;FIXEDSET;" + filter + ";" + pass +
               " Enabled;" + b + "false;FIXEDSET;true,false;";
    };
    // The blur parameters of the convolution kinds: five passes, weights A to D at 0.25 and E to H
    // at 0.125, a shader choice, then blending. The destination follows the source: a source of
    // "One" gives "One", any other source gives "Inv Src Alpha". Glare passes "One" and
    // Convolution Blur passes "Src Alpha".
    const auto convolution = [&](const std::string& blend) {
        std::string text = "Parameters;" + gizmo + "Num Passes;" + i + "5;FIXEDSET;[0,100];";
        for (const char* weight : {"A", "B", "C", "D"})
            text += std::string("Kernel Weight ") + weight + ";" + f + "0.25;FIXEDSET;[0,2.0];";
        for (const char* weight : {"E", "F", "G", "H"})
            text += std::string("Kernel Weight ") + weight + ";" + f + "0.125;FIXEDSET;[0,2.0];";
        return text + "Shader;" + e + "Pixel shader 1.1;FIXEDSET;Pixel shader 1.1,Pixel shader 2.0;Alpha Blending;" +
               gizmo + "Alpha blend Enable;" + b + "true;FIXEDSET;true,false;Source blend mode;" + e + blend +
               ";FIXEDSET;" + shortBlends + "Dest blend mode;" + e + (blend == "One" ? "One" : "Inv Src Alpha") +
               ";FIXEDSET;" + shortBlends + "Blend operation;" + e + "Add;FIXEDSET;" + shortOperations;
    };
    // The overlay's parameters, and the animation's: the same without "Geometry".
    const std::string overlayGeneral =
        "General;" + gizmo + "Filename;class Kabelwurm::Data::CKWFileName;;FIXEDSET;" + images +
            "Alphamap(Filename);class Kabelwurm::Data::CKWFileName;;FIXEDSET;" + images;
    const std::string overlayGeometry =
        "Geometry;" + gizmo +
            "X-Pos;" + f + "0.;FIXEDSET;[-5.0,5.0];Y-Pos;" + f + "0.;FIXEDSET;[-5.0,5.0];X-Scale;" + f +
            "1.;FIXEDSET;[0.0,10.0];Y-Scale;" + f + "1.;FIXEDSET;[0.0,10.0];X-Scale Center;" + f +
            "0.5;FIXEDSET;[-2.0,2.0];Y-Scale Center;" + f + "0.5;FIXEDSET;[-2.0,2.0];Rot-X;" + f +
            "0.5;FIXEDSET;[-2.0,2.0];Rot-Y;" + f + "0.5;FIXEDSET;[-2.0,2.0];Angle;" + f +
            "0.;FIXEDSET;[-3.402823e+38,3.402823e+38];";
    const std::string overlayRest =
        "Colors & Alpha Blending;" + gizmo + "Enable Alphablending;" +
            b + "true;FIXEDSET;true,false;Color;class vorlak::Color;4294967295;FIXEDSET;[0,4294967295];Alpha;" + f +
            "1.;FIXEDSET;[0.0,1.0];Source blend mode;" + e + "Source Alpha;FIXEDSET;" + blends +
            ";Dest blend mode;" + e + "Inverse Source Alpha;FIXEDSET;" + blends + ";Blend operation;" + e +
            "Add;FIXEDSET;Add,Sub,Reverse Sub,Minimum,Maximum;UV Coordinates;" + gizmo + "U;" + f +
            "0.;FIXEDSET;[-32,32];V;" + f + "0.;FIXEDSET;[-32,32];UV Width;" + f + "1.;FIXEDSET;[0,32];UV Height;" +
            f + "1.;FIXEDSET;[0,32];U Address Mode;" + e + "Wrap;FIXEDSET;" + modes + ";V Address Mode;" + e +
            "Wrap;FIXEDSET;" + modes + ";Advanced;" + gizmo + "Rotcenter is Scalecenter;" + b +
            "false;FIXEDSET;true,false;Zoom;" + f + "1.;FIXEDSET;[-10.0,10.0];Input;" + gizmo + "Handle Input;" + b +
            "true;FIXEDSET;true,false;";
    // Animation lists ten renderable inputs, built by repeating the single one.
    std::string tenRenderables;
    for (int slot = 0; slot < 10; ++slot) tenRenderables += renderables;
    // The particle-system modifiers: the common gizmos with the defaults
    // each kind gives them, then the kind's own; a scene and a mesh instance
    // as inputs.
    const auto number = [&](const std::string& name, const std::string& value) {
        return name + ";" + f + value + ";FIXEDSET;[-3.402823e+38,3.402823e+38];";
    };
    const auto place = [&](const std::string& prefix, const char* x, const char* y, const char* z) {
        return number(prefix + "x", x) + number(prefix + "y", y) + number(prefix + "z", z);
    };
    // Blend settings with long blend names, shared by the particle kinds and the billboard.
    const std::string blendModes = "Source blend mode;" + e + "Source Alpha;FIXEDSET;" + blends + ";Dest blend mode;" +
                                   e + "Inverse Source Alpha;FIXEDSET;" + blends + ";Blend operation;" + e +
                                   "Add;FIXEDSET;Add,Sub,Reverse Sub,Minimum,Maximum;";
    const std::string jpgBmp = "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp;";
    // A file-name type with an empty default, limited to a fixed set of filters such as jpgBmp.
    const std::string file = "class Kabelwurm::Data::CKWFileName;;FIXEDSET;";
    // The effect and ribbon files: any file, not one of a fixed set.
    const std::string openFile = "class Kabelwurm::Data::CKWFileName;;NONFIXEDSET;";
    const std::string colour = ";class vorlak::Color;";
    // The groups common to the particle kinds: textures; basic parameters with the kind's life
    // span, emission rate and particle count; a spawn position group taking the given text; and
    // alpha blending. Sparks passes 0.300000011921 and 1.29999995232 as its life span, 30. as the
    // rate, 1000 particles and its own wide spawn spread.
    const auto particles = [&](const char* lifeMin, const char* lifeMax, const char* rate, const char* count,
                               const std::string& position) {
        return "Textures;" + gizmo + "Filename;" + file + jpgBmp + "Alphamap(Filename);" + file + jpgBmp +
               "Basic Parameters (do not work with every psys!!!);" + gizmo + "Color min" + colour +
               "4294967295;FIXEDSET;[0,4294967295];Color max" + colour + "4294967295;FIXEDSET;[0,4294967295];"
               "Color at death" + colour + "0;FIXEDSET;[0,4294967295];Start fading at x% of Lifetime;" + f +
               "0.;FIXEDSET;[0.0,1.0];Particles size;" + f + "6.;FIXEDSET;[0.0,30.0];Life span min;" + f + lifeMin +
               ";FIXEDSET;[0.0,1000.0];Life span max;" + f + lifeMax + ";FIXEDSET;[0.0,1000.0];Mass min;" + f +
               "1.;FIXEDSET;[0.0,10.0];Mass max;" + f + "1.;FIXEDSET;[0.0,10.0];" + number("Emission rate", rate) +
               "Number Of Particles;" + u + count + ";FIXEDSET;[0,4294967295];Z Test enable?;" + b +
               "false;FIXEDSET;true,false;Spawn Position;" + gizmo + position + "Colors & Alpha Blending;" + gizmo +
               "Alpha;" + f + "1.;FIXEDSET;[0.0,1.0];" + blendModes;
    };
    // The spawn position most kinds share: the origin, with a random spread in x only.
    const std::string centred =
        place("Position ", "0.", "0.", "0.") + place("Pos Rand ", "0.300000011921", "0.", "0.");
    const std::string sceneInputs =
        ";class vorlak::Scene;class vorlak::Scene;;class vorlak::MeshInstance;class vorlak::MeshInstance;";
    // The particle system manager lists forty particle-system inputs.
    std::string fortySystems;
    for (int slot = 0; slot < 40; ++slot) fortySystems += ";class vorlak::IParticleSystem;class vorlak::IParticleSystem;";
    // The billboard's fourteen geometry values, each in [-1000.0,1000.0]. The rotation and
    // orientation Z components and the three scales default to 1., the rest to 0.
    std::string billboardGeometry;
    for (const auto& [name, value] :
         {std::pair{"X-Pos", "0."}, {"Y-Pos", "0."}, {"Z-Pos", "0."}, {"Rotation Vector X", "0."},
          {"Rotation Vector Y", "0."}, {"Rotation Vector Z", "1."}, {"Rotation Vector Angle", "0."},
          {"Orientation Vector X", "0."}, {"Orientation Vector Y", "0."}, {"Orientation Vector Z", "1."},
          {"Orientation Vector Angle", "0."}, {"scale X", "1."}, {"scale Y", "1."}, {"scale Z", "1."}})
        billboardGeometry += std::string(name) + ";" + f + value + ";FIXEDSET;[-1000.0,1000.0];";
    // The full list after both loads. The enumeration opens twice, and the built-in block reports
    // 35 kinds. Each kind has a name line with ANIMATABLE or NONANIMATABLE, a parameters line, and
    // an inputs line that may be empty; Misc\Material Manager has no parameters line. The test
    // plug-in's block of one kind follows, and the list closes with two ends and OK.
    const std::vector<std::string> expected{
        "(EnumStart)",
        "(EnumStart)",
        "Loading plugin from '<internal>'.\r\nFound 35 modifiers:",
        "OGG Tune;ANIMATABLE",
        "Sound Parameters;class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,class "
        "Kabelwurm::DemoSys::CKWGizmo>;<N/A>;FIXEDSET;<N/A>;"
        "FileName;class Kabelwurm::Data::CKWFileName;;FIXEDSET;Ogg Vorbis Files (*.ogg)|*.ogg;"
        "Playing;class Kabelwurm::Data::CKWObject<bool,bool>;false;FIXEDSET;true,false;"
        "Volume;class Kabelwurm::Data::CKWObject<int,int>;100;FIXEDSET;[0,100];",
        "",
        "$GLOBAL;ANIMATABLE",
        "curtl;class Kabelwurm::Data::CKWObject<int,int>;0;FIXEDSET;[-2147483648,2147483647];"
        "dumpfiles;class Kabelwurm::Data::CKWObject<bool,bool>;true;FIXEDSET;true,false;",
        "",
        "Misc\\TimeLine;ANIMATABLE",
        "General;" + gizmo + "Starting Time;" + i + "0;FIXEDSET;[0,];End Time;" + i + "5000;FIXEDSET;[0,];Play-Type;" +
            e + "Once;FIXEDSET;Once,Loop,RevLoop,PingPong,Stretch;Rendertarget Handling;" + gizmo + "Size;" + e +
            "32x32;FIXEDSET;Screenresolution,8x8,16x16,32x32,64x64,128x128,256x256,512x512,1024x1024;"
            "Render To Texture;" + b + "false;FIXEDSET;true,false;",
        "",
        "Entity Selector;ANIMATABLE",
        "Parameters;" + gizmo + "Modifiers;" + e + "<N/A>;NONFIXEDSET;$global;",
        "",
        "Overlay;ANIMATABLE",
        overlayGeneral + overlayGeometry + overlayRest,
        renderables,
        "Scene;ANIMATABLE",
        "Parameters;" + gizmo + "FileName;class Kabelwurm::Data::CKWFileName;;FIXEDSET;Vorlak Scene Files (*.vlk)|*.vlk;"
            "Camera;" + i + "0;FIXEDSET;[0,1000];Alpha Sorting Strategy;" + e + "Center of bounding sphere;FIXEDSET;"
            "Furthest Point,Nearest Point,Center of bounding sphere,Closest Vertex to bounding sphere center,Assigned "
            "id,World Transform Z Coordinate,Triangle based sorting,3DSMax Compliant;Culling;" + b +
            "true;FIXEDSET;true,false;Timing;" + gizmo + "Playback Speed;" + f + "100.;FIXEDSET;[-5000,5000];"
            "Current Time;" + i + "-1;FIXEDSET;[-2147483648,2147483647];Loop Playback;" + b + "false;FIXEDSET;true,false;",
        "",
        "Scene Part\\Camera;ANIMATABLE",
        "Parameters;" + gizmo + nameParam + "Static;" + b + "false;FIXEDSET;true,false;Positions;" + gizmo +
            anyFloat("X-Pos", "0.") + anyFloat("Y-Pos", "0.") + anyFloat("Z-Pos", "0.") + anyFloat("Target-XPos", "0.") +
            anyFloat("Target-YPos", "0.") + anyFloat("Target-ZPos", "0.") + "Custom Rotation;" + gizmo +
            "X-Asis-Rotation;" + f + "0.;FIXEDSET;[-3600.0,3600.0];Y-Asis-Rotation;" + f +
            "0.;FIXEDSET;[-3600.0,3600.0];Z-Asis-Rotation;" + f + "0.;FIXEDSET;[-3600.0,3600.0];Look;" + gizmo +
            anyFloat("FOV", "0.800000011921") + anyFloat("Near Clip", "0.") + anyFloat("Far Clip", "1000.") +
            "Aspect Ratio;" + f + "1.29999995232;FIXEDSET;[0.0,];Orthographic;" + b + "false;FIXEDSET;true,false;" +
            anyFloat("View Volume Width", "0.10000000149") + anyFloat("View Volume Height", "0.10000000149"),
        ";class vorlak::Camera;class vorlak::Camera;",
        "Scene Part\\Light;ANIMATABLE",
        "General;" + gizmo + nameParam + "Enabled;" + b + "true;FIXEDSET;true,false;Multiplier;" + f +
            "1.;FIXEDSET;[-100.000,100.000];Position;" + gizmo + anyFloat("X-Pos", "0.") + anyFloat("Y-Pos", "0.") +
            anyFloat("Z-Pos", "0.") + "Color Components;" + gizmo +
            "Diffuse;class vorlak::Color;0;FIXEDSET;[0,4294967295];Ambient;class vorlak::Color;0;FIXEDSET;[0,"
            "4294967295];Specular;class vorlak::Color;0;FIXEDSET;[0,4294967295];",
        ";class vorlak::Light;class vorlak::Light;",
        "Effects\\Mesh-Wobbel;ANIMATABLE",
        "General;" + gizmo + "Name;class Kabelwurm::Data::CKWString;;FIXEDSET;<N/A>;Function;" + gizmo + "Amplitude;" +
            f + "0.;FIXEDSET;[-20.0,20.0];Frequency;" + f + "0.;FIXEDSET;[-20.0,20.0];Phase;" + f +
            "0.;FIXEDSET;[-20.0,20.0];Influence;" + gizmo + "X Influence;" + f + "0.;FIXEDSET;[-20.0,20.0];Y Influence;" +
            f + "0.;FIXEDSET;[-20.0,20.0];Z Influence;" + f + "0.;FIXEDSET;[-20.0,20.0];",
        ";class vorlak::MeshInstance;class vorlak::MeshInstance;",
        "Scene Part\\Mesh Instance;ANIMATABLE",
        "Parameters;" + gizmo + nameParam + "Do not render;" + b + "false;FIXEDSET;true,false;Transform;" + gizmo +
            anyFloat("X-Pos", "0.") + anyFloat("Y-Pos", "0.") + anyFloat("Z-Pos", "0.") + "X-Scale;" + f +
            "1.;FIXEDSET;[0.0,10.0];Y-Scale;" + f + "1.;FIXEDSET;[0.0,10.0];Z-Scale;" + f +
            "1.;FIXEDSET;[0.0,10.0];X-Rotation-Axis;" + f + "0.;FIXEDSET;[0.0,1.0];Y-Rotation-Axis;" + f +
            "0.;FIXEDSET;[0.0,1.0];Z-Rotation-Axis;" + f + "0.;FIXEDSET;[0.0,1.0];Rotation angle;" + f +
            "0.;FIXEDSET;[-20.0,20.0];Effects;" + gizmo + "Cast shadows;" + b + "false;FIXEDSET;true,false;Alpha ID;" +
            i + "0;FIXEDSET;[-2147483648,2147483647];",
        ";class vorlak::MeshInstance;class vorlak::MeshInstance;",
        "Scene Part\\Material;ANIMATABLE",
        "General;" + gizmo + "Name;class Kabelwurm::Data::CKWString;;FIXEDSET;<N/A>;" + colours("Ambient") +
            colours("Diffuse") + colours("Specular") + colours("Emissive") + "Specular Enable;" + b +
            "false;FIXEDSET;true,false;RT for diffuse pass;class vorlak::Data::CKWRenderTargetRef;;NONFIXEDSET;;"
            "Special;" + gizmo + "Reflection-Diffuse-Mix-Amount;" + f + "0.;FIXEDSET;[0.0,1.0];Bump Scale;" + f +
            "0.;FIXEDSET;[0.0,10.0];Filtering;" + gizmo + map("Diffuse", "Diffusemap", pictures) +
            map("Bump", "Bumpmap", pictures) + map("Reflection", "Reflectionmap", "Cubemap files (*.dds)|*.dds") +
            map("Alpha", "Alphamap", pictures) + "Alpha Blending;" + gizmo + "Source blend mode;" + e +
            "Src Alpha;FIXEDSET;" + shortBlends + "Dest blend mode;" + e + "Inv Src Alpha;FIXEDSET;" + shortBlends +
            "Blend operation;" + e + "Add;FIXEDSET;" + shortOperations,
        ";class vorlak::Material;class vorlak::Material;;class vorlak::Material;class vorlak::Material;",
        "Effects\\Directional Blur;ANIMATABLE",
        enabled + "Parameters;" + gizmo + "Type;" + e +
            "Radial;FIXEDSET;Radial,Vertical,Horizontal,Reflexive Radial;Number of passes;" + i +
            "20;FIXEDSET;[1,200];Step;" + f + "8.00000037998e-003;FIXEDSET;[0.0,0.3];Blending;" + gizmo +
            "Source Blend;" + e + "Src Alpha;FIXEDSET;" + shortBlends + "Dest Blend;" + e + "Inv Src Alpha;FIXEDSET;" +
            shortBlends,
        targets,
        "Effects\\Feedback;ANIMATABLE",
        enabled + "Parameters;" + gizmo + "Alpha step;" + f + "0.980000019073;FIXEDSET;[0.0,1.0];Zoom step;" + f +
            "9.99999977648e-003;FIXEDSET;[0.0,1.0];Zoom enabled;" + b + "false;FIXEDSET;true,false;",
        targets,
        "PSys\\Particle System Manager;ANIMATABLE",
        "Parameters;" + gizmo + "Name;class Kabelwurm::Data::CKWString;;FIXEDSET;<N/A>;Enable dummy camera;" + b +
            "true;FIXEDSET;true,false;" + number("pos x", "0.") + number("pos y", "0.") + number("pos z", "0."),
        fortySystems,
        "PSys\\Particle System (Basic);ANIMATABLE",
        particles("10.", "10.", "30.", "1000", centred) + "More;" + gizmo + number("Gravity", "0.10000000149") +
            "Render Position;" + b + "false;FIXEDSET;true,false;Spawn Direction;" + gizmo +
            place("Spawn Dir ", "0.", "1.", "0.") + place("Rand ", "0.20000000298", "0.5", "0.20000000298"),
        sceneInputs,
        "PSys\\Force;ANIMATABLE",
        "General (Position is direction in case of gravity!);" + gizmo +
            "Name;class Kabelwurm::Data::CKWString;<Unnamed>;FIXEDSET;<N/A>;Enabled;" + b + "true;FIXEDSET;true,false;" +
            number("X-Pos", "0.") + number("Y-Pos", "0.") + number("Z-Pos", "0.") + number("Strength (radius)", "0.") +
            "Type;" + e + "Attract;FIXEDSET;Attract,Repel,Gravity;",
        "",
        "Effects\\Plasma;ANIMATABLE",
        "Basic Effect Parameters;" + gizmo + "Enabled;" + b + "true;FIXEDSET;true,false;Blending;" + gizmo +
            "Alpha Enable;" + b + "false;FIXEDSET;true,false;Blending Op;" + e +
            "Add;FIXEDSET;Add,Sub,Reverse Sub,Minimum,Maximum;Source Blend;" + e + "Source Alpha;FIXEDSET;" + blends +
            ";Dest Blend;" + e + "Inverse Source Alpha;FIXEDSET;" + blends + ";Texture Addressing;" + gizmo +
            "U-Addressing;" + e + "Clamp;FIXEDSET;" + modes + ";V-Addressing;" + e + "Clamp;FIXEDSET;" + modes +
            ";Parameters;" + gizmo + "Amplitude;" + f + "5.;FIXEDSET;[-3.402823e+38,3.402823e+38];Frequency;" + f +
            "5.00000007451e-002;FIXEDSET;[-3.402823e+38,3.402823e+38];Phase;" + f +
            "0.;FIXEDSET;[-3.402823e+38,3.402823e+38];Type;" + e +
            "Default;FIXEDSET;Default,Twirl,Spiral,Lituus Spiral,Sine,Fish Eye,Water;Dimesion(costly!);" + e +
            "11x11;FIXEDSET;3x3,5x5,11x11,21x21,31x31,41x41,51x51,61x61,71x71,81x81,91x91;Fish Eye;" + gizmo +
            "Radius;" + f + "0.5;FIXEDSET;[-3.402823e+38,3.402823e+38];",
        ";class vorlak::RenderTarget;class vorlak::RenderTarget;",
        "Animation;ANIMATABLE",
        overlayGeneral + overlayRest + "Animation;" + gizmo + "Start Index;class Kabelwurm::Data::CKWObject<unsigned char,unsigned char>;0;"
            "FIXEDSET;[0,10];End Index;class Kabelwurm::Data::CKWObject<unsigned char,unsigned char>;0;FIXEDSET;[0,10];"
            "Delay;class Kabelwurm::Data::CKWObject<unsigned short,unsigned short>;100;FIXEDSET;[1,];Type;" + e +
            "Wrap;FIXEDSET;Wrap,Once,PingPong,Random;",
        tenRenderables,
        "PSys\\Particle System (Rain);ANIMATABLE",
        particles("10.", "10.", "8.", "1000", centred) + "Rain Parameters;" + gizmo +
            number("Width at startpoint of rain drop", "3.99999991059e-002") +
            number("Width at endpoint of rain drop", "2.99999993294e-002") + number("Emission speed", "6.") +
            number("Length of trail", "1.29999995232") + number("Emission Radius [from]", "-4.") +
            number("Emission Radius [to]", "4.") + "Enable Splash;" + b + "false;FIXEDSET;true,false;" +
            number("Height of emission plane", "3.") + number("Height of ground plane", "-1.") + "Splash;" + gizmo +
            "Splash map;" + file + jpgBmp + "Splash Alphamap;" + file + jpgBmp + number("Starting splash size", "0.5") +
            number("Ending splash size", "6."),
        sceneInputs,
        "PSys\\Particle System (Splash);ANIMATABLE",
        particles("0.300000011921", "0.5", "124.", "360", centred) + "Splash;" + gizmo +
            number("Ending splash size", "6.") + "Enable fading/scaling out;" + b + "true;FIXEDSET;true,false;" +
            number("Emission Radius", "10.") + number("Height of emission plane", "0."),
        sceneInputs,
        "PSys\\Particle System (Sparks);ANIMATABLE",
        particles("0.300000011921", "1.29999995232", "30.", "1000",
                  place("Position ", "-5.", "-1.", "-5.") + place("Pos Rand ", "5.", "1.", "5.")) +
            "Sparks;" + gizmo + "Number of Particles per spark;" + i + "10;FIXEDSET;[-2147483648,2147483647];",
        sceneInputs,
        "PSys\\Particle System (Smoke);ANIMATABLE",
        particles("10.", "10.", "8.", "20000", centred) + "Smoke Parameters;" + gizmo + "VPos Filename;" + file +
            "Vpos Files (*.VPOS)|*.VPOS;VPos Target Index;" + i + "0;FIXEDSET;[-2147483648,2147483647];" +
            number("X-Pos", "0.") + number("Y-Pos", "0.") + number("Z-Pos", "0.") + number("X-Rot", "0.") +
            number("Y-Rot", "0.") + number("Z-Rot", "0.") + number("X-Rot-Center", "0.") +
            number("Y-Rot-Center", "0.") + number("Z-Rot-Center", "0.") + number("X-Scale", "1.") +
            number("Y-Scale", "1.") + number("Z-Scale", "1.") + "Render VPos Targets;" + b +
            "false;FIXEDSET;true,false;" + number("Turbulence", "100.") + "Delta;" + i +
            "0;FIXEDSET;[-2147483648,2147483647];" + number("Speed", "1."),
        sceneInputs,
        "Scene Part\\Billboard;ANIMATABLE",
        "General;" + gizmo + "Filename;" + file + jpgBmp + "Alphamap(Filename);" + file + jpgBmp + "Own Camera;" + b +
            "false;FIXEDSET;true,false;Backface culling;" + b + "false;FIXEDSET;true,false;Geometry;" + gizmo +
            billboardGeometry + "Alpha Blending;" + gizmo + "Enable Alphablending;" + b + "false;FIXEDSET;true,false;" +
            blendModes + "Input;" + gizmo + "Handle Input;" + b + "true;FIXEDSET;true,false;",
        sceneInputs,
        "Misc\\Text;ANIMATABLE",
        "Basic;" + gizmo + "X-Pos;" + f + "0.10000000149;FIXEDSET;[-3.402823e+38,3.402823e+38];Y-Pos;" + f +
            "0.10000000149;FIXEDSET;[-3.402823e+38,3.402823e+38];Text;class Kabelwurm::Data::CKWString;Text;FIXEDSET;"
            "<N/A>;Color;class vorlak::Color;4294967295;FIXEDSET;[0,4294967295];Font Height;" + i +
            "20;FIXEDSET;[-2147483648,2147483647];X Spacing;" + i + "0;FIXEDSET;[-2147483648,2147483647];Flags;" +
            gizmo + "Filtered;" + b + "true;FIXEDSET;true,false;Bold;" + b + "false;FIXEDSET;true,false;",
        "",
        "RenderTexture;ANIMATABLE",
        "Parameters;" + gizmo + "Name;class Kabelwurm::Data::CKWString;<RENDERTEXTURE3>;FIXEDSET;<N/A>;Width;" + i +
            "512;FIXEDSET;[2,1024];Height;" + i + "512;FIXEDSET;[2,1024];Z-Buffer;" + b +
            "true;FIXEDSET;true,false;Clear-Color;class vorlak::Color;0;FIXEDSET;[0,4294967295];",
        renderables,
        "Texture;ANIMATABLE",
        "General;" + gizmo + "Name;class Kabelwurm::Data::CKWFileName;;FIXEDSET;<N/A>;Currently loaded;class "
            "Kabelwurm::Data::CKWString;<none>;FIXEDSET;<N/A>;Type;class Kabelwurm::Data::CKWString;None;FIXEDSET;<N/A>;"
            "HACK HACK;class Kabelwurm::Data::CKWEditableString;;FIXEDSET;<N/A>;Filtering;" + gizmo +
            "Minifying Filter;" + e + "Anisotropic;FIXEDSET;" + filters + "Magnifying Filter;" + e + "Linear;FIXEDSET;" +
            filters + "Mipmap Filter;" + e + "Linear;FIXEDSET;" + filters,
        ";class TextureModifierData;class TextureModifierData;",
        "Scene Part\\FX Material;ANIMATABLE",
        "General;" + gizmo + "[NOT USED!];" + openFile + effects + container,
        ";class vorlak::fx::FXMaterial;class vorlak::fx::FXMaterial;",
        "Misc\\Material Manager;NONANIMATABLE",
        ";class CResourceManagerModifierData;class CResourceManagerModifierData;",
        "Effects\\Convolution Blur;ANIMATABLE",
        enabled + convolution("Src Alpha"),
        targets,
        "Effects\\Post Processing;ANIMATABLE",
        "Basic Effect Parameters;" + gizmo + "Enabled;" + b + "true;FIXEDSET;true,false;General;" + gizmo +
            "Filename;" + openFile + effects + "Scratch Texture Width;" + u +
            "512;FIXEDSET;[1,2048];Scratch Texture Height;" + u + "512;FIXEDSET;[1,2048];"
            "Match Scratch Texture to BB Size;" + b + "true;FIXEDSET;true,false;" + container,
        targets,
        "Effects\\Glare;ANIMATABLE",
        enabled + convolution("One") + "Glare;" + gizmo + "Glare Intensity;" + f +
            "0.800000011921;FIXEDSET;[0.0, 1.0];Left/Right sampling modifier;" + f +
            "0.;FIXEDSET;[0.0,50.0];Up/Down sampling modifier;" + f +
            "0.;FIXEDSET;[0.0,50.0];Subtract Col;class vorlak::Color;0;FIXEDSET;[0,4294967295];",
        targets,
        "Effects\\Ribbon;ANIMATABLE",
        "General;" + gizmo + "Filename;" + openFile + "Ribbon Files (*.rbp)|*.rbp;"
            "Behaviour & Look;class Kabelwurm::Data::CKWParamContainer;<N/A>;NONFIXEDSET;<N/A>;"
            "DependENCY Settings;class Kabelwurm::Data::CKWParamContainer;<N/A>;NONFIXEDSET;<N/A>;",
        ";class vorlak::Scene;class vorlak::Scene;;class vorlak::MeshInstance;class vorlak::MeshInstance;",
        "Effects\\Mixer;ANIMATABLE",
        container + "General;" + gizmo + "Filename;" + openFile + effects,
        targets + targets,
        "Effects\\Convolution Blur (ps 2.0);ANIMATABLE",
        enabled + "General;" + gizmo + "Filename;" + openFile + effects +
            "Scratch Texture Width;" + u + "512;FIXEDSET;[1,2048];Scratch Texture Height;" + u +
            "512;FIXEDSET;[1,2048];Match Scratch Texture to BB Size;" + b + "true;FIXEDSET;true,false;" + container +
            "Parameters;" + gizmo + "Num Passes;" + i + "5;FIXEDSET;[0,100];Blur mode;" + e +
            "Full;FIXEDSET;Vertical,Horizontal,Full;Blending;" + gizmo + "Alpha Blend with last pass;" + b +
            "false;FIXEDSET;true,false;Source Blend;" + e + "One;FIXEDSET;" + shortBlends + "Dest Blend;" + e +
            "One;FIXEDSET;" + shortBlends + "Blend Op;" + e + "Add;FIXEDSET;" + shortOperations,
        targets,
        "Effects\\Per-Mesh-Motionblur;ANIMATABLE",
        "Parameters;" + gizmo + "Spacing;" + f + "5.00000007451e-002;FIXEDSET;[0.0,10.0];# Frames;" + u +
            "10;FIXEDSET;[0,4294967295];" + anyFloat("Trail-Alpha", "0.300000011921"),
        ";class vorlak::MeshInstance;class vorlak::MeshInstance;",
        "(EnumEnd)",
        "(EnumStart)",
        "Loading plugin from 'testplugin.so'.\r\nFound 1 modifiers:",
        "Plugin\\Test Modifier;ANIMATABLE",
        "Amount;class Kabelwurm::Data::CKWObject<float,float>;0.25;FIXEDSET;[0.0,1.0];",
        ";class vorlak::ITexture;class vorlak::ITexture;",
        "(EnumEnd)",
        "(EnumEnd)",
        "OK",
    };
    // Compares the texts in order, so a kind listed twice or out of place fails here.
    EXPECT_EQ(texts, expected);
    // The OK's type is checked on its own because only texts went into the comparison.
    EXPECT_EQ(listed.back().type, 5);
    // Quit must report 0 for an orderly end.
    EXPECT_EQ(m_player.Quit(), 0);
}

// Kinds map to their factories by name, whatever the enumerations before.
TEST_F(Plugins, KindsMapToTheirFactoriesByNameWhateverTheCase) {
    ASSERT_TRUE(m_player.IsConnected());
    // Runs an enumeration, two loads and another enumeration before creating anything, so creation
    // must still find the kinds afterwards.
    ASSERT_FALSE(m_player.Command("getplugins").empty());
    ASSERT_EQ(m_player.Command("loadplugins").back(), (PlayerReply{5, "OK"}));
    ASSERT_EQ(m_player.Command("loadplugins").back(), (PlayerReply{5, "OK"}));
    ASSERT_EQ(m_player.Command("getplugins").back(), (PlayerReply{5, "OK"}));
    // The exact controller name creates an entity. The replies number the entities: 0 here and 1
    // for the next.
    EXPECT_EQ(m_player.Command("createcontroller", {"Plugin\\Test Controller", "driver"}),
              (std::vector<PlayerReply>{{1, "OK;Complex 0"}}));
    // The modifier's name in upper case still finds its factory.
    EXPECT_EQ(m_player.Command("createmodifier", {"PLUGIN\\TEST MODIFIER", "target"}),
              (std::vector<PlayerReply>{{1, "OK;Complex 1"}}));
    // A controller kind asked for as a modifier is refused with an error quoting the type name as
    // given.
    EXPECT_EQ(m_player.Command("createmodifier", {"Plugin\\Test Controller", "wrong"}),
              (std::vector<PlayerReply>{{1,
                                         "Error creating entity! The created entity is no modifier! (Typename "
                                         "'Plugin\\Test Controller')."}}));
    // The player still ends with 0 after the refused creation.
    EXPECT_EQ(m_player.Quit(), 0);
}

}  // namespace
