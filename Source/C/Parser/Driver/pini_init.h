// Creation and release of the parser's working tables and of the tables of
// the subsystems that ride on it, in a fixed order. Subsystems that come
// later register their own creation and release steps.
#pragma once

constexpr int PINI_ERR_CONFIG = 12099;
constexpr int PINI_ERR_DATABASE = 12075;
constexpr int PINI_ERR_FORMATTER = 12076;
constexpr int PINI_ERR_PANEL = 12077;
constexpr int PINI_ERR_BUFFERS = 12078;
constexpr int PINI_ERR_FIRST_TABLE = 12079;
constexpr int PINI_ERR_LATER_TABLE = 12080;
constexpr int PINI_ERR_LEXER_BUFFERS = 12094;
constexpr int PINI_ERR_HEADER_LINE = 12095;
constexpr int PINI_ERR_NODE_POOL = 12096;

// Groups in which registered owners run (creation in this order, release in
// the reverse one).
enum PiniGroup : int {
    PINI_GROUP_FORMATTER = 0,
    PINI_GROUP_PANEL = 1,
};

// A later subsystem's creation step (1 success, 0 failure with its error
// raised) and its release.
void pini_register_owner(int group, int (*create)(), void (*release)());
void pini_clear_owners();

// Creates everything; 1, or 0 with the failing step's id on the error record
// (the tables created so far stay).
int par_init_all();
// Releases everything; never fails.
void par_free_all();
// 1 between a successful par_init_all and par_free_all.
int pini_ready();

// Tests: the creation step `n` (1-based, in the database-table order) fails.
extern int g_pini_fail_table;
