#include "lta_append.h"

#include <algorithm>
#include <cstring>

#include "cons_state.h"
#include "dbglog.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "def_record.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"
#include "tkn_access.h"
#include "ech_chain.h"
#include "err_record.h"
#include "lt_cursor.h"
#include "lt_navigation.h"
#include "obj_lists.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"
#include "snav_struct_nav.h"
#include "sst_start.h"
#include "stc_commit.h"
#include "stw_writers.h"

LtAppendState g_lt_append_state = {};
std::uint8_t g_lta_directive_line = 0;

namespace {
// 1 while the statements being appended come from a macro expansion that went
// on past the end of a statement.
std::uint8_t g_in_expansion_group = 0;
// 1 after the last statement of such a group.
std::uint8_t g_after_expansion_group = 0;
// Parser token of the call that began the current group.
std::int32_t g_group_call = -1;
// The list-header kind the statement being appended was written with (27 or
// 28 for a header nested in a member list), 0 for any other statement.
int g_header_kind_written = 0;
// The list-header kind by the in-member-list state the statement was
// appended with, 0 for any other statement: the recorded kind of a header
// that the append did not write (a replay, a formatting-only parse).
int g_header_kind_parsed = 0;
}  // namespace

namespace {

std::uint16_t g_own_ae_mode = 0;
std::uint16_t g_own_incomplete_pass = 0;
std::uint8_t g_own_same_line = 0;
std::int32_t g_own_resume[2] = {-1, -1};

constexpr int kCheckReport = 10002;
constexpr int kBrokenOperation = 551;

LtaHooks& H() { return lta_hooks(); }

bool hook_on(int (*f)()) { return f != nullptr && f() != 0; }

LtDirectiveTokens directive_tokens() {
    return H().directive_tokens != nullptr ? H().directive_tokens() : LtDirectiveTokens{nullptr, 0};
}

bool undo_pass() { return hook_on(H().undo_pass); }

bool is_list_header(int k) {
    return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS ||
           k == LT_ENUM_LST_HDR_IS;
}

int owner_line(int line) {
    while (line > 0 && lt_line_value(line) == LT_CONT_ENTITY) --line;
    return line;
}

bool chain_empty() { return ech_count() <= 1; }

// Macro calls at the head of the statement and, for declaration kinds, the
// statement's own entry (once). The first new index, or -1.
int statement_head(int kind) {
    int first = -1;
    if (H().head_macro_calls != nullptr) {
        first = H().head_macro_calls();
        if (err_raised()) return -1;
    }
    if (g_lt_append_state.head_item_written == 0 && kind >= LT_FUN_DEFN_HDR && kind <= LT_ENUM_LST_HDR_IS) {
        int k = kind;
        // A list header takes its kind by the header-in-member-list flag
        // (which the undo pass sets from the kind given).
        if (is_list_header(k)) {
            bool structure = k == LT_STRUCT_DCLN_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS;
            if (g_lt_append_state.header_in_member_list != 0)
                k = structure ? LT_STRUCT_DCLN_LST_HDR_IS : LT_ENUM_LST_HDR_IS;
            else
                k = structure ? LT_STRUCT_DCLN_LST_HDR : LT_ENUM_LST_HDR;
        }
        int i = lt_entity_append(k, LTF_START, 0, nullptr);
        if (i < 0) return -1;
        if (first < 0) first = i;
        g_lt_append_state.head_item_written = 1;
        if (is_list_header(k)) g_header_kind_written = k;
    }
    return first;
}

void collect(int kind, int first, int last) {
    if (H().collect != nullptr) H().collect(kind, first, last);
}

void deferred() {
    ech_close_chain();
    if (H().run_deferred_correlations != nullptr) H().run_deferred_correlations();
}

void write_chain(int first, int last) {
    ech_close_chain();
    if (chain_empty()) {
        lt_write_single_statement(g_lt_append_state.current_kind, first, last);
        return;
    }
    lt_write_statement_chain(1, first, last);
}

void write_statement(int kind, int first, int last, int macro_flag) {
    ech_close_chain();
    if (chain_empty()) {
        lt_write_single_statement(kind, first, last);
        return;
    }
    lt_write_statement(1, kind, first, last, macro_flag);
}

// A cursor at the place the statement being appended takes: its line, and the
// ordinal after the statements already on it.
LtCursor new_statement_cursor(int first, int last) {
    LtCursor c = g_empty_lt_cursor;
    c.line = first;
    c.last_line = last;
    c.ordinal = (lt_line_value(first) > 0) ? lt_statement_entity_count(first) + 1 : 1;
    return c;
}

// The cursor on the statement just written.
bool written_cursor(LtCursor* c) {
    const StwWritten& w = g_stw_last_written;
    LtBlock* b = lt_block_at(w.block);
    if (b == nullptr || w.index < 1 || w.index >= b->used) return false;
    *c = g_empty_lt_cursor;
    int line = owner_line(w.line);
    lt_cursor_place(c, line, lt_statement_last_line(line), lt_entity_ordinal(line, w.index, w.block), w.block,
                    w.index);
    return true;
}

// Before an unmatched left brace (or the left brace that a right brace
// matched): a pending function extent ends unless the brace opens a list or
// begins the file.
void check_before_left_brace(LtCursor at) {
    lt_cursor_prev_code_statement(&at);
    if (at.kind == SE_BOF || is_list_header(at.kind)) return;
    g_lt_append_state.function_extent_pending = 0;
}

void append_braces(int kind, int first, int last) {
    LtaHooks& h = H();
    bool in_pass = *lta_parser_words().incomplete_macro_pass != 0;
    bool matched_here = false;
    LtCursor open = g_empty_lt_cursor;
    if (kind == LT_L_BRACE_UNMATCHED || kind == LT_L_BRACE_MATCHED) {
        if (kind == LT_L_BRACE_UNMATCHED && !undo_pass() && hook_on(h.fmt_sequence_check)) kind = LT_L_BRACE_MATCHED;
        if (kind == LT_L_BRACE_UNMATCHED) check_before_left_brace(new_statement_cursor(first, last));
    } else if (kind == LT_R_BRACE_UNMATCHED && !in_pass) {
        if (undo_pass() || hook_on(h.rescan_marks_affected)) {
            // The kind stays as given.
        } else if (hook_on(h.fmt_sequence_check)) {
            kind = LT_R_BRACE_MATCHED;
        } else {
            open = new_statement_cursor(first, last);
            if (lt_cursor_to_unmatched_open_brace(&open) == 1) {
                kind = LT_R_BRACE_MATCHED;
                matched_here = true;
                LtBlock* b = lt_block_at(open.block);
                if (b != nullptr) {
                    LtEntry& e = b->entries[open.entry_index];
                    e.kind = LT_L_BRACE_MATCHED;
                    open.kind = LT_L_BRACE_MATCHED;
                    if ((e.flags & LTF_MACRO_GROUP) == 0 && h.retag_statement_marker != nullptr)
                        h.retag_statement_marker(open.line, lt_count_range_statements(&open), LT_L_BRACE_UNMATCHED,
                                                 LT_L_BRACE_MATCHED);
                }
            }
        }
    }
    g_lt_append_state.current_kind = static_cast<std::uint16_t>(kind);
    statement_head(kind);
    if (err_raised()) return;
    collect(kind, first, last);
    if (err_raised()) return;
    if (in_pass || chain_empty()) {
        lt_write_single_statement(kind, first, last);
    } else {
        write_statement(kind, first, last, 0);
    }
    if (err_raised()) return;
    if (!in_pass) {
        bool opening = kind == LT_L_BRACE_MATCHED || kind == LT_L_BRACE_UNMATCHED;
        auto* note = opening ? h.brace_opened : h.brace_closed;
        if (note != nullptr) note(first);
    }
    if (kind == LT_L_BRACE_MATCHED || kind == LT_R_BRACE_MATCHED) g_lt_append_state.function_extent_pending = 0;
    if (kind != LT_R_BRACE_MATCHED) return;
    LtCursor close = g_empty_lt_cursor;
    if (!written_cursor(&close)) return;
    bool update = db_update_mode() || db_undo_update_active();
    if (h.note_statement_lists != nullptr) h.note_statement_lists(&close, update ? 1 : 0);
    LtCursor left = close;
    lt_cursor_to_enclosing_open_brace(&left);
    if (matched_here && left.kind != SE_BOF) check_before_left_brace(left);
    if (h.note_brace_pair != nullptr && left.kind != SE_BOF) h.note_brace_pair(&left, &close);
}

void append_undef(int first, int last) {
    LtDirectiveTokens t = directive_tokens();
    if (t.tokens != nullptr) {
        int start = (t.count > 1 && t.tokens[0].data_type == POUND_SGN) ? 2 : 1;
        int operands = t.count - start;
        int code = (operands == 1) ? t.tokens[start].data_type : -1;
        if (operands != 1 || !(code == IDFR || (code >= 12 && code <= 62))) {
            g_error_in_id = LTA_OP_UNDEF;
            err_fail(LTA_ERR_RECOVERABLE);
            return;
        }
    }
    if (H().write_by_handler != nullptr && H().write_by_handler(LT_CC_UNDEF, first, last) == 1) return;
    if (err_raised()) return;
    lt_write_single_statement(LT_CC_UNDEF, first, last);
}

void append_by_handler(int kind, int first, int last) {
    if (H().write_by_handler != nullptr && H().write_by_handler(kind, first, last) == 1) return;
    if (err_raised()) return;
    lt_write_single_statement(kind, first, last);
}

void collect_and_write(int kind, int first, int last) {
    LtaHooks& h = H();
    switch (kind) {
    case LT_NULL_PPD:
    case LT_DEF_1_INCMPLT:
    case LT_DEF_2_INCMPLT:
        lt_write_single_statement(kind, first, last);
        return;
    case LT_DEF_1:
    case LT_DEF_2:
    case LT_INCLDD_FILE1:
    case LT_INCLDD_FILE2:
    case LT_INCLDD_FILE3:
    case LT_SI_STMT:
        append_by_handler(kind, first, last);
        if (kind == LT_SI_STMT && !err_raised()) lt_si_flag_check(first);
        return;
    case LT_CC_UNDEF:
        append_undef(first, last);
        return;
    case LT_LINE_1:
    case LT_LINE_2:
    case LT_PRAGMA:
    case LT_ERROR:
    case LT_CC_IF:
    case LT_CC_IFDEF:
    case LT_CC_IFNDEF:
    case LT_CC_ELIF:
    case LT_CC_ELSE:
    case LT_CC_ENDIF: {
        LtDirectiveTokens t = directive_tokens();
        g_lt_append_state.in_directive = 1;
        lt_append_directive(&t, kind, first, last);
        g_lt_append_state.in_directive = 0;
        return;
    }
    case LT_FUN_DEFN_HDR:
    case LT_OFH: {
        statement_head(kind);
        if (err_raised()) return;
        collect(kind, first, last);
        if (err_raised()) return;
        write_chain(first, last);
        if (err_raised()) return;
        LtCursor c = g_empty_lt_cursor;
        if (h.note_statement_lists != nullptr && written_cursor(&c))
            h.note_statement_lists(&c, (db_update_mode() || db_undo_update_active()) ? 1 : 0);
        if (h.open_function_list != nullptr) h.open_function_list(kind, first, last);
        g_lt_append_state.function_extent_pending = (kind == LT_OFH) ? 1 : 0;
        return;
    }
    case LT_DECL:
    case LT_STRUCT_DCLN:
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST:
    case LT_ENUM_LST_TRLR:
        statement_head(kind);
        if (err_raised()) return;
        collect(kind, first, last);
        if (err_raised()) return;
        if (kind != LT_STRUCT_DCLN && kind != LT_ENUM_LST) deferred();
        write_chain(first, last);
        if (!err_raised() && kind == LT_DECL) lt_chain_declares_function(1);
        return;
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_ENUM_LST_HDR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR_IS:
        if (!undo_pass()) {
            int outside = 1;
            if (h.struct_decl_outside_component_list != nullptr) {
                LtCursor at = new_statement_cursor(first, last);
                outside = h.struct_decl_outside_component_list(&at);
            }
            g_lt_append_state.header_in_member_list = (outside == 1) ? 0 : 1;
        } else {
            // The undo pass takes the kind as given.
            g_lt_append_state.header_in_member_list =
                (kind == LT_STRUCT_DCLN_LST_HDR_IS || kind == LT_ENUM_LST_HDR_IS) ? 1 : 0;
        }
        statement_head(kind);
        if (err_raised()) return;
        collect(kind, first, last);
        if (err_raised()) return;
        write_chain(first, last);
        if (!err_raised() && h.relink_tag != nullptr) h.relink_tag(kind);
        return;
    case LT_ASGN_STMT:
    case LT_EXPR_STMT: {
        int head = statement_head(kind);
        if (err_raised()) return;
        collect(kind, first, last);
        if (err_raised()) return;
        deferred();
        int macro = (head >= 1 && ech_get(head).kind == LT_MACRO_CALL_TOKEN) ? 1 : 0;
        write_statement(kind, first, last, macro);
        return;
    }
    case LT_IF_STMT:
    case LT_WHILE_STMT:
    case LT_SWITCH_STMT:
    case LT_WHILE_OF_DO_WHILE: {
        int head = statement_head(kind);
        if (err_raised()) return;
        int crln = (kind == LT_IF_STMT)      ? LT_IF_CRLN
                   : (kind == LT_WHILE_STMT) ? LT_WHILE_CRLN
                   : (kind == LT_SWITCH_STMT) ? LT_SWITCH_CRLN
                                              : LT_WHILE_OF_DOWHILE_CRLN;
        if (lt_entity_append(crln, 0, -1, nullptr) < 0) return;
        collect(kind, first, last);
        if (err_raised()) return;
        deferred();
        int macro = (head >= 1 && ech_get(head).kind == LT_MACRO_CALL_TOKEN) ? 1 : 0;
        write_statement(kind, first, last, macro);
        return;
    }
    case LT_ELSE_STMT:
    case LT_UNMATCHED_ELSE:
        if (!undo_pass() && kind == LT_ELSE_STMT &&
            lt_cursor_follows_if_statement(new_statement_cursor(first, last)) == 0)
            kind = LT_UNMATCHED_ELSE;
        g_lt_append_state.current_kind = static_cast<std::uint16_t>(kind);
        if (*lta_parser_words().incomplete_macro_pass != 0) {
            lt_write_single_statement(kind, first, last);
            return;
        }
        [[fallthrough]];
    case LT_NULL_EXPR_STMT:
    case LT_FOR_STMT:
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT:
    case LT_DO_HDR:
    case LT_LABEL_STMT:
    case LT_GOTO_STMT:
    case LT_CONT_STMT:
    case LT_BRK_STMT:
    case LT_RETURN_STMT:
    case LT_NULL_MACRO_LINE: {
        int head = statement_head(kind);
        if (err_raised()) return;
        collect(kind, first, last);
        if (err_raised()) return;
        if (kind == LT_RETURN_STMT || kind == LT_FOR_STMT) deferred();
        int macro = (head >= 1 && ech_get(head).kind == LT_MACRO_CALL_TOKEN) ? 1 : 0;
        write_statement(kind, first, last, macro);
        return;
    }
    case LT_L_BRACE_MATCHED:
    case LT_R_BRACE_MATCHED:
    case LT_L_BRACE_UNMATCHED:
    case LT_R_BRACE_UNMATCHED:
        append_braces(kind, first, last);
        return;
    case LTA_KIND_LINES_ONLY:
        lt_set_statement_lines(0, first, last);
        return;
    default:
        return;  // 55, 56 and kinds above 57 write nothing
    }
}

void closing(int kind, std::uint8_t saved_same_line_unused) {
    (void)saved_same_line_unused;
    LtaParserWords& w = lta_parser_words();
    g_lt_append_state.interrupt_extension = 0;
    if (err_raised() && err_top_id() == LTA_ERR_RECOVERABLE) {
        w.resume_positions[0] = g_lt_append_state.resume_positions[0];
        w.resume_positions[1] = g_lt_append_state.resume_positions[1];
        *w.parse_flags |= LTA_PF_RESUME;
    }
    if (err_raised()) {
        if (H().drop_failed_statement_tokens != nullptr)
            H().drop_failed_statement_tokens();
        else
            lt_drop_failed_statement_tokens();
        // The failed statement's macro calls are entered again when it is
        // collected again.
        FileRecord* f = g_current_file;
        if (f != nullptr && g_stmt_first_ptoken >= 0 && (g_stmt_ordinal <= 1 || !hook_on(H().statement_continues))) {
            f->lt_macro_call_mark = g_stmt_first_ptoken - 1;
            f->lt_macro_call_mark_prev = g_stmt_first_ptoken - 1;
        }
    }
    db_reset_ref_list();
    if (kind != LTA_KIND_LINES_ONLY && H().reset_declaration_scratch != nullptr) H().reset_declaration_scratch();
    // A broken block table is not walked any further: the append fails.
    int failing = lta_check_block_table();
    if (failing >= 0) {
        dbg_report(kCheckReport, 3, failing, u"Lt_app", 0);
        if (!err_raised()) {
            g_error_in_id = kBrokenOperation;
            err_fail(LT_ERR_BROKEN_CHAIN);
        }
    }
    *w.parse_options &= ~LTA_PO_IN_APPEND;
    g_lt_append_state.head_item_written = 0;
    db_reset_ref_list();
}

}  // namespace

LtDirectiveTokens lta_default_directive_tokens() {
    if (g_lta_directive_line != 0 && g_macro_token_list.tokens != nullptr)
        return {g_macro_token_list.tokens, g_macro_token_list.count};
    return {nullptr, 0};
}

LtaParserWords& lta_parser_words() {
    static LtaParserWords words = {&g_parse_flags,   &g_parse_options, &g_own_ae_mode,       &g_own_incomplete_pass,
                                   &g_own_same_line, g_own_resume,     &g_stmt_in_struct_list};
    return words;
}

LtaHooks& lta_hooks() {
    static LtaHooks hooks;
    return hooks;
}

void lt_reset_append_state() {
    std::int32_t relink0 = g_lt_append_state.tag_relink[0];
    std::int32_t relink1 = g_lt_append_state.tag_relink[1];
    g_lt_append_state = LtAppendState{};
    if (H().reset_parse_scopes != nullptr) H().reset_parse_scopes();
    g_lt_append_state.resume_positions[0] = -1;
    g_lt_append_state.resume_positions[1] = -1;
    g_lt_append_state.tag_relink[0] = relink0;
    g_lt_append_state.tag_relink[1] = relink1;
    g_in_omitted_block = 0;
    g_stw_last_written = {-1, 0, -1};
    g_in_expansion_group = 0;
    g_after_expansion_group = 0;
    g_group_call = -1;
}

void lt_set_resume_positions(int position1, int position2) {
    g_lt_append_state.resume_positions[0] = position1;
    g_lt_append_state.resume_positions[1] = position2;
}

int lt_append_statement(short kind_in, int first, int last) {
    int kind = kind_in;
    LtaParserWords& w = lta_parser_words();
    LtaHooks& h = H();
    // 1. A statement that starts on a continuation line belongs to its owner.
    LineIndex* li = (g_current_file != nullptr) ? g_current_file->line_index : nullptr;
    if (li == nullptr) {
        g_error_in_id = kBrokenOperation;
        err_fail(LT_ERR_BROKEN_CHAIN);
        return -1;
    }
    if (first < 0) first = 0;
    if (last < first) last = first;
    if (first < li->capacity && last < li->capacity) {
        first = owner_line(first);
        last = owner_line(last);
        if (last < first) last = first;
    }
    // 2. Kind adjustments.
    g_header_kind_written = 0;
    g_lt_append_state.interrupt_extension = 0;
    g_lt_append_state.declares_function = 0;
    // The parser tells whether it parses the member declarations of a
    // structure or union.
    if (w.in_member_list != nullptr) g_lt_append_state.in_member_list = *w.in_member_list != 0 ? 1 : 0;
    const bool member = g_lt_append_state.in_member_list != 0;
    g_header_kind_parsed = 0;
    if (is_list_header(kind)) {
        bool structure = kind == LT_STRUCT_DCLN_LST_HDR || kind == LT_STRUCT_DCLN_LST_HDR_IS;
        if (member) g_header_kind_parsed = structure ? LT_STRUCT_DCLN_LST_HDR_IS : LT_ENUM_LST_HDR_IS;
        else g_header_kind_parsed = structure ? LT_STRUCT_DCLN_LST_HDR : LT_ENUM_LST_HDR;
    }
    if (kind == LT_DECL && member) kind = LT_STRUCT_DCLN;
    if (kind_in != LT_DECL && kind_in != LT_STRUCT_DCLN_LST_TRLR && kind_in != LTA_KIND_LINES_ONLY)
        g_lt_append_state.in_member_list = 0;
    bool incomplete_pass = *w.incomplete_macro_pass != 0;
    // 3.
    if ((*w.parse_flags & LTA_PF_HIDE_SPECIAL) != 0 && kind != LTA_KIND_LINES_ONLY) lt_hide_special_token_marks();
    // 4. Replay for the update's second phase and the formatter front end.
    if (hook_on(h.replay_active) && kind != LTA_KIND_LINES_ONLY && kind != LT_DEF_1_INCMPLT &&
        kind != LT_DEF_2_INCMPLT && !incomplete_pass && h.replay_statement != nullptr) {
        g_lt_append_state.replaying = 1;
        h.replay_statement(kind, first, last);
        g_lt_append_state.replaying = 0;
        g_lt_append_state.function_extent_pending = 0;
        db_reset_ref_list();
        return err_raised() ? -1 : 0;
    }
    // 5.
    g_lt_append_state.current_kind = static_cast<std::uint16_t>(kind);
    if (*w.same_line != 0) return 0;
    if (incomplete_pass) {
        if (kind != LT_R_BRACE_UNMATCHED && kind != LT_ELSE_STMT) {
            lt_write_single_statement(kind, first, last);
            closing(kind, 0);
            return err_raised() ? -1 : 0;
        }
        g_lt_append_state.macro_body_brace = 1;
    }
    // 6.
    *w.parse_options |= LTA_PO_IN_APPEND;
    g_lt_append_state.resume_positions[0] = -1;
    g_lt_append_state.resume_positions[1] = -1;
    g_lt_append_state.checker_marks = 0;
    g_lt_append_state.in_directive = 0;
    db_reset_ref_list();
    // 7.
    collect_and_write(kind, first, last);
    // 8.
    if (!err_raised() && hook_on(h.use_name_tables) && h.nametab_after_directive != nullptr)
        h.nametab_after_directive(kind);
    // 9. A pending old-style function extent ends at its first statement.
    if (!err_raised() && g_lt_append_state.function_extent_pending != 0 &&
        ((kind >= LT_ASGN_STMT && kind <= LT_RETURN_STMT) || kind == LT_SI_STMT || kind == LT_UNMATCHED_ELSE)) {
        g_lt_append_state.function_extent_pending = 0;
        int list = -1;
        if (lt_function_defined_at_line(first, &list) == 1 && db_services().update.function_extent != nullptr)
            db_services().update.function_extent(list, db_update_mode() ? 1 : 0);
    }
    // 10.
    closing(kind, 0);
    return err_raised() ? -1 : 0;
}

namespace {

bool declares_entry(int kind) {
    return kind == LT_DECLARED_OBJ || kind == LT_DEFINED_TAG || kind == LT_COMPONENT || kind == LT_PPD_IDFR ||
           kind == LT_PARAMETER;
}

// The list that holds token `number`, or -1.
int token_list(FileRecord* f, int number) {
    TokenIndex* ti = f->token_index;
    if (ti == nullptr || ti->entries == nullptr || number <= 0 || number >= ti->count) return -1;
    return ti->entries[number].list;
}

}  // namespace

void lt_drop_failed_statement_tokens() {
    FileRecord* f = g_current_file;
    if (f == nullptr) return;
    int n = ech_count();
    for (int i = 1; i < n; ++i) {
        EntityChainEntry c = ech_get(i);
        int k = c.kind;
        if ((k >= LT_IF_CRLN && k < LT_CRLN_OWNER_ID) || (k >= LT_INCLDD_FILE1 && k <= LT_INCLDD_FILE3) ||
            (k >= LT_NULL_PPD && k <= LT_NULL_MACRO_LINE) || k == LT_FLAGS || k == LT_DEF_2_ARG ||
            k == LT_CRLN_OWNER_ID || k == LINE_TKN_HOLE)
            continue;
        TokenRecord* t = tkn_get_record(f, c.value);
        if (t == nullptr || (t->flags & TKF_DELETED) != 0 || t->use_count > 0 || t->type_use_count > 0) continue;
        int list = token_list(f, c.value);
        if (list < 0 || list == 7 || f->object_lists == nullptr) continue;
        int list_kind = f->object_lists[list].kind;
        bool copied = t->def_token != 0 && t->def_token != -1;
        bool drop = list_kind == DummyObjLst || (list == 4 && (t->flags & 0x1) != 0) ||
                    (t->data_type == DT_LABEL && (t->flags & 0x1) != 0) || (list <= 10 && list != 4) ||
                    (list == 4 && copied) || (list >= 11 && declares_entry(k));
        if (!drop) continue;
        if (tkn_use_name_tables() != 0) tkn_nametab_forget_token(t);
        // The deletion of the token layer (installed with the recorders'
        // hooks); without it the token is only marked.
        if (def_hooks().mark_token_deleted != nullptr) {
            def_hooks().mark_token_deleted(f, t);
        } else {
            t->flags |= TKF_MARKED | TKF_DELETED;
        }
    }
}

int lta_guarded_append(int kind, int first, int last) {
    int result = 0;
    bool ran = dbglog_guard(u" GPE@LTKN_APP", [&] { result = lt_append_statement(static_cast<short>(kind), first, last); });
    if (!ran) {
        err_fail(LTA_ERR_GUARD);
        return -1;
    }
    return result;
}

namespace {

bool is_call_marker(int m) { return m >= 249 && m <= 254; }

int token_marker(int index) {
    const ParserToken* t = (index >= 0 && index < g_parser_token_count) ? ptkn_at(index) : nullptr;
    return t != nullptr ? t->marker : 0;
}

}  // namespace

int lt_node_macro_marker(const ExprNode* n) {
    for (int guard = 0; n != nullptr && guard < 10000; ++guard) {
        // The expression starts with a call: the node's first token is the
        // call's, or the first of an expansion right after its call; or the
        // node's chain begins with the call.
        int t = n->first_covered;
        int m = token_marker(t);
        if (m == 252 || m == 254) return 1;
        if ((m == 1 || m == 8) && is_call_marker(token_marker(t - 1))) return 1;
        if (n->tail >= 1 && n->tail < ech_count() && ech_get(n->tail).kind == LT_MACRO_CALL_TOKEN) return 1;
        const ExprNode* l = (n->child_flags & EXPR_HAS_LEFT) ? n->left.node : nullptr;
        const ExprNode* r = (n->child_flags & EXPR_HAS_RIGHT) ? n->right : nullptr;
        switch (n->kind) {
        case CAST:  // (type) operand
        case PRE_INCR:
        case PRE_DECR:
        case UNARY_OP:  // operator, operand
        case SIZEOF_EXPR:
        case SIZEOF_TYPE:
            n = r != nullptr ? r : l;
            break;
        default:
            n = l;  // P_EXPR and every other node: down the left child
            break;
        }
    }
    return 0;
}

LtaMacroGroup lta_statement_macro_group(bool in_group, int group_call) {
    LtaMacroGroup g = {};
    if (g_parser_tokens == nullptr || g_parser_token_count <= 0) return g;
    // The statement's parser tokens (the commit's own range when the parser
    // did not note them).
    int first = g_stmt_first_ptoken;
    int last = g_stmt_last_ptoken;
    if (first < 0 || last < first) {
        first = g_stmt_first_token;
        last = g_stmt_last_token;
    }
    if (last >= g_parser_token_count) last = g_parser_token_count - 1;
    if (first < 0 || last < first) return g;
    // Built from a macro call: the statement begins with the call's own
    // tokens, or with the first token of an expansion whose call stands
    // right before it.
    int m = token_marker(first);
    int lead = first;
    while (lead <= last && is_call_marker(token_marker(lead))) ++lead;
    int before = token_marker(first - 1);
    bool after_call = ((m == 1 || m == 8) && is_call_marker(before)) || before == 249 || before == 250;
    int call = (lead > first) ? first : after_call ? first - 1 : -1;
    // A call inside another call's expansion continues that call's group.
    bool nested = call >= 0 && ptkn_at(call)->line < 0;
    g.from_call = call >= 0 && !nested;
    g.call = -1;
    if (g.from_call) {
        // The call's source position: parser tokens are renumbered between
        // statements.
        int c = call;
        if (token_marker(c) == 253 || token_marker(c) == 250)
            while (c > 0 && token_marker(c) != 254 && token_marker(c) != 251) --c;
        const ParserToken* t = ptkn_at(c);
        g.call = t->line * 4096 + (t->column & 4095);
    }
    // The expansion goes on past the statement: its last token is the first
    // or a middle token of an expansion (expansions are fed flat: the last
    // token of an outermost expansion is marked last or only), or the call
    // whose expansion follows.
    int e = token_marker(last);
    g.goes_on = e == 1 || e == 16 || e == 252 || e == 253 || (e == 254 && last == first);
    // A statement that begins with a token of the source is not part of an
    // earlier expansion; a new call written in the source begins a group of
    // its own, except the call whose null macro line began the group.
    bool continues = in_group && (nested || (g.call >= 0 && g.call == group_call) ||
                                  (call < 0 && (m == 1 || m == 2 || m == 8 || m == 16)));
    g.continues = continues;
    g.member = continues || g.goes_on;
    return g;
}

int lta_recorded_kind(int line_kind) {
    if (!is_list_header(line_kind)) return line_kind;
    // The kind the line table took; else (nothing written) the kind by the
    // parser's member-list state.
    if (g_header_kind_written != 0) return g_header_kind_written;
    if (g_header_kind_parsed != 0) return g_header_kind_parsed;
    return line_kind;
}

int lta_commit_hook(int line_kind, int stmt_line) {
    if (line_kind != LTA_KIND_LINES_ONLY) stmt_line = lta_statement_first_line(stmt_line);
    int last = (H().statement_last_line != nullptr) ? H().statement_last_line(stmt_line) : stmt_line;
    bool statement = line_kind > LT_CC_ENDIF && line_kind <= LT_NULL_MACRO_LINE;
    LtaMacroGroup g =
        statement ? lta_statement_macro_group(g_in_expansion_group != 0, g_group_call) : LtaMacroGroup{};
    // The ';' written after a call that produced several statements closes
    // the group: it belongs to it.
    bool closing_semicolon = statement && !g.member && !g.from_call && g_after_expansion_group != 0 &&
                             line_kind == LT_NULL_EXPR_STMT;
    if (closing_semicolon) g.member = g.continues = true;
    g_stw_last_written = {-1, 0, -1};
    int r = lta_guarded_append(line_kind, stmt_line, last);
    // A line of comments only (the commit says so) is marked as such while
    // no statement holds it.
    if (line_kind == LTA_KIND_LINES_ONLY && r == 0 && g_stc_comment_line != 0) {
        LineIndex* li = g_current_file != nullptr ? g_current_file->line_index : nullptr;
        if (li != nullptr && stmt_line >= 0 && stmt_line <= li->capacity && li->lines[stmt_line] == LPA_BLANK_LINE) {
            lt_note_line_value(li->lines[stmt_line], LPA_COMMENT_LINE);
            li->lines[stmt_line] = LPA_COMMENT_LINE;
        }
    }
    if (!statement) return r;
    // Statements of one macro call that produced several: every one gets
    // 0x4, the first (built from the call) 0x8 as well.
    if (r == 0 && g_stw_last_written.block >= 0) {
        LtBlock* b = lt_block_at(g_stw_last_written.block);
        int i = g_stw_last_written.index;
        if (b != nullptr && i >= 1 && i < b->used && (b->entries[i].flags & LTF_START) != 0) {
            LtEntry& e = b->entries[i];
            if ((g.from_call || g.member) && !g.continues) e.flags |= LTA_EF_FROM_MACRO_CALL;
            if (g.member) e.flags |= LTF_MACRO_GROUP;
        }
    }
    g_after_expansion_group = (g.member && !closing_semicolon) ? 1 : 0;
    g_in_expansion_group = g.goes_on ? 1 : 0;
    if (g.call >= 0) g_group_call = g.call;
    return r;
}

int prs_last_significant_token(int index) {
    if (index <= 0 || index >= g_parser_token_count || g_parser_tokens == nullptr) return index;
    for (int i = index; i >= 0; --i) {
        const ParserToken* t = ptkn_at(i);
        if (t == nullptr) continue;
        int m = t->marker;
        if (m != 1 && m != 2 && m != 8 && m != 16) return i;
    }
    return 0;
}

namespace {

constexpr std::uint16_t kHiddenMarker = 249;
constexpr std::uint32_t kHiddenMarkFlag = 0x10;

template <class Fn>
void each_statement_token(Fn fn) {
    if (g_parser_tokens == nullptr) return;
    int first = g_stmt_first_ptoken < 0 ? 0 : g_stmt_first_ptoken;
    int last = g_stmt_last_ptoken < g_parser_token_count ? g_stmt_last_ptoken : g_parser_token_count - 1;
    for (int i = first; i <= last; ++i)
        if (ParserToken* t = ptkn_at(i)) fn(t);
}

}  // namespace

void lt_hide_special_token_marks() {
    each_statement_token([](ParserToken* t) {
        if (t->code == SPCL_IGNRBL_TKN && t->marker == kHiddenMarker) {
            t->marker = 0;
            t->flags |= kHiddenMarkFlag;
        }
    });
}

void lt_restore_special_token_marks() {
    each_statement_token([](ParserToken* t) {
        if (t->code == SPCL_IGNRBL_TKN && (t->flags & kHiddenMarkFlag) != 0) {
            t->marker = kHiddenMarker;
            t->flags &= ~kHiddenMarkFlag;
        }
    });
}

int lt_stack_has_interrupt(int first, int last) {
    if (first < 0) first = 0;
    if (last > g_gram_stack_top) last = g_gram_stack_top;
    for (int k = first; k <= last; ++k)
        if (g_gram_context_stack[k].symbol == LR__INTERRUPT + GRAM_CONTEXT_SYMBOL_BASE) return 1;
    return 0;
}

int lt_count_range_statements(const LtCursor* cursor) {
    if (cursor == nullptr) return 0;
    int line = owner_line(cursor->line);
    int bi = lt_block_index_of_line(line);
    LtBlock* b = lt_block_at(bi);
    int i = lt_line_value(line);
    if (b == nullptr || i <= 0) return 0;
    int n = 0;
    while (i < b->used && i <= cursor->entry_index) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) == 0) {
            i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
            continue;
        }
        bool counts = true;
        if ((e.flags & LTF_MACRO_GROUP) != 0 && (e.flags & 0x8) == 0) {
            counts = false;
            for (int k = i + 1; k < i + e.value && k < b->used; ++k)
                if (b->entries[k].kind == LT_MACRO_CALL_TOKEN) {
                    counts = true;
                    break;
                }
        }
        if (counts) ++n;
        i += (e.value > 0) ? e.value : 1;
    }
    return n;
}

namespace {

// The block table as the last check saw it, and how many of its leading
// blocks passed the tests of their own fields and of their link to the block
// before. Those tests read nothing but the blocks: a leading block that is
// byte for byte the same (and whose predecessor is) passes them again. Only
// the continuation test reads the line index, and is made for every block.
struct CheckedBlocks {
    LtBlock blocks[LT_MAX_BLOCKS];
    int count = 0;
    int passed = 0;
};
CheckedBlocks g_checked;

bool same_block(const LtBlock& a, const LtBlock& b) { return std::memcmp(&a, &b, sizeof(LtBlock)) == 0; }

}  // namespace

int lta_check_block_table() {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr) return -1;
    const LtBlockTable* t = f->lt_blocks;
    if (t->count < 1 || t->count > LT_MAX_BLOCKS) return 0;
    // Line values as lt_line_value reads them: 0 outside the index.
    const LineIndex* li = f->line_index;
    const std::int32_t* lines = (li != nullptr) ? li->lines : nullptr;
    const int limit = (lines != nullptr) ? std::min(li->line_count, li->capacity) : -1;
    // Runs once per appended statement over every block; an append changes
    // the last block, seldom the ones before it.
    const int n = t->count;
    int known = std::min({n - 1, g_checked.count, g_checked.passed});
    if (known > 0 && std::memcmp(t->blocks, g_checked.blocks, sizeof(LtBlock) * static_cast<std::size_t>(known)) != 0) {
        int k = 0;
        while (k < known && same_block(t->blocks[k], g_checked.blocks[k])) ++k;
        known = k;
    }
    int result = -1;
    int passed = n;
    // The known blocks start after one another from line 0: their first
    // lines rise, and the first one past the index ends their test.
    for (int i = 1; i < known; ++i) {
        int first = t->blocks[i].first_line;
        if (first > limit) break;
        if (lines[first] == LT_CONT_ENTITY) {
            result = i;
            passed = i + 1;
            break;
        }
    }
    for (int i = known; i < n && result < 0; ++i) {
        const LtBlock& b = t->blocks[i];
        bool fields = b.entries != nullptr && b.used >= 1 && b.used <= b.capacity + 1 && b.last_line >= b.first_line &&
                      b.first_line == (i == 0 ? 0 : t->blocks[i - 1].last_line + 1);
        if (!fields) {
            result = passed = i;
            break;
        }
        int first = b.first_line;
        if (i > 0 && first >= 0 && first <= limit && lines[first] == LT_CONT_ENTITY) {
            result = i;
            passed = i + 1;
        }
    }
    if (n > known)
        std::memcpy(&g_checked.blocks[known], &t->blocks[known], sizeof(LtBlock) * static_cast<std::size_t>(n - known));
    g_checked.count = n;
    g_checked.passed = passed;
    return result;
}

// ---------------------------------------------------------------------------
// Line-image marks
// ---------------------------------------------------------------------------

namespace {

LineRecord* image_line(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->line_image.lines == nullptr || line < 0 || line >= f->line_image.count) return nullptr;
    return &f->line_image.lines[line];
}

void second_flags(int line, std::uint32_t set, std::uint32_t clear) {
    if (H().line_second_flags != nullptr && image_line(line) != nullptr) H().line_second_flags(line, set, clear);
}

bool is_directive_kind(int kind) { return kind >= LT_NULL_PPD && kind <= LT_CC_ENDIF; }

// The statement before a pending parser state takes the mark, and the state
// bit is used up.
void mark_previous_statement(int line) {
    LtaParserWords& w = lta_parser_words();
    if ((*w.parse_flags & LTA_PF_MARK_PREVIOUS) == 0) return;
    second_flags(line, LTA_LINE2_MARK_PREVIOUS, 0);
    *w.parse_flags &= ~LTA_PF_MARK_PREVIOUS;
}

}  // namespace

void lt_mark_line_states(int L) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->line_index == nullptr) return;
    LtaParserWords& w = lta_parser_words();
    std::uint32_t pf = *w.parse_flags;
    bool in_pass = *w.incomplete_macro_pass != 0;
    bool undo = db_undo_update_active();
    int fmt_first = (H().fmt_first_statement_line != nullptr) ? H().fmt_first_statement_line() : L;
    int fmt_last = (H().fmt_last_statement_line != nullptr) ? H().fmt_last_statement_line() : 0x7fffffff;
    int N = f->line_index->line_count;
    // 1. Lines without entries of their own follow the block they lie in.
    for (int line = L; line <= fmt_first; ++line) {
        LineRecord* r = image_line(line);
        if (r == nullptr) break;
        if (lt_line_value(line) > 0) continue;
        if (lt_line_in_marked_region(line) != 0)
            r->flags |= LTA_LINE_OMITTED;
        else
            r->flags &= ~LTA_LINE_OMITTED;
    }
    // 2. The statement before carries the parser state into its lines.
    LtCursor prev = g_empty_lt_cursor;
    prev.line = fmt_first;
    lt_cursor_walk(&prev, LT_WALK_BACKWARD, true);
    if (prev.kind != SE_BOF && !is_directive_kind(prev.kind) && !undo) {
        for (int line = prev.line; line <= prev.last_line; ++line) {
            LineRecord* r = image_line(line);
            if (r == nullptr) break;
            if ((pf & LTA_PF_CONTINUED) != 0 && !in_pass) {
                if ((r->flags & LTA_LINE_CONTINUED) != 0) break;
                r->flags |= LTA_LINE_CONTINUED;
            }
            if ((pf & LTA_PF_BRACE) != 0) {
                if ((r->flags & LTA_LINE_CONTINUED) != 0) break;
                r->flags |= LTA_LINE_BRACE;
            }
        }
    }
    // 3. The statement at the line.
    LtCursor at = g_empty_lt_cursor;
    at.line = L;
    at.ordinal = (g_stmt_ordinal > 1) ? g_stmt_ordinal - 1 : 0;
    lt_cursor_walk(&at, LT_WALK_FORWARD, true);
    int clamped = (L > N) ? N : L;
    if (at.kind == SE_EOF) {
        if (lt_line_value(clamped) != LT_CONT_ENTITY) {
            LineRecord* r = image_line(clamped);
            if (r != nullptr && g_in_omitted_block != 0 && lt_line_value(clamped) <= 0) r->flags |= LTA_LINE_OMITTED;
            LtCursor before = g_empty_lt_cursor;
            before.line = clamped;
            lt_cursor_walk(&before, LT_WALK_BACKWARD, true);
            if (before.kind != SE_BOF) mark_previous_statement(before.line);
            return;
        }
        at = g_empty_lt_cursor;
        at.line = clamped;
        lt_cursor_walk(&at, LT_WALK_BACKWARD, true);
        if (at.kind == SE_BOF) return;
    }
    // 4.
    mark_previous_statement(at.line);
    // 5.
    if (L > N || L > fmt_last) return;
    for (int line = at.line; line <= at.last_line; ++line) {
        LineRecord* r = image_line(line);
        if (r == nullptr) break;
        if ((at.entry_flags & LTF_OMITTED) != 0)
            r->flags |= LTA_LINE_OMITTED;
        else
            r->flags &= ~LTA_LINE_OMITTED;
        if (undo) continue;
        if (is_directive_kind(at.kind) || (at.entry_flags & 0x2000) != 0) {
            second_flags(line, LTA_LINE2_DIRECTIVE, 0);
        } else {
            if ((pf & LTA_PF_CONTINUED) != 0 && !in_pass) r->flags |= LTA_LINE_CONTINUED;
            if ((pf & LTA_PF_BRACE) != 0) r->flags |= LTA_LINE_BRACE;
        }
    }
}
