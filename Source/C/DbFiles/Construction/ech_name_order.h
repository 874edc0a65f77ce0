// Insert positions of names in a token block, as the plain forward scan gives
// them: the first record that has no name or a name above the new one. A
// small cache per block remembers how long the block's leading run of named,
// ascending records is, so the position inside that run comes from a binary
// search and only records behind it are scanned one by one.
//
// The cache entry of a block is trusted only while the block's shape (record
// array, count, name pool and its use, the records at the ends of the run) is
// the one it recorded; any other change rebuilds it. Insertions made at a
// position this module gave are told through ech_name_order_inserted and keep
// it valid. A block changed elsewhere gets the plain scan until it sees two
// insertions in a row made here.
#pragma once

#include "dbm_records.h"

// The position where a record named `name` goes (0 .. block->count).
int ech_name_insert_position(const TokenBlock* block, const WCHAR* name);
// The record was inserted at `position`, which ech_name_insert_position gave
// for its name just before.
void ech_name_order_inserted(const TokenBlock* block, int position);
// Forgets every cached block.
void ech_name_order_reset();
// The plain scan (reference for checks).
int ech_name_insert_position_scan(const TokenBlock* block, const WCHAR* name);
