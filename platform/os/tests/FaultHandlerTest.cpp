#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "os/FaultHandler.h"
#include "os/TestSupport.h"

struct CHalfBuilt;
// Outside any unnamed namespace and kept out of line, so that the compiler
// cannot know every override and the call goes through the object's table of
// functions, which during destruction holds the pure function.
__attribute__((noipa)) void CallPure(CHalfBuilt* object);

struct CHalfBuilt {
    virtual ~CHalfBuilt() { CallPure(this); }
    virtual void Pure() = 0;
};

void CallPure(CHalfBuilt* object) { object->Pure(); }

struct CBuilt : CHalfBuilt {
    void Pure() override {}
};

namespace {

// A division the compiler cannot see through or check: the processor itself
// raises the fault.
int DivideInHardware(int dividend, int divisor) {
    int quotient = dividend;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx", "cc");
    return quotient;
}

TEST(FaultMessage, NamesTheCodeAndKeepsTheWholeAddress) {
    struct Case {
        uintptr_t address;
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x12345678, 0xC0000005,
         "A Win32 structured exception has occurred at address 0x12345678: 'access violation' (0xc0000005)"},
        {0x7f0012345678, 0xC0000094,
         "A Win32 structured exception has occurred at address 0x7f0012345678: 'integer divide by zero' "
         "(0xc0000094)"},
        {0, 0x1234, "A Win32 structured exception has occurred at address 0x0: '<unkown>' (0x1234)"},
    };
    for (const Case& c : cases) {
        char text[256];
        EXPECT_EQ(plat::os::FormatFaultMessage(c.address, c.code, text, sizeof text), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }
    char small[12];
    plat::os::FormatFaultMessage(0x1, 0xC0000005, small, sizeof small);
    EXPECT_STREQ(small, "A Win32 str");
}

TEST(FaultHandlerDeathTest, HardwareFaultLeavesItsMessageInTheErrorLog) {
    plat::os::testing::TemporaryDirectory folder;
    const std::string log = folder / "Error.log";
    EXPECT_EXIT(
        {
            plat::os::InstallFaultHandlers(log.c_str());
            DivideInHardware(7, 0);
        },
        ::testing::KilledBySignal(SIGFPE), "integer divide by zero");
    const std::string text = folder.ReadFile("Error.log");
    EXPECT_NE(text.find("A Win32 structured exception has occurred at address 0x"), std::string::npos) << text;
    EXPECT_NE(text.find(": 'integer divide by zero' (0xc0000094)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("An exception occurred. Terminating.\r\n"), std::string::npos) << text;
}

TEST(FaultHandlerDeathTest, PureVirtualCallIsReported) {
    plat::os::testing::TemporaryDirectory folder;
    const std::string log = folder / "Error.log";
    EXPECT_EXIT(
        {
            plat::os::InstallFaultHandlers(log.c_str());
            delete new CBuilt();  // the base destructor calls the pure function
        },
        ::testing::KilledBySignal(SIGABRT), "Pure virtual function call!");
    EXPECT_NE(folder.ReadFile("Error.log").find("Pure virtual function call!\r\n"), std::string::npos);
}

}  // namespace
