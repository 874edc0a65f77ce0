// The debug log's side of the platform crash handler. Kept apart so that
// programs which never install the handler do not pull it in.
#include "dbglog.h"
#include "plat_crash.h"

namespace {

void on_crash(const PlatCrashInfo* info) {
    if (info == nullptr) return;
    dbglog_crash_report(info->signal_number, info->fault_address, info->stack_overflow);
}

}  // namespace

void dbglog_install_crash_callback() { plat_set_crash_callback(on_crash); }
