/*
 * Turns fatal signals into error-log reports named by Windows-style exception codes.
 * InstallFaultHandlers records the log path and the low end of the calling thread's stack, gives
 * that thread an alternate signal stack and registers OnFatalSignal. On a fault, CodeOf picks a
 * code from the signal and its si_code, FormatFaultMessage renders it with the faulting
 * instruction's address through CSafeText, ReportFatalError writes it using only open, write and
 * close, and the signal is raised again under its default action.
 */
#include "os/FaultHandler.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace plat::os {
namespace {

struct CodeName {
    uint32_t code;
    const char* name;
};

// Searched linearly by FaultCodeName; every nonzero code that CodeOf returns has a row here.
constexpr CodeName kCodeNames[] = {
    {0x80000002, "datatype misalignment"},    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},              {0xC0000005, "access violation"},
    {0xC0000006, "in page error"},            {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"}, {0xC0000026, "invalid disposition"},
    {0xC000008C, "array bounds exceeded"},    {0xC000008D, "flt denormal operand"},
    {0xC000008E, "flt divide by zero"},       {0xC000008F, "flt inexact result"},
    {0xC0000090, "invalid operation"},        {0xC0000091, "flt overflow"},
    {0xC0000092, "flt stack check"},          {0xC0000093, "flt underflow"},
    {0xC0000094, "integer divide by zero"},   {0xC0000095, "int overflow"},
    {0xC0000096, "privileged instruction"},   {0xC00000FD, "stack overflow"},
};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// A SIGSEGV address within this reach of the stack's low end counts as a stack overflow: with the
// low end at 0x7ff000000000, addresses from 0x7fefffff0000 up to 0x7ff00000ffff qualify.
constexpr size_t kStackGuardReach = 64 * 1024;

// strncpy in InstallFaultHandlers copies at most 4095 bytes and never touches the last one, which
// stays zero, so the path stays terminated.
char g_errorLogPath[4096] = "Error.log";
uintptr_t g_mainStackLow = 0;

// Appends to a fixed buffer without allocating.
class CSafeText {
public:
    CSafeText(char* buffer, size_t size) : m_pBuffer(buffer), m_size(size) { Terminate(); }
    void Put(const char* text) {
        while (*text) Put(*text++);
    }
    void Put(char c) {
        // One byte is always kept for the terminator; further characters are dropped, and a size
        // of 0 writes nothing.
        if (m_length + 1 < m_size) {
            m_pBuffer[m_length++] = c;
            Terminate();
        }
    }
    void PutHex(uint64_t value) {
        char digits[16];
        int count = 0;
        // Digits come out lowest first and are emitted in reverse without leading zeros; the
        // do-while prints zero as "0", and 0xC0000005 comes out as c0000005.
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (count > 0) Put(digits[--count]);
    }
    size_t Length() const { return m_length; }

private:
    void Terminate() {
        if (m_size > 0) m_pBuffer[m_length] = '\0';
    }
    char* m_pBuffer;
    size_t m_size;
    size_t m_length = 0;
};

// Loops because write may accept only part of the buffer; an error, EINTR included, or a zero-byte
// write ends it.
void WriteAll(int descriptor, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(descriptor, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// The code a fatal signal stands for.
uint32_t CodeOf(int signal, const siginfo_t* info) {
    switch (signal) {
        case SIGSEGV: {
            const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
            const bool nearStackEnd = g_mainStackLow != 0 && address + kStackGuardReach >= g_mainStackLow &&
                                      address < g_mainStackLow + kStackGuardReach;
            return nearStackEnd ? 0xC00000FD : 0xC0000005;
        }
        case SIGBUS: return 0xC0000006;
        case SIGILL: return info->si_code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return 0xC0000094;
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                case FPE_FLTSUB: return 0xC000008C;
                default: return 0xC0000090;
            }
        default: return 0;
    }
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const auto* machine = static_cast<const ucontext_t*>(context);
    // The x86-64 instruction pointer saved when the signal arrived, so the report names the
    // faulting instruction rather than the handler.
    const auto address = static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
    char message[256];
    FormatFaultMessage(address, CodeOf(signal, info), message, sizeof message);
    ReportFatalError(message);

    // With the default action back, the re-raised signal stays blocked until the handler returns,
    // then ends the process as it would have without the handler.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signal, &defaults, nullptr);
    raise(signal);
}

uintptr_t MainStackLow() {
    pthread_attr_t attributes;
    // Zero when the attributes cannot be read, which turns the stack-overflow test in CodeOf off.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(low);
}

}  // namespace

const char* FaultCodeName(uint32_t code) {
    for (const CodeName& row : kCodeNames)
        if (row.code == code) return row.name;
    return "<unkown>";
}

size_t FormatFaultMessage(uintptr_t address, uint32_t code, char* buffer, size_t size) {
    CSafeText text(buffer, size);
    text.Put("A Win32 structured exception has occurred at address 0x");
    text.PutHex(address);
    text.Put(": '");
    text.Put(FaultCodeName(code));
    text.Put("' (0x");
    text.PutHex(code);
    text.Put(")");
    return text.Length();
}

void ReportFatalError(const char* message) {
    const size_t length = std::strlen(message);
    // Appending keeps earlier reports; when the log cannot be opened, standard error is the only
    // output.
    const int log = open(g_errorLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
        WriteAll(log, message, length);
        WriteAll(log, "\r\n", 2);
    }
    WriteAll(STDERR_FILENO, message, length);
    WriteAll(STDERR_FILENO, "\n", 1);

    // The final box takes the non-blocking path: no dialog can be shown from
    // here, so it is written where the log-only box writes.
    static const char kFinalBox[] = "Gropfel.W32: An exception occurred. Terminating.";
    if (log >= 0) {
        WriteAll(log, kFinalBox, sizeof kFinalBox - 1);
        WriteAll(log, "\r\n", 2);
        close(log);
    }
    WriteAll(STDERR_FILENO, kFinalBox, sizeof kFinalBox - 1);
    WriteAll(STDERR_FILENO, "\n", 1);
}

void InstallFaultHandlers(const char* errorLogPath) {
    std::strncpy(g_errorLogPath, errorLogPath, sizeof g_errorLogPath - 1);
    g_mainStackLow = MainStackLow();

    // Static, so a stack is there even when the thread's own one is exhausted; sigaltstack applies
    // to the calling thread only.
    static char s_alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof s_alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

}  // namespace plat::os

// A call of a pure virtual function (an object used during its construction
// or destruction) is a fault of the program: reported like the others.
extern "C" void __cxa_pure_virtual() {
    plat::os::ReportFatalError("Pure virtual function call!");
    std::abort();
}
