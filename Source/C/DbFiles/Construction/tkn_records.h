// Token records of a file: insertion into an object list's token store, token
// numbers (stable handles; released numbers reused oldest first), the
// name-prefix bitmaps and the name directory.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "dbm_tables.h"

constexpr int TKN_NAME_SCRATCH = 9000;

// Inserts a copy of `source` at `position` (0..count) of `block`, the store of
// list `list`; `line` is the declaration line. 0 on success, 1 when a step
// failed (the error is raised).
int tkn_insert_record(FileRecord* file, const TokenRecord* source, TokenBlock* block, int list, int position,
                      int line);
// Moves the records from `position` to the block's end up one slot (the
// block must have room for one more) and adds one to the position in the
// index entry of each moved record. The count stays.
void tkn_shift_records_up(TokenIndex* index, TokenBlock* block, int position);
// Inserts into a temporary token list (no numbers, no lookup aids).
int mx_insert_token(const TokenRecord* source, TempTokenList* list, int position);

int tkn_new_token_number(FileRecord* file, int list, int position, int line);
int tkn_take_token_number(FileRecord* file);
// Appends a number at the tail of the free list; its entry becomes
// {-1, -1, -1}. -1, numbers out of range and numbers already free are ignored.
void tkn_free_token_number(int number, FileRecord* file);

int tkn_name_has_wide_char(const WCHAR* name);
// 0 when no name of the file can equal the probe's name, 1 when it may exist.
// Mode 0 tests the macro-name bitmap, any other mode the ordinary bitmap.
int tkn_name_prefix_may_exist(FileRecord* file, const TokenRecord* probe, int mode);
// Sets the record's pairs in the macro-name bitmap (mode 0) or the ordinary
// bitmap (mode 2).
void tkn_mark_name_prefix(FileRecord* file, const TokenRecord* record, int mode);
// 6-bit class of a character for the bitmaps; 70 for none.
int tkn_prefix_char_class(WCHAR c);

void tkn_register_name_links(FileRecord* file, TokenRecord* record);
int tkn_bucket_insert_position(FileRecord* file, const TokenRecord* record, NameBucket* bucket, int* position);
void tkn_bucket_insert_entry(FileRecord* file, NameBucket* bucket, int position, int number);
void tkn_bucket_fix_group_flags(FileRecord* file, NameBucket* bucket, int position);
int tkn_update_token_line(TokenRecord* record, int line);

// True for the macro-name data types (DT_DEF1_NAME, DT_DEF2_NAME, DT_UNDEF_NAME).
bool tkn_is_macro_name_type(int data_type);
