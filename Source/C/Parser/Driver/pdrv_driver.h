// The parse driver: turns a range of source lines of a file into parsed
// statements, one statement per step, with the start state of each step
// chosen from what came before, retries and invalid sentences for what does
// not parse, the user's cancel polled between statements, and the resume
// position moved behind each statement (or behind an #include's nested
// header build).
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "doc_line_array.h"

// Error ids of the driver.
constexpr int PDRV_ERR_STEP = 12035;
constexpr int PDRV_ERR_DIRECTIVE = 12036;
constexpr int PDRV_ERR_STATEMENT = 12042;
constexpr int PDRV_ERR_END_OF_STEP = 12043;
constexpr int PDRV_ERR_SENTENCES = 12050;
constexpr int PDRV_ERR_TOKEN_RESET = 12055;
constexpr int PDRV_ERR_FINISH_SOURCE = 12041;
constexpr int PDRV_ERR_OTHER_THREAD = 12044;

// Pass words of the driver.
extern std::uint16_t g_construction_pass;
extern std::uint16_t g_no_progress_marks;
extern std::int32_t g_parse_line;

// What the driver asks of the layers above it (each may stay null).
struct PdrvHooks {
    // The user asked to cancel the running operation (progress dialog's
    // cancel, message pump): 1 cancels.
    int (*cancel_requested)() = nullptr;
    // A database operation that must not be interrupted is running: 1.
    int (*uninterruptible)() = nullptr;
    // The source lines of a file (null: the file's line image).
    const LineArray* (*file_source)(FileRecord* file) = nullptr;
    // Called before every statement step with the statement ordinal of the
    // parse (from 0); diagnostics and tests.
    void (*before_step)(int step) = nullptr;
    // Called after every statement step, before the token array is reset
    // (the token dumps).
    void (*after_step)(int step) = nullptr;
};
PdrvHooks& pdrv_hooks();

// Parses lines first_line..last_line-1 of the file's source, starting at
// first_column. 1 when the source was parsed to its end or the user
// cancelled (then the thread's error record has its stop flag set); 0 after
// an error, with the error on the thread's error record.
int par_parse_file(FileRecord* file, int first_line, int first_column, int last_line, std::uint16_t interruptible);
// Makes the line array the current token source.
void par_set_token_source(const LineArray* lines);
// The line array the next step reads.
const LineArray* par_choose_token_source(FileRecord* file);
// 1 when the user cancelled (stop flag set).
int par_check_cancel(std::uint16_t interruptible);
// Moves the range start behind the last parser token of the statement.
void par_resume_position(int token, int* line, int* column);
int par_advance_after_statement();

// Counts statement steps and commits: what the database answers may change
// when it moves.
std::uint64_t pdrv_statement_epoch();
void pdrv_bump_statement_epoch();

// Parser state is process-wide: the driver refuses to run on a second thread
// while a parse is running on another (error 12044, nothing touched). 1 when
// the calling thread may parse.
int pdrv_enter_thread();
void pdrv_leave_thread();
// 1 while a parse runs on any thread (the parser's arrays are in use).
int pdrv_parse_running();
