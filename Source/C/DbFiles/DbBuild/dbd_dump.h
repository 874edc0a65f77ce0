// Debug dumps of the parser's token array and of a file's line image, and
// accessors that fetch file records, token records and token-index entries
// from plain numbers (none of them raises an error).
#pragma once

#include <cstdio>
#include <string>

#include "dbm_records.h"

// One line per parser token: "%04d    ", a four-character marker column,
// the text, two blanks, and at the first token of the top parse node the
// kinds of the nodes below it. Nothing for a null stream.
void dbg_dump_parser_tokens(std::FILE* out);
std::string dbg_parser_token_dump();
// Same, to a descriptor (the crash path's hook).
void dbg_dump_parser_tokens_fd(int fd);

// The current file's line image into "file_mem_img.txt" in the misc folder
// (no program is started); 1, or 0 when the file cannot be written.
int dbg_dump_line_image();
// The line image of `file` into "<name>.tmp" in the misc folder; 1 or 0.
int dbg_dump_line_image_named(const FileRecord* file);
// The text written by the line-image dumps.
std::string dbg_line_image_text(const LineArray* image);

FileRecord* dbg_file_record(int index);
TokenRecord* dbg_file_token_record(int index, int number);
TokenRecord* dbg_token_record(FileRecord* file, int number);
TokenRecord* dbg_current_token_record(int number);
TokenIndexEntry* dbg_current_index_entry(int number);
TokenIndexEntry* dbg_file_index_entry(int index, int number);
