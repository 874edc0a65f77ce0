#include "stc_commit.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "db_enums.h"
#include "err_record.h"
#include "inv_sentences.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"
#include "sst_start.h"

std::int32_t g_stmt_blank_line = -1;
std::int32_t g_stc_last_line = -1;
std::uint16_t g_init_type_undeclared;
std::int32_t g_stc_keep_reason;
std::uint16_t g_stc_comment_line;

namespace {

// In blocks: the log of a large file grows without copying itself over.
std::deque<StcLogEntry> g_log;
std::vector<int> g_open_braces;  // log indices of unmatched '{'

// Indexes over the log that spare the backward walks their linear scans.
// The log only grows (log_note) or is cleared (stc_log_clear); entries keep
// their line, flags and their blank or directive nature once written (only a
// '{' turns from unmatched to matched), so these two maintain the indexes.
struct EntryIndex {
    std::int32_t same_line_prev;   // the previous entry on its line, -1
    std::int32_t same_line_rank;   // its place among the entries of its line (1 for the first)
    std::int32_t same_line_first;  // the first entry of its line
    std::int32_t brace_sum;        // the sum of the brace weights up to and including it
};
// Per log entry, in log order.
std::deque<EntryIndex> g_entry_index;
// The non-blank, non-directive entries that carry a keep flag, in log order.
std::deque<std::int32_t> g_keep_entries;
// The entries that are lower (by line) than every entry after them: the
// last entry before a line is the last of these below it.
std::deque<std::int32_t> g_log_lows;
// The last entry of each line (lines >= 0 by index, lines < 0 at -line - 1,
// lines beyond the dense range in a map).
std::deque<std::int32_t> g_line_last;
std::deque<std::int32_t> g_neg_line_last;
std::unordered_map<std::int32_t, std::int32_t> g_far_line_last;
constexpr std::int32_t kDenseLines = 1 << 24;

// Braces as the backward walk to an enclosing '{' counts them: a matched
// '}' opens a level, any '{' closes one. An entry's weight is fixed when it
// is logged ('{' stays a '{' when it gets matched; a '}' is matched or not
// from the start).
int brace_weight(int kind) {
    if (kind == LT_R_BRACE_MATCHED) return 1;
    if (kind == LT_L_BRACE_MATCHED || kind == LT_L_BRACE_UNMATCHED) return -1;
    return 0;
}
// The '{' entries by their brace sum, in log order.
std::unordered_map<std::int32_t, std::vector<std::int32_t>> g_open_by_sum;
// The last entry of the log (index -1: the log is empty) and its lines.
struct LogTail {
    std::int32_t index = -1;
    std::int32_t line = 0;
    std::int32_t end_line = 0;
};
LogTail g_tail;

constexpr std::uint32_t kKeepFlags = STC_EF_CONTINUED | STC_EF_BRACE_KEEP;

bool is_directive_kind(int k) { return k >= 1 && k <= 17; }

std::int32_t* line_last_slot(std::int32_t line, bool grow) {
    std::deque<std::int32_t>* v = &g_line_last;
    std::size_t at = static_cast<std::size_t>(line);
    if (line < 0) {
        v = &g_neg_line_last;
        at = static_cast<std::size_t>(-static_cast<std::int64_t>(line) - 1);
        if (at >= static_cast<std::size_t>(kDenseLines)) v = nullptr;
    } else if (line >= kDenseLines) {
        v = nullptr;
    }
    if (v == nullptr) {
        if (grow) return &g_far_line_last.try_emplace(line, -1).first->second;
        auto it = g_far_line_last.find(line);
        return it == g_far_line_last.end() ? nullptr : &it->second;
    }
    if (at >= v->size()) {
        if (!grow) return nullptr;
        v->resize(std::max<std::size_t>(at + 1, v->size() + 1024), -1);
    }
    return &(*v)[at];
}

void index_append(const StcLogEntry& e) {
    std::int32_t i = static_cast<std::int32_t>(g_entry_index.size());
    std::int32_t* last = line_last_slot(e.line, true);
    std::int32_t prev = *last;
    EntryIndex x{prev, 1, i, 0};
    if (prev >= 0) {
        const EntryIndex& p = g_entry_index[static_cast<size_t>(prev)];
        x.same_line_rank = p.same_line_rank + 1;
        x.same_line_first = p.same_line_first;
    }
    *last = i;
    bool directive = is_directive_kind(e.kind) || (e.flags & STC_EF_DIRECTIVE_ENTITY);
    if (e.kind != STC_KIND_BLANK && !directive && (e.flags & kKeepFlags)) g_keep_entries.push_back(i);
    while (!g_log_lows.empty() && g_log[static_cast<size_t>(g_log_lows.back())].line >= e.line) g_log_lows.pop_back();
    g_log_lows.push_back(i);
    int w = brace_weight(e.kind);
    std::int32_t sum = (g_entry_index.empty() ? 0 : g_entry_index.back().brace_sum) + w;
    x.brace_sum = sum;
    g_entry_index.push_back(x);
    if (w < 0) g_open_by_sum[sum].push_back(i);
    g_tail = {i, e.line, e.end_line};
}

void index_clear() {
    g_entry_index.clear();
    g_keep_entries.clear();
    g_log_lows.clear();
    g_line_last.clear();
    g_neg_line_last.clear();
    g_far_line_last.clear();
    g_open_by_sum.clear();
    g_tail = LogTail{};
}

// The last log entry whose line is below `line`, -1.
std::int32_t last_entry_below(std::int32_t line) {
    // Mostly the line asked for is the last one recorded: look at the last
    // few lows before searching them all.
    auto back = g_log_lows.end();
    for (int k = 0; k < 4 && back != g_log_lows.begin(); ++k) {
        --back;
        if (g_log[static_cast<size_t>(*back)].line < line) return *back;
    }
    auto it = std::partition_point(g_log_lows.begin(), g_log_lows.end(), [line](std::int32_t i) {
        return g_log[static_cast<size_t>(i)].line < line;
    });
    return it == g_log_lows.begin() ? -1 : *(it - 1);
}

// The entries of one line from log entry `from` back to the entry `below`
// (not counted).
int entries_behind(std::int32_t from, std::int32_t below) {
    // All of the line's entries up to `from` lie behind that entry: their
    // count is its place.
    const EntryIndex& l = g_entry_index[static_cast<size_t>(from)];
    if (l.same_line_first > below) return l.same_line_rank;
    int n = 0;
    for (std::int32_t i = from; i > below; i = g_entry_index[static_cast<size_t>(i)].same_line_prev) ++n;
    return n;
}

int call(int (*f)()) { return f ? f() : 0; }

bool is_expansion_class(std::uint16_t m) { return m == 1 || m == 2 || m == 8 || m == 16; }
bool is_run_start(std::uint16_t m) { return m == 254 || m == 252 || m == 249 || m == 251; }

bool token_valid(int i) { return i >= 0 && i < g_parser_token_count; }

void log_note(int kind, int line, int end_line) {
    StcLogEntry e{line, end_line < line ? line : end_line, g_stmt_ordinal, kind, -1, 0};
    if (kind == LT_L_BRACE_UNMATCHED) {
        g_open_braces.push_back(static_cast<int>(g_log.size()));
    } else if (kind == LT_R_BRACE_UNMATCHED && !g_open_braces.empty()) {
        int open = g_open_braces.back();
        g_open_braces.pop_back();
        g_log[open].kind = LT_L_BRACE_MATCHED;
        g_log[open].partner = static_cast<int>(g_log.size());
        e.kind = LT_R_BRACE_MATCHED;
        e.partner = open;
    }
    g_log.push_back(e);
    index_append(g_log.back());
}

// The first and last source lines of the statement range (tokens read from a
// pushed header line have no source line).
int first_source_line() {
    for (int i = g_stmt_first_token; token_valid(i) && i <= g_stmt_last_token; ++i)
        if (ptkn_at(i)->line >= 0) return ptkn_at(i)->line;
    return -1;
}
// From a token of a macro expansion back over the expansion's tokens (they
// have no source line) to the token before them; -1 when there is none.
int before_expansion(int i) {
    while (token_valid(i) && ptkn_at(i)->line < 0 && is_expansion_class(ptkn_at(i)->marker)) --i;
    return token_valid(i) ? i : -1;
}
// From the last token of a macro call (markers 249-254) back to the call's
// name, the call's first or only token.
int call_name(int i) {
    int m = ptkn_at(i)->marker;
    while (token_valid(i - 1) && m != 254 && m != 252 && m != 251 && m != 249) m = ptkn_at(--i)->marker;
    return i;
}
// A statement made only of expansion tokens stands on the line of its
// macro call: the call's tokens come before the expansion in the array.
int expansion_call_line() {
    int i = g_stmt_first_token;
    if (!token_valid(i) || !is_expansion_class(ptkn_at(i)->marker)) return -1;
    i = before_expansion(i);
    if (i < 0) return -1;
    int m = ptkn_at(i)->marker;
    if (m < 249 || m > 254) return -1;
    return ptkn_at(call_name(i))->line;
}
int last_source_line() {
    for (int i = g_stmt_last_token; token_valid(i) && i >= g_stmt_first_token; --i)
        if (ptkn_at(i)->end_line >= 0) return ptkn_at(i)->end_line;
    return -1;
}

const LineArray* source_lines() { return g_token_source[0].lines; }

// Whether every character of a line outside the comments recorded on it is
// white space: the line holds comments only.
// Marks the pending comment records that begin on a comment-only line as
// inside or outside the token range of the current comment group (outside
// when there is none) and moves the pending index past them.
void mark_pending_comments(int line, bool group, int group_first, int group_last) {
    if (g_comments == nullptr) return;
    int c = g_comment_cursor < 0 ? 0 : g_comment_cursor;
    for (; c < g_comment_count && g_comments[c].line <= line; ++c) {
        CommentRecord& cm = g_comments[c];
        if (cm.line < line) continue;  // an earlier line's record left behind
        bool inside = group && cm.prev_token >= group_first && cm.prev_token < group_last;
        std::uint32_t place = inside ? STC_CMNT_INSIDE_GROUP : STC_CMNT_OUTSIDE_GROUP;
        cm.flags = (cm.flags & ~STC_CMNT_GROUP_MASK) | (place << STC_CMNT_GROUP_SHIFT);
    }
    g_comment_cursor = c;
}

bool line_is_comment_only(int line) {
    const LineArray* la = source_lines();
    if (!la || line < 0 || line >= la->count) return false;
    const LineRecord& rec = la->lines[line];
    bool any = false;
    // One buffer for all lines (the walk over the lines before a statement
    // asks line by line).
    static std::vector<char> covered;
    covered.assign(static_cast<size_t>(rec.length > 0 ? rec.length : 0), 0);
    for (int c = 0; c < g_comment_count; ++c) {
        const CommentRecord& cm = g_comments[c];
        if (cm.line > line || cm.end_line < line) continue;
        any = true;
        int from = cm.line < line ? 0 : cm.column;
        int to = cm.end_line > line ? rec.length - 1 : cm.end_column;
        for (int k = from < 0 ? 0 : from; k <= to && k < rec.length; ++k) covered[static_cast<size_t>(k)] = 1;
    }
    if (!any) return false;
    for (int k = 0; k < rec.length; ++k) {
        char16_t ch = rec.text[k];
        if (covered[static_cast<size_t>(k)]) continue;
        if (ch == u' ' || ch == u'\t' || ch == u'\f' || ch == u'\r' || ch == u'\\') continue;
        if (ch == 30 && k + 1 < rec.length) { ++k; continue; }
        if (ch == 31 && k + 3 < rec.length) { k += 3; continue; }
        return false;
    }
    return true;
}

// Commits one pseudo-statement of kind `kind` on `line` with an empty token
// range, keeping the statement globals of the statement behind it.
int commit_line_only(int kind, int line, int first, int last) {
    std::int32_t saved[7] = {g_stmt_first_token, g_stmt_last_token, g_stmt_first_ptoken, g_stmt_last_ptoken,
                             g_stmt_line,        g_stmt_ordinal,    g_stmt_next_token};
    g_stmt_first_token = g_stmt_first_ptoken = first;
    g_stmt_last_token = g_stmt_last_ptoken = last;
    g_stmt_line = line;
    g_stmt_ordinal = stc_entity_count(line);
    int r = stc_commit_statement(kind);
    g_stmt_first_token = saved[0];
    g_stmt_last_token = saved[1];
    g_stmt_first_ptoken = saved[2];
    g_stmt_last_ptoken = saved[3];
    g_stmt_line = saved[4];
    g_stmt_ordinal = saved[5];
    if (kind == STC_KIND_BLANK) g_stmt_next_token = saved[6];
    return r;
}

// The statement's first token moved past hidden and expansion-marker tokens
// (never past its last token).
void skip_leading_hidden() {
    int i = g_stmt_first_token;
    while (token_valid(i) && i < g_stmt_last_token) {
        const ParserToken* t = ptkn_at(i);
        if (!(t->flags & PTKN_HIDDEN) && !is_expansion_class(t->marker)) break;
        ++i;
    }
    if (i != g_stmt_first_token) {
        g_stmt_first_token = i;
        if (g_stmt_first_ptoken < i) g_stmt_first_ptoken = i;
    }
}

void pre_commit_bookkeeping(int k);

}  // namespace

StcHooks& stc_hooks() {
    static StcHooks hooks;
    return hooks;
}

const std::deque<StcLogEntry>& stc_log() { return g_log; }

void stc_log_clear() {
    g_log.clear();
    g_open_braces.clear();
    index_clear();
    g_stmt_blank_line = -1;
    g_stc_last_line = -1;
    g_stmt_next_token = 0;
    // No statement of the new parse is committed yet: the directive lines
    // before its first statement (their macro and include lists) must not
    // take the ordinal that the parse before left, of another file's line.
    g_stmt_ordinal = 1;
}

void stc_log_release() {
    stc_log_clear();
    // Swapped with empty containers: their blocks go back as well.
    std::deque<StcLogEntry>().swap(g_log);
    std::vector<int>().swap(g_open_braces);
    std::deque<EntryIndex>().swap(g_entry_index);
    for (std::deque<std::int32_t>* d : {&g_keep_entries, &g_log_lows, &g_line_last, &g_neg_line_last})
        std::deque<std::int32_t>().swap(*d);
    std::unordered_map<std::int32_t, std::int32_t>().swap(g_far_line_last);
    std::unordered_map<std::int32_t, std::vector<std::int32_t>>().swap(g_open_by_sum);
}

void stc_install() {
    GramHooks& h = gram_hooks();
    h.commit = stc_commit_statement;
    // The statement about to be parsed stands on the line of its first
    // token (g_stmt_line still holds the statement committed before it).
    h.statement_ordinal = [] {
        if (stc_range_reformat()) return 1;
        int line = stc_statement_line(g_parse_start_token);
        return stc_entity_count(line >= 0 ? line : g_stmt_line);
    };
}

int stc_statement_line(int first) {
    if (!token_valid(first)) return -1;
    if (ptkn_at(first)->line >= 0) return ptkn_at(first)->line;
    // A statement that starts inside a macro expansion stands on the line of
    // the call, whose tokens come before the expansion.
    int i = before_expansion(first);
    if (i < 0 || ptkn_at(i)->line < 0) return -1;
    int m = ptkn_at(i)->marker;
    if (m >= 249 && m <= 254) i = call_name(i);
    return ptkn_at(i)->line;
}

int stc_token_line(int index) { return token_valid(index) ? ptkn_at(index)->line : -1; }
int stc_token_end_line(int index) { return token_valid(index) ? ptkn_at(index)->end_line : -1; }

int stc_assist_parse() { return (g_construction_mode & GCM_ASSIST) ? 1 : 0; }
int stc_range_reformat() { return call(stc_hooks().formatter_range_reformat); }
int stc_update_active() { return call(stc_hooks().update_active); }
int stc_recollection_active() { return call(stc_hooks().recollection_active); }
int stc_affected_entity_active() { return call(stc_hooks().affected_entity_active); }

// ---- Cursor over the recorded statements ----------------------------------------

int stc_entity_count(int line) {
    StcHooks& h = stc_hooks();
    if (h.cursor_entity_count) return h.cursor_entity_count(line);
    // Ordinals count from 1 on each statement line, as in the line table:
    // the next entity of the line gets 1 plus the number of its entries so
    // far. A line that the statement before it runs onto belongs to that
    // statement's line (the line table joins the statements that start on
    // it to that line's entities), and so on up the chain.
    int n = 0;
    std::int32_t below;
    if (g_tail.index >= 0 && g_tail.line < line) {
        // Mostly the line lies behind the whole log: it has no entries of
        // its own, and it belongs to the last statement's line only when
        // that statement runs onto it.
        if (g_tail.line < 0 || g_tail.end_line < line) return 1;
        below = g_tail.index;
    } else {
        // The entries of the line behind the last entry below it (the log is
        // in source order but for stray lines such as those of header
        // tokens).
        below = last_entry_below(line);
        const std::int32_t* last = line_last_slot(line, false);
        if (last != nullptr && *last > below) n += entries_behind(*last, below);
    }
    while (below >= 0 && line >= 0) {
        const StcLogEntry& b = g_log[static_cast<size_t>(below)];
        if (b.line < 0 || b.line >= line || b.end_line < line) break;
        line = b.line;
        std::int32_t start = below;
        below = last_entry_below(line);
        n += entries_behind(start, below);
    }
    return 1 + n;
}

namespace {
void load_from_log(StcCursor* c) {
    if (c->pos < 0) {
        c->kind = STC_CURSOR_START;
        c->flags = 0;
        c->line_flags = 0;
        c->pos = -1;
        return;
    }
    const StcLogEntry& e = g_log[static_cast<size_t>(c->pos)];
    c->kind = e.kind;
    c->flags = e.flags;
    c->line = e.line;
    c->ordinal = e.ordinal;
    c->line_flags = 0;
}
}  // namespace

void stc_cursor_at(StcCursor* c, int line, int ordinal) {
    c->line = line;
    c->ordinal = ordinal;
    c->kind = STC_CURSOR_END;
    c->flags = 0;
    c->line_flags = 0;
    // The log position of the first entity at or after (line, ordinal),
    // searched from the end of the log (it is in source order).
    int pos = static_cast<int>(g_log.size());
    while (pos > 0) {
        const StcLogEntry& e = g_log[static_cast<size_t>(pos - 1)];
        if (e.line < line || (e.line == line && e.ordinal < ordinal)) break;
        --pos;
    }
    c->pos = pos;
}

void stc_cursor_prev_entity(StcCursor* c) {
    StcHooks& h = stc_hooks();
    if (h.cursor_prev_entity) {
        h.cursor_prev_entity(c);
        return;
    }
    c->pos = c->pos - 1;
    if (c->pos >= static_cast<int>(g_log.size())) c->pos = static_cast<int>(g_log.size()) - 1;
    load_from_log(c);
}

void stc_cursor_prev_statement(StcCursor* c) {
    StcHooks& h = stc_hooks();
    if (h.cursor_prev_statement) {
        h.cursor_prev_statement(c);
        return;
    }
    // Blank and comment lines are no statements.
    do {
        stc_cursor_prev_entity(c);
    } while (c->kind == STC_KIND_BLANK);
}

void stc_cursor_to_open_brace(StcCursor* c) {
    StcHooks& h = stc_hooks();
    if (h.cursor_to_open_brace) {
        h.cursor_to_open_brace(c);
        return;
    }
    if (c->pos >= 0 && c->pos < static_cast<int>(g_log.size()) && g_log[static_cast<size_t>(c->pos)].partner >= 0 &&
        g_log[static_cast<size_t>(c->pos)].kind == LT_R_BRACE_MATCHED) {
        c->pos = g_log[static_cast<size_t>(c->pos)].partner;
        load_from_log(c);
        return;
    }
    c->pos = -1;
    load_from_log(c);
}

int stc_cursor_to_enclosing_open_brace(StcCursor* c) {
    const StcHooks& h = stc_hooks();
    if (h.cursor_prev_entity || h.cursor_prev_statement) return -1;
    std::int32_t p = c->pos;
    if (p < 0 || p > static_cast<std::int32_t>(g_log.size())) return -1;
    // Walking back from `c`, the level is the sum of the weights passed; the
    // walk stops at the first '{' met on level 0: the last '{' before `c`
    // whose brace sum equals the sum just before `c`.
    std::int32_t found = -1;
    if (p > 0) {
        auto it = g_open_by_sum.find(g_entry_index[static_cast<size_t>(p - 1)].brace_sum);
        if (it != g_open_by_sum.end()) {
            auto at = std::lower_bound(it->second.begin(), it->second.end(), p);
            if (at != it->second.begin()) found = *(at - 1);
        }
    }
    c->pos = found;
    load_from_log(c);
    return found >= 0 ? 1 : 0;
}

// ---- Small tests ------------------------------------------------------------------

int gram_lt_is_header(int k) {
    switch (k) {
    case LT_FUN_DEFN_HDR:
    case LT_OFH:
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_ENUM_LST_HDR:
    case LT_ENUM_LST:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR_IS:
        return 1;
    default:
        return 0;
    }
}

void par_reset_options() {
    g_parse_options &= ~(0x1u | 0x40u | 0x100u | 0x200u | 0x400u);
    g_parse_flags &= ~0x800u;
}

int lex_line_is_blank(const LineRecord* line, int* form_feed) {
    if (!line) return 1;
    for (int k = 0; k < line->length; ++k) {
        char16_t ch = line->text[k];
        if (ch == 31) { k += 3; continue; }
        if (ch == 30) { k += 1; continue; }
        if (ch == u'\f') {
            if (form_feed) *form_feed = 1;
            continue;
        }
        if (ch == u' ' || ch == u'\t' || ch == u'\r') continue;
        return 0;
    }
    return 1;
}

int gram_line_has_no_code(const LineRecord* line) {
    if (lex_line_is_blank(line, nullptr)) return 1;
    // A lone continuation backslash holds no code either.
    int k = line->length - 1;
    while (k >= 0 && (line->text[k] == u' ' || line->text[k] == u'\t')) --k;
    if (k < 0 || line->text[k] != u'\\') return 0;
    for (int j = 0; j < k; ++j)
        if (line->text[j] != u' ' && line->text[j] != u'\t') return 0;
    return 1;
}

// ---- Blank, comment and expansion lines -------------------------------------------

int gram_commit_blank_lines(int k) {
    if (k == STC_KIND_BLANK) {
        return 0;  // the blank line itself is counted by its own commit
    }
    if (stc_assist_parse()) return 0;
    int first = first_source_line();
    if (first < 0) return 0;
    const LineArray* la = source_lines();
    if (!la) return 0;
    int from = g_stc_last_line + 1;
    if (g_stmt_blank_line + 1 > from) from = g_stmt_blank_line + 1;
    if (from < 0) from = 0;
    // A comment group the formatter holds pending keeps its own lines.
    int group_line = -1, group_first = -1, group_last = -1;
    bool group = false;
    StcHooks& h = stc_hooks();
    if (h.formatter_pending_comment_group != nullptr &&
        h.formatter_pending_comment_group(&group_line, &group_first, &group_last) != 0) {
        group = true;
        if (group_line >= 0 && group_line < first) first = group_line;
    }
    for (int line = from; line < first && line < la->count; ++line) {
        const LineRecord* rec = &la->lines[line];
        bool blank = gram_line_has_no_code(rec) != 0;
        bool comments = !blank && line_is_comment_only(line);
        if (!blank && !comments) break;  // the walk stops at the first line with code
        if (comments) mark_pending_comments(line, group, group_first, group_last);
        g_stc_comment_line = comments ? 1 : 0;
        int r = commit_line_only(STC_KIND_BLANK, line, -1, -1);
        g_stc_comment_line = 0;
        if (r != 0 || err_raised()) {
            err_fail(STC_ERR_BLANK);
            return -1;
        }
        g_stmt_blank_line = line;
    }
    return 0;
}

int stc_commit_trailing_blank_lines(int line_count) {
    if (stc_assist_parse()) return 0;
    const LineArray* la = source_lines();
    if (!la) return 0;
    if (line_count > la->count) line_count = la->count;
    int from = g_stc_last_line + 1;
    if (g_stmt_blank_line + 1 > from) from = g_stmt_blank_line + 1;
    // Behind the last statement no line holds a token any more: what is not
    // blank is comment (an unterminated one included).
    for (int line = from < 0 ? 0 : from; line < line_count; ++line) {
        const LineRecord* rec = &la->lines[line];
        bool blank = gram_line_has_no_code(rec) != 0;
        g_stc_comment_line = blank ? 0 : 1;
        int r = commit_line_only(STC_KIND_BLANK, line, -1, -1);
        g_stc_comment_line = 0;
        if (r != 0 || err_raised()) {
            err_fail(STC_ERR_BLANK);
            return -1;
        }
        g_stmt_blank_line = line;
    }
    return 0;
}

namespace {
// Commits the expansion runs that start in [from, to) and produced no token
// of a statement, as null macro lines.
int commit_runs(int from, int to, int error_id, bool skip_hidden_runs) {
    int committed = 0;
    for (int i = from < 0 ? 0 : from; i < to && token_valid(i); ++i) {
        const ParserToken* t = ptkn_at(i);
        if (!is_run_start(t->marker)) continue;
        int end = lex_expansion_end_index(i);
        if (end < i) end = i;
        if (end >= to) break;
        // A run whose visible tokens belong to a statement is not a remnant.
        bool visible = false;
        for (int j = i + 1; j <= end; ++j)
            if (!(ptkn_at(j)->flags & PTKN_HIDDEN) && !is_run_start(ptkn_at(j)->marker) &&
                ptkn_at(j)->marker != 253 && ptkn_at(j)->marker != 250)
                visible = true;
        if (!visible && !(skip_hidden_runs && (t->flags & 0x2))) {
            int line = t->line >= 0 ? t->line : g_stmt_line;
            int r = commit_line_only(LT_NULL_MACRO_LINE, line, i, end);
            if (r != 0 || err_raised()) {
                err_fail(error_id);
                return -1;
            }
            if (g_stc_last_line < stc_token_end_line(end)) g_stc_last_line = stc_token_end_line(end);
            committed = 1;
        }
        i = end;
    }
    return committed;
}
}  // namespace

int gram_commit_expansion_lines() {
    int from = g_stmt_next_token;
    if (from < 0 || from > g_stmt_first_token) from = 0;
    return commit_runs(from, g_stmt_first_token, STC_ERR_EXPANSION_LINES, false);
}

int gram_commit_trailing_expansions() {
    int r = commit_runs(g_stmt_next_token < 0 ? 0 : g_stmt_next_token, g_parser_token_count, STC_ERR_TRAILING,
                        false);
    return r < 0 ? -1 : 0;
}

// ---- Keep as written ----------------------------------------------------------------

const ExprNode* gram_find_type_name_node(const ExprNode* n) {
    for (int guard = 0; n && guard < 64; ++guard) {
        if (n->kind == TYPEDEF_NAME) return n;
        if (n->kind == ENUM_SPCFR || n->kind == STRUCT_OR_UNION_SPCFR) {
            const ExprNode* head = gram_left(n);  // DUMMY(keyword, tag)
            const ExprNode* tag = gram_right(head);
            if (tag && tag->kind == MOD_IDFR) tag = gram_right(tag);
            return tag;
        }
        if (n->kind == DECLRTN_SPCFRS || n->kind == SPCFR_QLFR_LST) {
            if (const ExprNode* r = gram_find_type_name_node(gram_left(n))) return r;
            n = gram_right(n);
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

int gram_type_name_declared(const ExprNode* name) {
    const char16_t* text = gram_text(name);
    if (!text) return 0;
    StcHooks& h = stc_hooks();
    return h.type_name_declared ? h.type_name_declared(text) : 0;
}

namespace {
bool is_directive_entity(const StcCursor& c) {
    return is_directive_kind(c.kind) || (c.flags & STC_EF_DIRECTIVE_ENTITY);
}

constexpr int kKeepWalkGuard = 100000;

// The backward walk of brace_keep_rules from the directive entity `c` over
// the recorded statements, answered from the log index when that is sure:
// no entry before `c` carries a keep flag, or the last one lies so close that
// the walk's guard cannot stop it first. True when decided (flags set as the
// walk would), false when the walk must run.
bool log_walk_finds_keep(int k, const StcCursor& c) {
    const StcHooks& h = stc_hooks();
    if (h.cursor_prev_entity || h.cursor_prev_statement) return false;
    if (c.pos < 0 || c.pos >= static_cast<int>(g_log.size())) return false;
    auto it = std::lower_bound(g_keep_entries.begin(), g_keep_entries.end(), c.pos);
    if (it == g_keep_entries.begin()) return true;
    std::int32_t q = *(it - 1);
    // The walk checks `c` and then one statement per step: at most
    // c.pos - q + 1 checks reach q.
    if (c.pos - q + 1 >= kKeepWalkGuard) return false;
    g_parse_flags |= STC_PF_KEEP_BRACE;
    if (k == LT_ENUM_LST && (g_log[static_cast<size_t>(q)].flags & STC_EF_CONTINUED)) g_parse_flags |= STC_PF_KEEP_CONTINUED;
    return true;
}

// The brace rules on the entity before the statement.
void brace_keep_rules(int k, StcCursor c) {
    bool si_plain = k == LT_SI_STMT && !(g_parse_flags & STC_PF_APPEND_RECOVERED);
    if ((k >= LT_L_BRACE_MATCHED && k <= LT_R_BRACE_UNMATCHED) || si_plain) {
        if (c.flags & STC_EF_BRACE_KEEP) g_parse_flags |= STC_PF_KEEP_BRACE;
        if (c.flags & STC_EF_CONTINUED2) g_parse_flags |= STC_PF_KEEP;
        if (c.flags & STC_EF_CONTINUED) {
            g_parse_flags |= STC_PF_KEEP_CONTINUED;
            return;
        }
        if (is_directive_entity(c)) {
            int guard = 0;
            do {
                stc_cursor_prev_statement(&c);
            } while (c.kind != STC_CURSOR_START && is_directive_entity(c) && ++guard < 100000);
            if (c.flags & STC_EF_BRACE_KEEP) g_parse_flags |= STC_PF_KEEP_BRACE;
            if ((c.flags & (STC_EF_CONTINUED | STC_EF_CONTINUED2)) && !(c.flags & STC_EF_NO_CONTINUE)) {
                g_parse_flags |= STC_PF_KEEP;
                if (c.kind == STC_CURSOR_START || (c.flags & STC_EF_CONTINUED)) g_parse_flags |= STC_PF_KEEP_CONTINUED;
            }
            return;
        }
        if (k == LT_SI_STMT && token_valid(g_stmt_last_token + 1) && ptkn_at(g_stmt_last_token + 1)->code == POUND_SGN)
            g_parse_flags |= STC_PF_KEEP_CONTINUED;
        return;
    }
    if (is_directive_kind(k) || k == LT_DEF_1_INCMPLT || k == LT_DEF_2_INCMPLT) return;
    if (is_directive_entity(c)) {
        if (call(stc_hooks().format_partial_region)) return;
        if (log_walk_finds_keep(k, c)) return;
        int guard = 0;
        while (c.kind != STC_CURSOR_START && ++guard < kKeepWalkGuard) {
            if (!is_directive_entity(c) && (c.flags & kKeepFlags)) {
                g_parse_flags |= STC_PF_KEEP_BRACE;
                if (k == LT_ENUM_LST && (c.flags & STC_EF_CONTINUED)) g_parse_flags |= STC_PF_KEEP_CONTINUED;
                return;
            }
            stc_cursor_prev_statement(&c);
        }
        return;
    }
    if (c.flags & (STC_EF_CONTINUED | STC_EF_BRACE_KEEP)) g_parse_flags |= STC_PF_KEEP_BRACE;
}
}  // namespace

int gram_keep_as_written(int k, int line) {
    StcHooks& h = stc_hooks();
    int code = 0;
    g_parse_flags &= ~(STC_PF_KEEP | STC_PF_KEEP_MARK | STC_PF_KEEP_CONTINUED | STC_PF_KEEP_BRACE);
    StcCursor c;
    stc_cursor_at(&c, line, g_stmt_ordinal);
    stc_cursor_prev_entity(&c);
    bool run_final = true;
    if (stc_affected_entity_active() || stc_recollection_active()) {
        code |= 1;
    } else if (g_parse_flags & STC_PF_FORMAT_DISABLED) {
        code |= 2;
    } else if (stc_update_active()) {
        int keep = 0, cont = 0, brace = 0;
        if (h.update_keep_marks) h.update_keep_marks(&keep, &cont, &brace);
        if (cont) g_parse_flags |= STC_PF_KEEP_CONTINUED;
        if (brace) g_parse_flags |= STC_PF_KEEP_BRACE;
        if (keep) code |= 3;
    } else {
        if (k == LT_PRAGMA && c.kind == STC_CURSOR_START) {
            // nothing before
        }
        if (call(h.format_state_keep_option) &&
            (((c.kind == LT_PRAGMA || c.kind == LT_ERROR) && (c.flags & STC_EF_DIRECTIVE_LINE)) ||
             (c.line_flags & STC_LF_KEEP))) {
            g_parse_flags |= STC_PF_KEEP_DIRECTIVE | STC_PF_KEEP_MARK;
            code |= 4;
        }
        if (c.line_flags & STC_LF_KEEP_LINE) {
            g_parse_flags |= STC_PF_KEEP_LINE | STC_PF_KEEP_MARK;
            code |= 5;
        }
        bool decided = false;
        if (k == LT_SI_STMT) {
            if (g_parse_options & STC_PO_PENDING_SENTENCE) {
                decided = true;
            } else if (g_si_state & INV_STATE_POUND_FOLLOWS) {
                g_parse_flags |= STC_PF_KEEP_CONTINUED;
                decided = true;
            }
        }
        if (!decided) {
            if (is_directive_kind(k) || k == LT_DEF_1_INCMPLT || k == LT_DEF_2_INCMPLT ||
                call(h.condition_capture_active)) {
                run_final = false;
            } else if (call(h.formatter_pending_tokens) > 0 && (c.flags & (STC_EF_CONTINUED | STC_EF_CONTINUED2))) {
                g_parse_flags |= STC_PF_KEEP;
                if (c.flags & STC_EF_CONTINUED) g_parse_flags |= STC_PF_KEEP_CONTINUED;
                run_final = false;
            } else {
                std::uint32_t second = h.entity_second_flags ? h.entity_second_flags(&c) : 0;
                if (second & 0x2) {
                    g_parse_flags |= STC_PF_KEEP_MARK;
                    code |= 6;
                } else if (k == LT_SI_STMT && inv_si_spans_lines()) {
                    g_parse_flags |= STC_PF_KEEP_MARK;
                    code |= 7;
                } else {
                    brace_keep_rules(k, c);
                }
            }
        }
    }
    if (run_final) {
        if (g_parse_flags & STC_PF_KEEP_CONTINUED) {
            if (k == LT_SI_STMT && (g_si_state & INV_STATE_APPEND_RECOVERED))
                g_parse_flags &= ~STC_PF_KEEP_CONTINUED;
            else
                g_parse_flags |= STC_PF_KEEP;
        }
        if (code != 0) g_parse_flags |= STC_PF_KEEP;
    }
    g_stc_keep_reason = code;
    return code;
}

namespace {
void pre_commit_bookkeeping(int k) {
    // 1. Initializer type check.
    if (k != LT_SI_STMT && k != LT_NULL_MACRO_LINE && g_gram_initializer_seen == 1) {
        int level = g_gram_stack_base + 1;
        const ExprNode* first = (level >= 0 && level <= g_gram_stack_top) ? g_parse_node_stack[level] : nullptr;
        const ExprNode* name = gram_find_type_name_node(first);
        if (name && !gram_type_name_declared(name)) {
            g_gram_initializer_seen = 0;
            g_init_type_undeclared = 1;
        }
    }
    // 2. List continuation.
    if (g_parse_flags & STC_PF_LIST_NEXT) {
        g_parse_flags &= ~STC_PF_LIST_NEXT;
        g_parse_flags |= STC_PF_LIST_CONTINUES;
    } else if (g_parse_flags & STC_PF_LIST_CONTINUES) {
        bool survives = (k >= LT_L_BRACE_MATCHED && k <= LT_R_BRACE_UNMATCHED) || k == LT_SI_STMT ||
                        k == LT_NULL_MACRO_LINE || k == STC_KIND_BLANK;
        if (!survives) g_parse_flags &= ~STC_PF_LIST_CONTINUES;
    }
    // 3. Keep as written.
    gram_keep_as_written(k, g_stmt_line);
    // 4. Affected-entity pass end.
    if (stc_affected_entity_active() && stc_hooks().affected_entity_reached_end) stc_hooks().affected_entity_reached_end();
}
}  // namespace

// ---- The commit -------------------------------------------------------------------------

int stc_commit_statement(int k) {
    StcHooks& h = stc_hooks();
    // 1. Condition-capture pass.
    if (call(h.condition_capture_active)) {
        if (h.condition_capture_statement) h.condition_capture_statement(k);
        return err_raised() ? -1 : 0;
    }
    // 2. Inside a list the statement starts at its first visible token.
    if (k != LT_NULL_MACRO_LINE && k != STC_KIND_BLANK && (g_parse_options & (0x100u | 0x200u))) skip_leading_hidden();
    // 3. Invalid sentence of the affected-entity pass: its range comes from the entity.
    if (k == LT_SI_STMT && stc_affected_entity_active()) inv_si_entity_step();
    // 4. Re-collection consistency scan.
    if (stc_recollection_active() && h.recollection_already_handled && h.recollection_already_handled()) return 0;
    // 5. Range re-format: incomplete definitions and null macro lines are not committed.
    if ((k == LT_DEF_1_INCMPLT || k == LT_DEF_2_INCMPLT || k == LT_NULL_MACRO_LINE) && stc_range_reformat()) return 0;
    // 6. Assist parse.
    if (stc_assist_parse()) {
        if (!call(h.edit_region_pending)) {
            if (k == LT_SI_STMT) {
                if (h.tokens_panel_statement_end) h.tokens_panel_statement_end(g_stmt_last_token);
            } else {
                g_construction_mode |= 0x8000;
            }
        } else if (h.tokens_panel_statement) {
            h.tokens_panel_statement(k);
        }
        if (err_check(STC_ERR_ASSIST)) return -1;
        return 0;
    }
    // 7. Comment group of the formatter front end; the static checker.
    if (call(h.formatter_comment_group_active)) {
        if (h.formatter_comment_group) h.formatter_comment_group(k);
        return err_raised() ? -1 : 0;
    }
    if (call(h.static_checker_mode)) {
        if (h.static_checker_statement) h.static_checker_statement(k);
        return err_raised() ? -1 : 0;
    }
    // 8. Tokens Panel phrase mode.
    if (call(h.tokens_panel_phrase_mode)) {
        if (h.tokens_panel_phrase_token) h.tokens_panel_phrase_token(k);
        if (err_check(STC_ERR_PHRASE)) return -1;
        return 0;
    }

    // 9. Database construction and formatting.
    if (stc_range_reformat() && h.formatter_range_kind &&
        (k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR || k == LT_L_BRACE_UNMATCHED || k == LT_R_BRACE_UNMATCHED))
        k = h.formatter_range_kind();

    bool line_only = (k == STC_KIND_BLANK || k == LT_NULL_MACRO_LINE);
    if (!line_only && !(g_parse_options & STC_PO_EXHAUSTED)) {
        std::int32_t ordinal = g_stmt_ordinal;
        int r = gram_commit_expansion_lines();
        g_stmt_ordinal = ordinal;
        if (r < 0) return -1;
        if (r == 1 && call(h.update_ending)) {
            if (err_check(STC_ERR_UPDATE_END)) return -1;
            return 0;
        }
    }

    // The statement's token range.
    if (k == LT_SI_STMT && g_si_range_set) {
        g_stmt_first_token = g_stmt_first_ptoken = g_si_first;
        g_stmt_last_token = g_stmt_last_ptoken = g_si_last;
    }
    if (!line_only) {
        if (g_parse_options & (0x100u | 0x200u)) skip_leading_hidden();
        // A statement that begins inside a macro expansion stands on the line
        // of the call, as its ordinal was counted there, however far the
        // call's arguments or the tokens after it reach.
        int f = expansion_call_line();
        if (f < 0) f = first_source_line();
        if (f >= 0) g_stmt_line = f;
    }

    bool other_pass = call(h.formatter_header_pushed) || stc_range_reformat() || stc_recollection_active() ||
                      stc_affected_entity_active();
    bool set_blank_mark = false;
    if (!other_pass && k != STC_KIND_BLANK) {
        if (gram_commit_blank_lines(k) != 0) {
            err_fail(STC_ERR_BLANK_LINES);
            return -1;
        }
        set_blank_mark = true;
    }

    if (stc_update_active() && !line_only) {
        int first = first_source_line();
        int last = last_source_line();
        int region_last = h.update_region_last_line ? h.update_region_last_line() : 0x7fffffff;
        if (first > region_last) {
            if (h.update_stop) h.update_stop(k, 0);
            g_parse_options |= STC_PO_EXHAUSTED;
            g_gram_initializer_seen = 0;
            return err_raised() ? -1 : 0;
        }
        if (last > region_last && !call(h.update_straddle_hold)) {
            bool widen = k == LT_DEF_1 || k == LT_DEF_2 || k == LT_SI_STMT || k == LT_DEF_1_INCMPLT ||
                         k == LT_DEF_2_INCMPLT || call(h.update_unlimited_file);
            if (widen) {
                if (h.update_widen_region) h.update_widen_region(last - region_last);
            } else {
                g_parse_options |= STC_PO_UPDATE_STRADDLE;
                if (h.update_stop) h.update_stop(k, last - region_last);
                err_fail(STC_ERR_RECOVERABLE);
                return -1;
            }
        }
    }

    if (k != STC_KIND_BLANK) pre_commit_bookkeeping(k);

    int stmt_line = g_stmt_line;
    if (h.formatter_statement) {
        h.formatter_statement(k);
        if (err_check(STC_ERR_FORMATTER)) return -1;
    }
    if (!stc_affected_entity_active()) {
        int end_line = line_only && g_stmt_last_token < 0 ? stmt_line : last_source_line();
        log_note(k, stmt_line, end_line);
        std::size_t logged = g_log.size() - 1;
        if (h.line_table_append) {
            int r = h.line_table_append(k, stmt_line);
            if (r != 0 || err_raised()) {
                if (!err_raised()) err_fail(STC_ERR_FORMATTER);
                return -1;
            }
            // A list header the line table recorded as nested in a member
            // list: the log takes its kind (the brace and keep indexes do
            // not depend on a header's kind).
            if (h.recorded_kind && (k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR) && logged < g_log.size() &&
                g_log[logged].kind == k)
                g_log[logged].kind = h.recorded_kind(k);
        }
    }
    if (!line_only) g_gram_initializer_seen = 0;
    if (k != STC_KIND_BLANK) {
        int end = line_only && g_stmt_last_token < 0 ? stmt_line : last_source_line();
        if (end > g_stc_last_line) g_stc_last_line = end;
        if (set_blank_mark && end > g_stmt_blank_line) g_stmt_blank_line = end;
        if (g_stmt_last_token >= 0) g_stmt_next_token = g_stmt_last_token + 1;
    }
    g_parse_flags &= ~(0x2000u | 0x20000u | 0x40000u);
    if (g_parse_flags & 0x1000u) {
        g_parse_flags &= ~0x1000u;
        if (h.format_state_mark_statement) h.format_state_mark_statement();
    }
    return 0;
}
