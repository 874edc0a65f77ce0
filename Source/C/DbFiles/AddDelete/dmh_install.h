// Start-up wiring of declaration processing and of the #define / #undef
// recording into the construction's and the grammar's hooks.
//
// At start-up (once, after the parser's own hooks are in place):
//   decl_macro_install_hooks();
// Per statement nothing more: the line-table append's collect hook (the
// entity collection, ech_install_collect) starts every declaration statement
// itself with decl_begin_statement(kind, first_line, ordinal) (ordinal: 1 for
// the first statement on its line) before it runs the declaration entries;
// a caller that runs the entries by hand calls decl_begin_statement first.
// Between files nothing else is needed: the walkers empty their work areas
// themselves; decl_reset_work_areas() clears everything (tests).
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"

// Installs, idempotently:
// - the grammar's typedef query (only when the grammar has none yet: the
//   parser's initialisation installs its own cached form of it);
// - the declared-object, parameter-run, initializer and tag-reference entries
//   of the declaration walkers, and the macro calls between their nodes;
// - the declaration statements that the entity collection hands on by kind
//   (function headers, list headers, members, enumerators, trailers);
// - the scope-change log of the update;
// The grammar's token feed is left as it is: the parser's initialisation
// installs the macro-expanding feed with the statement-resume reading in
// front of it.
// - token deletion for a failed #define / #undef recording, and the
//   line-table entries of #define / #undef lines.
void decl_macro_install_hooks();

// The header words of the member list a resumed statement lies in, from the
// tag the declarations have open: 1 with its storage and qualifier flags,
// kind and name; -1 when no tag is open (the parser then uses its generic
// header).
int dmh_enclosing_tag(int line, std::uint32_t* flags, int* tag_kind, std::u16string* name);

// The recorders' deletion of a macro token whose recording failed: the token
// and what it holds are released through token deletion.
void dmh_delete_macro_token(FileRecord* file, TokenRecord* token);
