/*
 * Tests the CKWException family: default and kinded messages, file-not-found details, names of
 * structured-exception codes, last-error text, and logging. Every exception object, copies
 * included, writes its message followed by "\r\n" to the error sink when it is destroyed. A sink
 * that throws does not make that destruction throw. A death test installs the fault translator in
 * a child process and checks that a segmentation fault ends up in Error.log.
 */
#include <gtest/gtest.h>

#include "Data/CKWAny.h"
#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "os/LastError.h"

#include <cerrno>
#include <csignal>

#include "common/CKWEHTranslator.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"

using namespace Kabelwurm::Data;
using namespace Kabelwurm::Data::Exceptions;

namespace {

TEST(Exception, MessagesAndKinds) {
    DiagnosticsCapture capture;
    const CKWException plain;
    // The default message embeds the kind text.
    EXPECT_STREQ(plain.GetMessage(), "An exception of type 'Generic KW-Exception' has been thrown!");
    EXPECT_STREQ(plain.GetKind(), "Generic KW-Exception");

    const CKWBad_Any_Cast badCast;
    EXPECT_STREQ(badCast.GetMessage(), "An exception of type 'Generic KW-Exception' has been thrown!");
    // What gives a class-qualified text while GetMessage stays the generic one.
    EXPECT_STREQ(badCast.What(), "Kabelwurm::Data::CKWBad_Any_Cast: failed conversion using Kabelwurm::Data::any_cast");

    const CKWFileNotFoundException notFound(CKWString("a.jpg"), CKWString("No such file or directory"));
    // The message is the description followed by the quoted file name.
    EXPECT_STREQ(notFound.GetMessage(), "No such file or directory Filename: 'a.jpg'");
    EXPECT_STREQ(notFound.GetKind(), "file not found exception");
    EXPECT_STREQ(notFound.GetFileName().GetText(), "a.jpg");

    const CKWException kinded(CKWString("bad effect"), "effect exception");
    EXPECT_STREQ(kinded.GetKind(), "effect exception");

    CKWException assigned("old");
    assigned.Assign(kinded);
    EXPECT_STREQ(assigned.GetMessage(), "bad effect");
    // Assign copies the message but not the kind.
    EXPECT_STREQ(assigned.GetKind(), "Generic KW-Exception");
}

TEST(Exception, EveryExceptionObjectLogsItsMessageOnceWhenDestroyed) {
    DiagnosticsCapture capture;
    try {
        throw CKWException("Something broke");
    } catch (const CKWException& e) {
        // The handler holds the thrown object itself, so nothing is logged until the handler ends.
        EXPECT_EQ(capture.Errors(), "");  // still alive while handled
    }
    EXPECT_EQ(capture.Errors(), "Something broke\r\n");

    {
        const CKWException original("twice");
        // The copy logs on its own destruction, so "twice" appears two times.
        const CKWException copy(original);  // a copy is an exception object of its own
    }
    EXPECT_EQ(capture.Errors(), "Something broke\r\ntwice\r\ntwice\r\n");
}

TEST(Exception, StructuredExceptionNamesTheFault) {
    DiagnosticsCapture capture;
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0xC0000005, "access violation"}, {0xC0000094, "integer divide by zero"}, {0x80000003, "breakpoint"},
        {0xC00000FD, "stack overflow"},   {0x12345678, "<unkown>"},
    };
    // Codes not in the table answer "<unkown>".
    for (const Case& c : cases) EXPECT_STREQ(KWGetStructuredExceptionName(c.code), c.name);

    // The first argument is the faulting address and the second the code. Both are printed in
    // lower-case hexadecimal.
    const CKWStructuredException fault(0x12345678, 0xC0000005, nullptr, nullptr);
    EXPECT_STREQ(fault.GetMessage(),
                 "A Win32 structured exception has occurred at address 0x12345678: 'access violation' (0xc0000005)");
    EXPECT_STREQ(fault.GetKind(), "Generic KW-Exception");

    // Addresses keep all their bits.
    const CKWStructuredException high(0x7f0012345678, 0xC0000094, nullptr, nullptr);
    EXPECT_STREQ(high.GetMessage(),
                 "A Win32 structured exception has occurred at address 0x7f0012345678: 'integer divide by zero' "
                 "(0xc0000094)");
}

TEST(Exception, LastErrorTextHasNoLineBreak) {
    // The errno value is mapped to the platform's file-not-found code, and its text carries no
    // trailing line break.
    plat::os::SetLastErrorFromErrno(ENOENT);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound);
    EXPECT_STREQ(KWGetLastErrorString(), "No such file or directory");

    plat::os::SetLastError(plat::os::kErrorAccessDenied);
    EXPECT_STREQ(KWGetLastErrorString(), "Permission denied");

    // With no error set, no text can be fetched and the function reports its own failure.
    plat::os::SetLastError(0);
    EXPECT_STREQ(KWGetLastErrorString(), "FATAL: KWGetLastErrorString() itself failed!");
}

TEST(Exception, LogSinkThatThrowsNeverEscapesADestructor) {
    DiagnosticsCapture capture;  // puts the previous sink back afterwards
    Kabelwurm::Common::KWSetErrorSink([](const char*, int) { throw 42; });
    // The sink throws from inside the exception's destructor, yet the block still completes.
    EXPECT_NO_THROW({ const CKWException e("unwritable log"); });
}

}  // namespace

namespace {

TEST(StructuredExceptionTranslatorDeathTest, FaultEndsTheProgramWithItsMessageInTheErrorLog) {
    plat::os::testing::TemporaryDirectory folder;
    // The block runs in a child process: its directory change points Error.log at the temporary
    // folder. The child must die of the same signal after its message matches the escaped pattern
    // on standard error.
    EXPECT_EXIT(
        {
            plat::os::SetCurrentDirectory(folder.Path());
            Kabelwurm::Common::CKWEHTranslator::Instance();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "'access violation' \\(0xc0000005\\)");
    // The log file outlives the child, so the parent reads it from the folder.
    EXPECT_NE(folder.ReadFile("Error.log").find("'access violation' (0xc0000005)\r\n"), std::string::npos);
}

}  // namespace
