#include "pwf_whole_file.h"

#include "dbm_tables.h"
#include "decl_state.h"
#include "err_record.h"
#include "gram_parse.h"
#include "lta_append.h"
#include "pdrv_driver.h"
#include "play_layout.h"
#include "sst_start.h"
#include "stc_commit.h"
#include "trace_stack.h"

std::int32_t g_parse_nesting = 0;

namespace {

constexpr std::int32_t kTraceFile = 3129;

void end_whole_file_parse() {
    g_whole_file_parse = 0;
    if (g_parse_nesting > 0) --g_parse_nesting;
    if (g_parse_nesting == 0) {
        par_reset_parse_state();
        // Nothing reads the statement log once the parse is over.
        stc_log_release();
    }
    g_no_progress_marks = 0;
    g_macro_lines_active = 0;
}

}  // namespace

std::uint16_t par_whole_file_parse_active() { return g_whole_file_parse; }

int par_copy_line_array(const LineArray* source, LineArray* destination) {
    destination->lines = source->lines;
    destination->count = source->count;
    destination->capacity = source->count;
    destination->line_starts = source->line_starts;
    destination->nested_comments = source->nested_comments;
    return 1;
}

void par_reset_parse_state() {
    if (g_whole_file_parse) return;
    g_parse_start_token = -1;
    g_parse_start_offset = -1;
    g_resume_pending = 0;
    g_resume_token = 0;
    g_resume_keep_hidden = 0;
    g_parse_range = {0, 0, 0, 0};
    g_parse_saved_range = {0, 0, 0, 0};
    g_parse_line = -1;
    g_start_state = -1;
    g_parse_options = 0;
    g_parse_flags = 0;
    g_macro_lines_active = 0;
}

void par_parse_whole_file(FileRecord* file) {
    TraceScope trace(kTraceFile, __LINE__, 1);
    const std::int32_t depth = trc_depth();
    if (g_parse_nesting == 0) par_reset_parse_state();
    ++g_parse_nesting;
    g_whole_file_parse = 1;
    // A fault thrown out of the parse (caught by the construction's guard)
    // ends this level too: the parse is no longer active and the next
    // outermost parse starts from a reset state. The file's declarations
    // start with no struct or enum body open, whatever the file parsed
    // before left open; an enclosing parse gets its own back at the end.
    struct EndOnFault {
        bool done = false;
        DeclOpenState saved;
        EndOnFault() { decl_begin_file_parse(&saved); }
        ~EndOnFault() {
            if (!done) end_whole_file_parse();
            decl_end_file_parse(saved);
        }
    } end_on_fault;
    g_construction_pass = 1;
    g_no_progress_marks = 0;
    g_macro_lines_active = 0;
    par_clear_lookahead_flags();
    par_reset_options();
    // The start states are chosen from this file's statements only.
    stc_log_clear();
    const int index = db_file_index(file);
    const LineArray* lines = par_choose_token_source(file);
    const int count = lines != nullptr ? lines->count : 0;
    file->line_count = count;
    int result = par_parse_file(file, 0, 0, count, 1);
    g_construction_pass = 0;
    if (index > 0) file = &g_file_records[index];
    ErrorRecord* rec = err_current();
    bool stopped = rec != nullptr && rec->stop == 1;
    if (result == 1 && !stopped) {
        g_no_progress_marks = 1;
        lay_layout_file_objects(file);
    }
    end_on_fault.done = true;
    end_whole_file_parse();
    par_clear_lookahead_flags();
    if (trc_depth() != depth) trc_restore_depth(depth);
}

void par_construct_file(FileRecord* file) {
    par_parse_whole_file(file);
    if (err_raised()) err_fail(PWF_ERR_PARSE);
    lt_reset_append_state();
}
