// The crash handler for processor faults: alternate signal stacks, the two
// callbacks and the exit.

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "plat_crash.h"
#include "plat_internal.h"
#include "plat_thread.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::atomic<PlatCrashCallback> g_write_record{nullptr};
std::atomic<PlatCrashCallback> g_save_rescue{nullptr};
std::atomic<bool> g_installed{false};
std::atomic<DWORD> g_handling_thread{0};

// Room for the callbacks, which format and write files.
constexpr std::size_t kAltStackSize = 256 * 1024;

struct ThreadCrashState {
    void* mapping = nullptr;  // guard page + alternate stack
    std::size_t mapping_size = 0;
    std::uintptr_t stack_low = 0;  // the thread's own stack
    std::uintptr_t stack_high = 0;
    ~ThreadCrashState() {
        if (mapping == nullptr) return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        munmap(mapping, mapping_size);
    }
};
thread_local ThreadCrashState t_crash;

bool near_stack_limit(std::uintptr_t addr) {
    if (t_crash.stack_low == 0) return false;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The guard area lies just below the lowest usable address.
    return addr < t_crash.stack_low + page && addr + 64 * page >= t_crash.stack_low;
}

void crash_signal(int sig, siginfo_t* si, void*) {
    const DWORD me = GetCurrentThreadId();
    DWORD expected = 0;
    if (!g_handling_thread.compare_exchange_strong(expected, me)) {
        // A fault inside the handler or a callback: no second attempt.
        if (expected == me) _exit(PLAT_CRASH_REENTRY_EXIT_CODE);
        // Another thread is already handling a fault; it ends the process.
        for (;;) pause();
    }
    PlatCrashInfo info{};
    info.signal_number = sig;
    info.signal_code = si ? si->si_code : 0;
    info.fault_address = si ? si->si_addr : nullptr;
    info.thread_id = me;
    info.stack_overflow = sig == SIGSEGV && near_stack_limit(reinterpret_cast<std::uintptr_t>(info.fault_address));
    if (PlatCrashCallback cb = g_write_record.load()) cb(&info);
    if (PlatCrashCallback cb = g_save_rescue.load()) cb(&info);
    _exit(PLAT_CRASH_EXIT_CODE);
}

}  // namespace

void plat_set_crash_callback(PlatCrashCallback write_disaster_record) { g_write_record.store(write_disaster_record); }

void plat_set_crash_rescue_callback(PlatCrashCallback save_rescue_copies) { g_save_rescue.store(save_rescue_copies); }

bool plat_crash_thread_attach() {
    if (t_crash.mapping != nullptr) return true;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = kAltStackSize + page;
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    mprotect(m, page, PROT_NONE);  // overflowing the alternate stack faults instead of corrupting memory
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(m) + page;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(m, size);
        return false;
    }
    t_crash.mapping = m;
    t_crash.mapping_size = size;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t stack_size = 0;
        if (pthread_attr_getstack(&attr, &addr, &stack_size) == 0) {
            t_crash.stack_low = reinterpret_cast<std::uintptr_t>(addr);
            t_crash.stack_high = t_crash.stack_low + stack_size;
        }
        pthread_attr_destroy(&attr);
    }
    return true;
}

bool plat_install_crash_handler() {
    if (!plat_crash_thread_attach()) return false;
    struct sigaction sa {};
    sa.sa_sigaction = crash_signal;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER: a fault inside the handler enters it again and ends the
    // process at once instead of hanging or being resumed.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int sig : kSignals) {
        if (sigaction(sig, &sa, nullptr) != 0) return false;
    }
    g_installed.store(true);
    return true;
}

bool plat_crash_handler_installed() { return g_installed.load(); }

void plat_crash_on_thread_start() {
    if (g_installed.load()) plat_crash_thread_attach();
}

const char* plat_crash_signal_name(int signal_number) {
    switch (signal_number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "SIGNAL";
    }
}
