// Entity chains of whole lines that are not walked as expressions: #include
// lines, statements kept as token sequences, and the macro calls at the head
// of a statement. They build the chain and hand it to the statement writers.
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"

struct LtDirectiveTokens;

// Operation codes of the failures.
constexpr int ECH_OP_INCLUDE_NAME = 551;   // an identifier of an #include line is not a macro
constexpr int ECH_OP_JOIN_LITERALS = 533;  // the join buffer of adjacent literals
// Parse-options bit that marks an #include line as a directive-affected one.
constexpr std::uint32_t ECH_PO_INCLUDE_AFFECTED = 0x80000;
// Flag a list-3 record gains when its parser token carries ECH_PTF_SUSPECT.
constexpr std::uint32_t ECH_PTF_SUSPECT = 0x20;
constexpr std::uint32_t ECH_TKF_SUSPECT = 0x8000;

// The file name of an #include line from its tokens (the first token is the
// directive word, or '#' and the word): the text between the quotes of a
// STRING, the tokens between '<' and '>', or every token after the word for
// a token sequence. *entity_kind gets LT_IN_DBL_QUTS, LT_IN_ANG_BRKTS or
// LT_IN_TKN_SQNC. Empty when the line names nothing.
std::u16string ech_include_file_name(const LtDirectiveTokens* tokens, int* entity_kind);

// Offset of `text` appended with its terminating zero to the file's
// directive text pool, or -1 (error raised) when the pool cannot grow.
int ech_append_directive_text(FileRecord* file, const WCHAR* text);

// An #include line: its statement entry, the macro calls among the tokens
// before the file name (an identifier that is no macro raises 30001, and the
// line is dropped), the file-name entry {entity kind, 0, pool offset}; the
// chain is written. 0, or -1 with the error record raised.
int lt_entity_include_line(int line_kind, int entity_kind, const WCHAR* file_name, int line, int last_line,
                           const LtDirectiveTokens* tokens);

// A statement kept as tokens (kind LT_SI_STMT) over the parser tokens
// first..last: macro calls, and one LT_SI_OBJ entry per name (its declaration,
// else a record of list 3), literal (adjacent literals joined, list 1) and
// number (list 2). The chain is written. 0, or -1 with the error raised.
int lt_entity_incomplete_statement(int line, int last_line, int first_token, int last_token);

// Macro calls among the parser tokens before the first symbol of the reduced
// rule (a head expanded to nothing, or a macro before a declaration): the
// first new entry or -1.
int lt_entity_head_macro_calls();

// The writers of #include lines and kept statements behind
// LtaHooks::write_by_handler; other kinds go on to the writer installed
// before (the #define and #undef lines). 1 when the line was written.
int ech_write_line_by_kind(int kind, int first_line, int last_line);
// Installs the writer above (keeping the one before it) and the head's
// macro calls.
void ech_install_line_writers();
