#include "pdrv_condition.h"

#include "db_enums.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "lt_navigation.h"
#include "pdrv_driver.h"
#include "ptkn_arrays.h"
#include "snav_struct_nav.h"
#include "sst_start.h"
#include "stc_commit.h"
#include "sth_heads.h"

std::uint16_t g_cursor_range_mode;
std::int32_t g_cursor_stmt_target;
std::int32_t g_cursor_stmt_count;
std::int32_t g_cursor_stmt_kind;
std::int32_t g_cursor_captured_kind;
std::uint16_t g_cursor_captured;

namespace {

// The line-table entity the pass's next statement stands at (SE_EOF past the
// file's last one). The statements the pass parses are those of the built
// line table, one entity each, from the first entity of the cursor's line on.
LtCursor s_position;

constexpr int kUnaryOpNode = 231;  // UNARY_OP
constexpr int kCaptureUnaryAs = 63;  // LOGI_NEG

bool is_marker(std::uint16_t m) { return m >= 249 && m <= 254; }
bool is_run_start(std::uint16_t m) { return m == 254 || m == 252 || m == 249 || m == 251; }

}  // namespace

std::vector<PdrvConditionToken>& pdrv_condition_tokens() {
    static std::vector<PdrvConditionToken> list;
    return list;
}

int par_collect_condition_tokens(const ExprNode* node, std::uint16_t missing) {
    std::vector<PdrvConditionToken>& list = pdrv_condition_tokens();
    list.clear();
    if (missing) {
        list.push_back({INT_CONST, u"1"});
        return 0;
    }
    if (node == nullptr) return 0;
    int first = node->first_covered, last = node->last_covered;
    if (first < 0 || last < first) return 0;
    if (last >= g_parser_token_count) last = g_parser_token_count - 1;
    for (int i = first; i <= last; ++i) {
        const ParserToken* t = ptkn_at(i);
        if (t == nullptr) continue;
        if (is_run_start(t->marker)) {
            i = lex_expansion_end_index(i);
            continue;
        }
        if (is_marker(t->marker)) continue;
        if (t->code == IDFR) {
            list.clear();  // names a variable or a macro: not a constant
            return 0;
        }
        list.push_back({t->code, t->text != nullptr ? std::u16string(t->text) : std::u16string()});
    }
    return 0;
}

int par_capture_condition() {
    g_cursor_captured = 1;
    pdrv_condition_tokens().clear();
    int level = -1;
    bool missing = false;
    switch (g_cursor_stmt_kind) {
    case LT_IF_STMT:
    case LT_WHILE_STMT:
    case LT_WHILE_OF_DO_WHILE: level = 3; break;
    case LT_FOR_STMT:
        switch (g_gram_for_form) {
        case 11:
        case 12: level = 5; break;
        case 15:
        case 16: level = 4; break;
        case 13:
        case 14:
        case 17:
        case 18: missing = true; break;
        default: break;
        }
        break;
    default: break;
    }
    const ExprNode* node = nullptr;
    if (level >= 0 && level <= g_gram_stack_top) node = g_parse_node_stack[level];
    if (node == nullptr && !missing) return 0;
    if (node != nullptr) g_cursor_captured_kind = node->kind == kUnaryOpNode ? kCaptureUnaryAs : node->kind;
    if (par_collect_condition_tokens(node, missing ? 1 : 0) != 0 || err_raised()) return -1;
    return 0;
}

void pdrv_condition_begin(const LtCursor* start) {
    // The parse begins at column 0 of the cursor's line: with the line's
    // first entity.
    s_position = g_empty_lt_cursor;
    s_position.line = start->line;
    lt_cursor_next_entity(&s_position);
    g_cursor_stmt_count = 0;
    g_cursor_stmt_kind = 0;
    g_cursor_captured_kind = 0;
    g_cursor_captured = 0;
    g_cursor_stmt_target = start->ordinal;
    g_stmt_line = start->line;
    g_stmt_ordinal = start->ordinal;
    pdrv_condition_tokens().clear();
}

void pdrv_condition_statement(int line_kind) {
    lt_cursor_next_entity(&s_position);
    if (s_position.kind != SE_EOF && s_position.kind != SE_BOF) {
        g_stmt_line = s_position.line;
        g_stmt_ordinal = s_position.ordinal;
    }
    g_cursor_stmt_kind = line_kind;
    ++g_cursor_stmt_count;
    if (!g_cursor_captured && g_cursor_stmt_count == g_cursor_stmt_target) {
        if (par_capture_condition() != 0 && !err_raised()) err_fail(0);
    }
}

namespace {

// ---- The line table as the parser's cursor ------------------------------------
// While the pass runs, the start state of each statement, the do-while test
// and the list context after a closing brace read the file's own line table
// (the statement log of a whole-file parse belongs to that parse). As in a
// whole-file parse, where only the statements parsed so far are recorded, a
// position at or after the pass's next statement stands at that statement:
// stepping back from it gives the entity before it.

static_assert(SE_BOF == STC_CURSOR_START && SE_EOF == STC_CURSOR_END,
              "the parser cursor's end kinds are the line table's");

bool at_or_after_position(int line, int ordinal) {
    if (s_position.kind == SE_EOF) return false;
    return line > s_position.line || (line == s_position.line && ordinal >= s_position.ordinal);
}

void to_parser_cursor(const LtCursor& l, StcCursor* c) {
    c->line = l.line;
    c->ordinal = l.ordinal;
    c->kind = l.kind;  // SE_BOF is the parser cursor's start kind
    c->flags = l.entry_flags;
    c->line_flags = 0;
    c->pos = -1;
}

// The line-table cursor of a parser cursor. `fresh` tells that it stands
// between entities (placed at a line and ordinal, not yet stepped): the
// first step back from it leaves no entity behind.
LtCursor from_parser_cursor(const StcCursor* c, bool* fresh) {
    LtCursor l = g_empty_lt_cursor;
    *fresh = false;
    if (c->kind == STC_CURSOR_START) {
        lt_cursor_set_bof(&l);
        return l;
    }
    if (c->kind == STC_CURSOR_END) {
        *fresh = true;
        if (at_or_after_position(c->line, c->ordinal)) {
            l = s_position;
        } else {
            l.line = c->line;
            l.last_line = c->line;
            l.ordinal = c->ordinal;
        }
        return l;
    }
    if (lt_cursor_on_entity(&l, c->line, c->ordinal) == 0) lt_cursor_set_bof(&l);
    return l;
}

int position_line() { return s_position.line; }

int line_entity_count(int line) {
    // The ordinal of the pass's next statement on its own line; other lines
    // are whole.
    if (s_position.kind != SE_EOF && line == s_position.line) return s_position.ordinal;
    return lt_line_entity_count(line);
}

void prev_entity(StcCursor* c) {
    bool fresh = false;
    LtCursor l = from_parser_cursor(c, &fresh);
    if (l.kind != SE_BOF) lt_cursor_prev_entity(&l);
    to_parser_cursor(l, c);
}

void prev_statement(StcCursor* c) {
    bool fresh = false;
    LtCursor l = from_parser_cursor(c, &fresh);
    // Off an entity the step passes the conditional blocks left out; from a
    // position between entities there is no entity to leave.
    if (l.kind != SE_BOF) lt_cursor_walk(&l, LT_WALK_BACKWARD, !fresh);
    to_parser_cursor(l, c);
}

void to_open_brace(StcCursor* c) {
    bool fresh = false;
    LtCursor l = from_parser_cursor(c, &fresh);
    if (l.kind != SE_BOF) lt_cursor_to_enclosing_open_brace(&l);
    to_parser_cursor(l, c);
}

// Puts the line table's cursor functions in place of the statement log's
// and back.
class LineTableCursor {
public:
    LineTableCursor() {
        StcHooks& h = stc_hooks();
        SstHooks& s = sst_hooks();
        saved_count_ = h.cursor_entity_count;
        saved_prev_entity_ = h.cursor_prev_entity;
        saved_prev_statement_ = h.cursor_prev_statement;
        saved_open_brace_ = h.cursor_to_open_brace;
        saved_line_ = s.current_line;
        h.cursor_entity_count = line_entity_count;
        h.cursor_prev_entity = prev_entity;
        h.cursor_prev_statement = prev_statement;
        h.cursor_to_open_brace = to_open_brace;
        s.current_line = position_line;
    }
    ~LineTableCursor() {
        StcHooks& h = stc_hooks();
        h.cursor_entity_count = saved_count_;
        h.cursor_prev_entity = saved_prev_entity_;
        h.cursor_prev_statement = saved_prev_statement_;
        h.cursor_to_open_brace = saved_open_brace_;
        sst_hooks().current_line = saved_line_;
    }
    LineTableCursor(const LineTableCursor&) = delete;
    LineTableCursor& operator=(const LineTableCursor&) = delete;

private:
    int (*saved_count_)(int) = nullptr;
    void (*saved_prev_entity_)(StcCursor*) = nullptr;
    void (*saved_prev_statement_)(StcCursor*) = nullptr;
    void (*saved_open_brace_)(StcCursor*) = nullptr;
    int (*saved_line_)() = nullptr;
};

}  // namespace

int pdrv_parse_condition_range(FileRecord* file, const LtCursor* c) {
    if (file == nullptr || c == nullptr) return 0;
    StcHooks& h = stc_hooks();
    auto saved_active = h.condition_capture_active;
    auto saved_statement = h.condition_capture_statement;
    h.condition_capture_active = [] { return static_cast<int>(g_cursor_range_mode); };
    h.condition_capture_statement = pdrv_condition_statement;
    par_clear_lookahead_flags();
    // Nothing of an earlier parse (of this file or of another) is read: the
    // statement log stays empty and the file's line table is the cursor.
    stc_log_clear();
    int result = 0;
    {
        LineTableCursor line_table;
        pdrv_condition_begin(c);
        g_cursor_range_mode = 1;
        int last = c->last_line < c->line ? c->line : c->last_line;
        result = par_parse_file(file, c->line, 0, last + 1, 0);
        g_cursor_range_mode = 0;
    }
    stc_log_release();
    h.condition_capture_active = saved_active;
    h.condition_capture_statement = saved_statement;
    return result == 1 && !err_raised() ? 1 : 0;
}
