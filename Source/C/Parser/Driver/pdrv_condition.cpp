#include "pdrv_condition.h"

#include "db_enums.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "lt_navigation.h"
#include "pdrv_driver.h"
#include "ptkn_arrays.h"
#include "stc_commit.h"
#include "sth_heads.h"

std::uint16_t g_cursor_range_mode;
std::int32_t g_cursor_stmt_target;
std::int32_t g_cursor_stmt_count;
std::int32_t g_cursor_stmt_kind;
std::int32_t g_cursor_captured_kind;
std::uint16_t g_cursor_captured;

namespace {

LtCursor s_position;  // the line-table statement the commit has reached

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
    s_position = *start;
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

int pdrv_parse_condition_range(FileRecord* file, const LtCursor* c) {
    if (file == nullptr || c == nullptr) return 0;
    StcHooks& h = stc_hooks();
    auto saved_active = h.condition_capture_active;
    auto saved_statement = h.condition_capture_statement;
    h.condition_capture_active = [] { return static_cast<int>(g_cursor_range_mode); };
    h.condition_capture_statement = pdrv_condition_statement;
    par_clear_lookahead_flags();
    // The pass starts on an empty statement log: what an earlier parse (of
    // this file or of another) left there would choose its start state.
    stc_log_clear();
    pdrv_condition_begin(c);
    g_cursor_range_mode = 1;
    int last = c->last_line < c->line ? c->line : c->last_line;
    int result = par_parse_file(file, c->line, 0, last + 1, 0);
    g_cursor_range_mode = 0;
    stc_log_release();
    h.condition_capture_active = saved_active;
    h.condition_capture_statement = saved_statement;
    return result == 1 && !err_raised() ? 1 : 0;
}
