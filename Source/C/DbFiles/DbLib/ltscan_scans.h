// Declaration-context scans over the current file's line table: the struct,
// union or enum tag that owns the member list a statement lies in, where a new
// member belongs in the member token list, whether the statements before a
// while are the whole body of a do, and whether a declaration declares a
// function. Each walks back statement by statement reading entity entries.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// What the scans need of the parser and the incremental update, installed by
// them. Null: no trailer option, no update running.
struct LtscanHooks {
    // The parser's option word (bits 0x100 and 0x200: the scan starts from a trailer).
    std::uint32_t (*parse_options)() = nullptr;
    // During an incremental update: the edit region's first changed line; -1 none.
    int (*update_limit_line)() = nullptr;
};
LtscanHooks& ltscan_hooks();

TokenRecord* lt_find_enclosing_tag(LtCursor* c);
TokenRecord* lt_list_statement_tag(const LtCursor* c, LtCursor* update);
int lt_member_list_of_tag(LtCursor* c, const TokenRecord* tag);
int lt_member_insert_position(LtCursor c);
int lt_follows_do_body(LtCursor c);
int lt_declaration_declares_function(LtCursor c);
