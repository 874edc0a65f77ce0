// Shared helpers of the database queries: the text lines of a file record,
// a token list of a line range through the program's lexer, and a saved
// current file that is put back when the scope ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbm_records.h"
#include "doc_line_array.h"

// The text lines of a file: its own line image when it holds lines, else the
// source lines its build kept; null when it has neither.
const LineArray* dbq_file_lines(FileRecord* f);

// One lexed token: its TokenCode, its text and the line it was read from.
struct DbqToken {
    int code;
    std::u16string text;
    int line;
};

// Lexes lines first..last (whole lines). With `per_line`, each line is lexed
// on its own so every token carries its line; otherwise the range is one text
// and the tokens carry `first`. False when the lexer fails (its error is reset).
bool dbq_lex_lines(const LineArray* lines, int first, int last, bool per_line, std::vector<DbqToken>* out);

// Makes `f` the current file for the scope and puts the previous one back.
class DbqCurrentFile {
public:
    explicit DbqCurrentFile(FileRecord* f);
    ~DbqCurrentFile();
    DbqCurrentFile(const DbqCurrentFile&) = delete;
    DbqCurrentFile& operator=(const DbqCurrentFile&) = delete;

private:
    FileRecord* previous_;
};

// The wide text of a line (empty past the end).
std::u16string dbq_line_text(const LineArray* lines, int line);

// Per line: the column where code may start (0; after the "*/" when the line
// begins inside a block comment; -1 when the whole line lies inside one).
std::vector<int> dbq_code_start_columns(const LineArray* lines);

// Every statement of the current file in text order (a forward entity walk).
std::vector<LtCursor> dbq_all_statements();

// A statement with its tokens: the statements that begin on one line are
// lexed together (their lines as one text) and the tokens are handed out in
// statement order by the shape of each statement kind.
struct DbqStatementTokens {
    LtCursor cursor;
    std::vector<DbqToken> tokens;
};
// The statements of the current file with their tokens (none for lines the
// lexer cannot read); false when the file has no lines.
bool dbq_statement_tokens(std::vector<DbqStatementTokens>* out);
