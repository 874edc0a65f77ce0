#include "sind2_same_indent.h"

#include <string>
#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "err_record.h"

SameIndentHooks& sind2_hooks() {
    static SameIndentHooks hooks;
    return hooks;
}

int sind_line_level(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return -1;
    if (sind2_hooks().indent_level != nullptr) return sind2_hooks().indent_level(f, line);
    const LineIndex* li = f->line_index;
    if (li == nullptr || line < 0 || line > li->line_count) return -1;
    int v = li->lines[line];
    if (v == LT_CONT_ENTITY || v == LPA_COMMENT_LINE || v == LT_AE_CONT_ENTITY) return -1;
    std::u16string t = dbq_line_text(dbq_file_lines(f), line);
    int width = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u' ') {
            ++width;
        } else if (t[i] == u'\t') {
            width = (width / 8 + 1) * 8;
        } else if (t[i] == 30 && i + 1 < t.size()) {
            width = (t[i + 1] & 0xFFF) / 8;
            ++i;
        } else {
            break;
        }
    }
    if (width == static_cast<int>(t.size())) return -1;  // a blank line
    return width;
}

namespace {

bool is_preproc(int k) { return k >= LT_NULL_PPD && k <= LT_ERROR; }
bool is_directive(int k) { return k >= LT_CC_IF && k <= LT_CC_ENDIF; }
bool is_label(int k) { return k == LT_CASE_STMT || k == LT_DEFLBL_STMT || k == LT_LABEL_STMT; }
bool is_special(int k) { return is_preproc(k) || is_directive(k) || is_label(k); }
bool is_header(int k) {
    return k == LT_FUN_DEFN_HDR || k == LT_OFH || k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR ||
           k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR_IS;
}
bool is_list_header(int k) { return is_header(k) && k != LT_FUN_DEFN_HDR && k != LT_OFH; }
bool is_control(int k) { return k >= LT_IF_STMT && k <= LT_WHILE_OF_DO_WHILE; }
bool is_plain(int k) {
    switch (k) {
    case LT_DECL: case LT_STRUCT_DCLN: case LT_ASGN_STMT: case LT_EXPR_STMT: case LT_NULL_EXPR_STMT:
    case LT_GOTO_STMT: case LT_CONT_STMT: case LT_BRK_STMT: case LT_RETURN_STMT: case LT_R_BRACE_UNMATCHED:
    case LT_SI_STMT: case LT_UNMATCHED_ELSE: case SE_MACRO_COMPLEX:
        return true;
    default:
        return false;
    }
}
bool is_open(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }
bool is_close(int k) { return k == LT_R_BRACE_MATCHED || k == LT_R_BRACE_UNMATCHED; }
bool is_trailer(int k) { return k == LT_STRUCT_DCLN_LST_TRLR || k == LT_ENUM_LST_TRLR; }

struct Search {
    std::vector<LtCursor> s;
    const LineIndex* li = nullptr;

    int n() const { return static_cast<int>(s.size()); }
    int kind(int i) const { return s[static_cast<std::size_t>(i)].kind; }
    int level(int i) const { return sind_line_level(s[static_cast<std::size_t>(i)].line); }

    int same_indent_step(int from, int target, int dir, bool skip_special, bool stop_shallower, bool any) const {
        for (int j = from + (dir == SIND_DOWN ? 1 : -1); j >= 0 && j < n(); j += dir == SIND_DOWN ? 1 : -1) {
            int lv = level(j);
            if (lv == -1) continue;
            if (any) return j;
            if (skip_special && is_special(kind(j))) continue;
            if (!stop_shallower) {
                if (lv != target) continue;
            } else {
                if (lv > target) continue;
                if (is_special(kind(j)) && lv != target) continue;
                if (lv < target) return -1;
            }
            if (lv == target) return j;
        }
        return -1;
    }
    int matching_open(int close) const {
        int depth = 0;
        for (int j = close - 1; j >= 0; --j) {
            if (is_close(kind(j))) ++depth;
            if (is_open(kind(j)) && depth-- == 0) return j;
        }
        return -1;
    }
    int matching_close(int open) const {
        int depth = 0;
        for (int j = open + 1; j < n(); ++j) {
            if (is_open(kind(j))) ++depth;
            if (is_close(kind(j)) && depth-- == 0) return j;
        }
        return -1;
    }
    int owner_of_open(int open) const {
        int j = open - 1;
        while (j >= 0 && (is_label(kind(j)) || is_preproc(kind(j)) || is_directive(kind(j)) ||
                          kind(j) == LT_NULL_MACRO_LINE))
            --j;
        if (j >= 0 && ((kind(j) >= LT_IF_STMT && kind(j) <= LT_DO_HDR) || is_header(kind(j)))) return j;
        return open;
    }
    int head_of_close(int close) const {
        int open = matching_open(close);
        return open < 0 ? close : owner_of_open(open);
    }
    bool followed_by_gap(int i) const {
        int next = s[static_cast<std::size_t>(i)].last_line + 1;
        if (li == nullptr || next > li->line_count) return false;
        int v = li->lines[next];
        return v == 0 || v == LPA_COMMENT_LINE || v == LT_AE_START || v == LT_AE_CONT_ENTITY;
    }

    int plain_up(int i) const {
        int L = level(i), remembered = -1;
        for (int k = i - 1; k >= 0; --k) {
            int lv = level(k), kd = kind(k);
            if (lv == -1) continue;
            if (lv == L) {
                if (kd == LT_FUN_DEFN_HDR || kd == LT_OFH || kd == LT_ENUM_LST_TRLR || kd == LT_LABEL_STMT ||
                    kd == LT_DEF_1_INCMPLT || kd == LT_DEF_2_INCMPLT || kd == LT_NULL_MACRO_LINE)
                    continue;
                if (is_list_header(kd) || is_control(kd) || is_open(kd)) return k;
                if (kd == LT_R_BRACE_MATCHED) return remembered >= 0 ? remembered : head_of_close(k);
                remembered = k;
            } else if (lv < L) {
                if (!is_preproc(kd) && !is_label(kd)) return remembered >= 0 ? remembered : i;
            } else if (remembered >= 0) {
                return remembered;
            }
        }
        return remembered;
    }
    int plain_down(int i) const {
        int L = level(i), recorded = -1;
        bool marked = false;
        for (int k = i + 1; k < n(); ++k) {
            int lv = level(k), kd = kind(k);
            if (lv == -1) continue;
            if (lv == L) {
                if (is_header(kd) || is_control(kd) || is_open(kd)) return k;
                if (kd == LT_ENUM_LST_TRLR || kd == LT_LABEL_STMT || kd == LT_R_BRACE_MATCHED ||
                    kd == LT_DEF_1_INCMPLT || kd == LT_DEF_2_INCMPLT || kd == LT_NULL_MACRO_LINE)
                    continue;
                recorded = k;
                if (kd != LT_R_BRACE_UNMATCHED) marked = true;
            } else if (lv > L) {
                return i;
            } else if (!is_preproc(kd) && !is_label(kd)) {
                return marked ? recorded : i;
            }
        }
        return marked ? recorded : -1;
    }

    int up(int i) const {
        int k = kind(i), L = level(i);
        if (k == SE_MACRO_COMPLEX) k = LT_DECL;
        if (k >= LT_NULL_PPD && k <= LT_INCLDD_FILE3) {
            for (int j = i - 1; j >= 0; --j) {
                if (is_close(kind(j))) return head_of_close(j);
                if (followed_by_gap(j)) return j;
            }
            return -1;
        }
        if (k >= LT_LINE_1 && k <= LT_ERROR) return i > 0 ? i - 1 : -1;
        if (is_directive(k)) {
            for (int j = i - 1; j >= 0; --j)
                if (is_directive(kind(j))) return j;
            return i;
        }
        if (k == LT_STRUCT_DCLN_LST_TRLR || k == LT_ENUM_LST || k == LT_ENUM_LST_TRLR) return i;
        if (k == LT_CASE_STMT || k == LT_DEFLBL_STMT) return label_step(i, SIND_UP);
        if (k == LT_LABEL_STMT) {
            for (int j = i - 1; j >= 0; --j)
                if (kind(j) == LT_LABEL_STMT) return j;
            return i;
        }
        if (is_open(k)) {
            if (i > 0 && kind(i - 1) == LT_OFH) return i - 1;
            int j = same_indent_step(i, L, SIND_UP, true, false, false);
            if (j < 0) return -1;
            if (is_close(kind(j)) && kind(j) == LT_R_BRACE_MATCHED) return head_of_close(j);
            if (is_open(kind(j))) return owner_of_open(j);
            return j;
        }
        if (k == LT_R_BRACE_MATCHED) return head_of_close(i);
        if (is_plain(k)) return plain_up(i);
        if (k <= LT_UNMATCHED_ELSE) {
            int j = same_indent_step(i, L, SIND_UP, true, true, false);
            if (j >= 0) {
                if (kind(j) == LT_R_BRACE_MATCHED) return head_of_close(j);
                if (kind(j) == LT_L_BRACE_UNMATCHED) return owner_of_open(j);
                if (is_plain(kind(j))) return plain_up(j);
                return j;
            }
            return same_indent_step(i, L, SIND_UP, false, true, false);
        }
        return i;
    }

    int down(int i) const {
        int k = kind(i), L = level(i);
        if (k == SE_MACRO_COMPLEX) k = LT_DECL;
        if (k >= LT_NULL_PPD && k <= LT_INCLDD_FILE3) {
            for (int j = i; j + 1 < n(); ++j) {
                if (followed_by_gap(j)) return j + 1;
                int nk = kind(j + 1);
                if ((nk >= LT_IF_STMT && nk <= LT_DO_HDR) || is_header(nk)) return -1;
            }
            return -1;
        }
        if (k >= LT_LINE_1 && k <= LT_ERROR) return i + 1 < n() ? i + 1 : -1;
        if (is_directive(k)) {
            for (int j = i + 1; j < n(); ++j)
                if (is_directive(kind(j))) return j;
            return i;
        }
        if (k == LT_STRUCT_DCLN_LST_TRLR) return i + 1 < n() ? i + 1 : -1;
        if (k == LT_ENUM_LST || k == LT_ENUM_LST_TRLR) return i;
        if (k == LT_CASE_STMT || k == LT_DEFLBL_STMT) return label_step(i, SIND_DOWN);
        if (k == LT_LABEL_STMT) {
            for (int j = i + 1; j < n(); ++j)
                if (kind(j) == LT_LABEL_STMT) return j;
            return i;
        }
        if (k == LT_L_BRACE_MATCHED) {
            int close = matching_close(i);
            if (close < 0 || close + 1 >= n()) return -1;
            return level(close + 1) == L ? close + 1 : -1;
        }
        if (k == LT_L_BRACE_UNMATCHED) return same_indent_step(i, L, SIND_DOWN, true, true, false);
        if (k == LT_R_BRACE_MATCHED) {
            int j = i + 1;
            if (j < n() && is_trailer(kind(j))) ++j;
            return j < n() && level(j) == L ? j : -1;
        }
        if (is_plain(k)) return plain_down(i);
        if (k == LT_OFH) {
            int b = i + 1;
            while (b < n() && !is_open(kind(b))) ++b;
            if (b >= n()) return i;
            if (kind(b) != LT_L_BRACE_MATCHED) return same_indent_step(i, L, SIND_DOWN, false, true, false);
            int close = matching_close(b);
            if (close < 0 || close + 1 >= n()) return -1;
            return level(close + 1) == L ? close + 1 : -1;
        }
        if (k <= LT_UNMATCHED_ELSE) {
            int j = i + 1;
            while (j < n() && (is_label(kind(j)) || kind(j) == LT_NULL_MACRO_LINE || is_preproc(kind(j)) ||
                               is_directive(kind(j))))
                ++j;
            if (j >= n()) return -1;
            if (is_open(kind(j))) {
                int close = matching_close(j);
                if (close >= 0) j = close;
            }
            return same_indent_step(j, L, SIND_DOWN, true, true, false);
        }
        return i;
    }

    int label_step(int i, int dir) const {
        int L = level(i);
        int j = same_indent_step(i, L, dir, false, false, true);
        while (j >= 0 && level(j) == L) j = same_indent_step(j, L, dir, false, false, true);
        if (j < 0) return -1;
        int answer = j;
        if (level(j) > L || is_special(kind(j))) {
            answer = same_indent_step(j, L, dir, false, true, false);
            if (answer < 0) return -1;
        }
        return level(answer) < L ? i : answer;
    }
};

// The statement at a position: the last statement that starts on the line at
// or before the column, else the statement whose lines hold the line.
int statement_at(const std::vector<DbqStatementTokens>& st, const LineArray* lines, int line, int column,
                 std::vector<int>* columns) {
    int found = -1;
    columns->assign(st.size(), 0);
    int running = 0, running_line = -1;
    for (std::size_t i = 0; i < st.size(); ++i) {
        const LtCursor& c = st[i].cursor;
        if (c.line != running_line) {
            running_line = c.line;
            running = 0;
        }
        std::u16string text = dbq_line_text(lines, c.line);
        std::size_t at = std::u16string::npos;
        if (!st[i].tokens.empty()) at = text.find(st[i].tokens.front().text, static_cast<std::size_t>(running));
        if (at == std::u16string::npos) {
            std::size_t b = text.find_first_not_of(u" \t");
            at = b == std::u16string::npos ? 0 : b;
        }
        (*columns)[i] = static_cast<int>(at);
        running = static_cast<int>(at) + 1;
        if (c.line == line && static_cast<int>(at) <= column) found = static_cast<int>(i);
        if (found < 0 && c.line <= line && line <= c.last_line) found = static_cast<int>(i);
    }
    return found;
}

bool search(const LineArray* lines, int line, int column, int dir, SindTarget* out) {
    std::vector<DbqStatementTokens> st;
    if (!dbq_statement_tokens(&st)) return false;
    Search s;
    s.li = g_current_file != nullptr ? g_current_file->line_index : nullptr;
    for (const DbqStatementTokens& t : st) s.s.push_back(t.cursor);
    std::vector<int> columns;
    int i = statement_at(st, lines, line, column, &columns);
    int target = -1;
    bool line_has_entries = false;
    for (const LtCursor& c : s.s)
        if (c.line <= line && line <= c.last_line) line_has_entries = true;
    if (!line_has_entries) {
        // a blank, comment or macro-area line: the adjacent statement
        for (int j = 0; j < s.n(); ++j) {
            if (dir == SIND_DOWN && s.s[static_cast<std::size_t>(j)].line > line) {
                target = j;
                break;
            }
            if (dir == SIND_UP && s.s[static_cast<std::size_t>(j)].last_line < line) target = j;
        }
    } else {
        if (i < 0 || s.level(i) == -1) return false;
        target = dir == SIND_UP ? s.up(i) : s.down(i);
    }
    if (target < 0) return false;
    out->cursor = s.s[static_cast<std::size_t>(target)];
    out->line = out->cursor.line;
    out->column = columns[static_cast<std::size_t>(target)];
    return true;
}

}  // namespace

bool lt_same_indent_up(const LineArray* lines, int line, int column, SindTarget* out) {
    return search(lines, line, column, SIND_UP, out);
}

bool lt_same_indent_down(const LineArray* lines, int line, int column, SindTarget* out) {
    return search(lines, line, column, SIND_DOWN, out);
}

int lt_goto_same_indent(SindEditContext* ctx, int direction) {
    if (ctx == nullptr || ctx->file == nullptr || ctx->lines == nullptr) return 0;
    if (ctx->edit_pending) {
        if (ctx->sync_database == nullptr || ctx->sync_database(ctx) != 1) {
            err_raise(SIND_ERR_SYNC, 0, 0);
            return 0;
        }
    }
    DbqCurrentFile scope(ctx->file);
    if (sind2_hooks().navigation_off != nullptr && sind2_hooks().navigation_off(ctx->file)) return 0;
    SindTarget target;
    bool found = direction == SIND_UP ? lt_same_indent_up(ctx->lines, ctx->caret_line, ctx->caret_column, &target)
                                      : lt_same_indent_down(ctx->lines, ctx->caret_line, ctx->caret_column, &target);
    if (err_raised()) {
        err_raise(SIND_ERR_SEARCH, 0, 0);
        return 0;
    }
    if (!found) return 0;
    if (ctx->goto_position == nullptr || ctx->goto_position(ctx, target.line, target.column) != 1) {
        err_raise(SIND_ERR_GOTO, 0, 0);
        return 0;
    }
    return 1;
}
