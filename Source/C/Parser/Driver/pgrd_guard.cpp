#include "pgrd_guard.h"

#include "dbglog.h"
#include "err_record.h"
#include "lta_append.h"
#include "pwf_whole_file.h"
#include "rty_retry.h"

std::uint16_t g_in_fault_recovery = 0;
void (*g_pgrd_statement_probe)() = nullptr;

namespace {

void push_error(int id) {
    ErrorRecord* r = err_current();
    if (r != nullptr && r->pending_code != 0)
        err_raise_pending(id, ERR_SEV_FAIL, 0);
    else
        err_raise(id, ERR_SEV_FAIL, 0);
}

}  // namespace

int par_guard_statement() {
    int result = -1;
    bool ok = dbglog_guard(u" GPE@PR_AN_ENT", [&] {
        if (g_pgrd_statement_probe) g_pgrd_statement_probe();
        result = par_parse_statement_with_retry();
    });
    if (ok) return result;
    g_error_in_id = PGRD_ERR_STATEMENT;
    g_in_fault_recovery = 1;
    push_error(PGRD_ERR_STATEMENT);
    return -1;
}

void par_guard_lt_append(std::uint16_t kind, std::int32_t first, std::int32_t last) {
    bool ok = dbglog_guard(u" GPE@LTKN_APP", [&] { lt_append_statement(static_cast<short>(kind), first, last); });
    if (ok) return;
    g_error_in_id = PGRD_ERR_STATEMENT;
    g_in_fault_recovery = 1;
    push_error(PGRD_ERR_STATEMENT);
}

int par_guard_construct_file(FileRecord* file) {
    bool ok = dbglog_guard(u" GPE@PFCON:", [&] { par_construct_file(file); });
    if (ok) return 1;
    g_error_in_id = PGRD_ERR_IN_CONSTRUCT;
    g_in_fault_recovery = 1;
    push_error(PGRD_ERR_CONSTRUCT);
    return 0;
}
