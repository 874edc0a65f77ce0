// Test harness of the statement steps: runs a small statement loop over a
// text (the parse driver's loop reduced to what the statement steps need:
// choose the start state, parse with retry, cut invalid sentences, resume
// behind the statement, keep directive lines) and records every commit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "inv_sentences.h"
#include "ptkn_arrays.h"
#include "rty_retry.h"
#include "sst_start.h"
#include "stc_commit.h"
#include "sth_heads.h"

struct Commit {
    int line;
    int kind;
    int end_line;
    int fun_form;
    int for_form;
    int struct_kind;
    int enum_kind;
    std::string text;  // the statement's tokens, blank-separated
    bool pointer;      // a pointer node in the statement's tree
};

// Owns the texts of a line array.
struct HarnessLines {
    std::vector<std::u16string> texts;
    std::vector<LineRecord> records;
    LineArray array{};
    explicit HarnessLines(const std::string& text);
};

struct ParseRun {
    // Runs the loop over `text` (lines split at '\n'). `expand_begin_block`
    // makes the identifier BEGIN_BLOCK a macro call that expands to '{'.
    explicit ParseRun(const std::string& text, bool expand_begin_block = false, bool run_now = true);
    ~ParseRun();

    HarnessLines lines;
    std::vector<Commit> commits;
    int steps = 0;
    int stalls = 0;       // steps after which the position had to be forced on
    int errors = 0;       // unrecoverable errors (each ends the run)
    bool finished = false;

    void run(int max_steps = 100000);
    // Parses the first statement of the text from a start-state slot with
    // retry; the token array stays for inspection. 1 or -1.
    int parse_one(int slot);
    // "line:KIND" for every commit (KIND the line kind's short name).
    std::vector<std::string> summary() const;
    // Lines not committed as anything and not inside a committed range.
    std::vector<int> uncovered_lines() const;
};

// Sets up the thread's error record and the lexer's buffers once per test.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ErrorRecord* rec = nullptr;
};

std::string kind_name(int kind);
std::string narrow16(const char16_t* s);
