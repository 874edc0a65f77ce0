// Token access: a token number of a file record to its TokenRecord, and the
// visit marks of the walks over the file table.
#pragma once

#include "dbm_records.h"

// The record of token `number` in `file`, or null when the file is not usable
// or the number leads to no record. The address is valid until the next
// change of the list that holds the record.
TokenRecord* tkn_get_record(FileRecord* file, int number);

// Clear state bit 0 (FRS_VISITED), 18 (FRS_EDGE_WALK) or 19 (FRS_INCLUDE_WALK)
// in every usable record of the file table.
void tkn_clear_file_visit_marks();
void tkn_clear_file_mark18();
void tkn_clear_file_mark19();
