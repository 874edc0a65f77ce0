// Fault guards around the parse steps: a fault that the program raises itself
// (an allocation failure, a broken invariant) inside a statement parse, a
// line-table append or the construction of one file is written to the debug
// log under the step's code and becomes an ordinary error on the thread's
// error record; the program goes on.
#pragma once

#include <cstdint>

#include "dbm_records.h"

constexpr int PGRD_ERR_STATEMENT = 10005;
constexpr int PGRD_ERR_CONSTRUCT = 12098;
constexpr int PGRD_ERR_IN_CONSTRUCT = 10006;

// Set after a caught fault; the action layer clears it.
extern std::uint16_t g_in_fault_recovery;

// The statement parse with its retries; its result, -1 after a fault
// ("GPE@PR_AN_ENT", error 10005).
int par_guard_statement();
// A line-table append ("GPE@LTKN_APP", error 10005).
void par_guard_lt_append(std::uint16_t kind, std::int32_t first, std::int32_t last);
// The construction of one file: 1, or 0 after a fault ("GPE@PFCON:", 12098).
int par_guard_construct_file(FileRecord* file);

// Tests: a function run inside the statement guard before the parse (it may
// throw the program's own exceptions).
extern void (*g_pgrd_statement_probe)();
