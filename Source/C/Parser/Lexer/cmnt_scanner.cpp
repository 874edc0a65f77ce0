#include "cmnt_scanner.h"

#include <cstdlib>
#include <cstring>

#include "err_record.h"
#include "lex_errors.h"
#include "lex_lexer.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"

std::uint16_t g_comment_line_mode = 0;
std::uint16_t g_comment_list_stale = 0;
CommentDelimList g_comment_line_list;
CommentDelimList g_comment_own_list;

namespace {

inline std::int32_t remaining(const WCHAR* p) { return static_cast<std::int32_t>(g_lex_end - p); }

std::uint32_t option_bits() { return ((g_parse_options >> 2) & 3u) << CMNT_OPTION_SHIFT; }

// Starts a comment record at buffer offset `off`; its index, or -1.
std::int32_t new_record(std::int32_t off, std::int32_t depth) {
    if (!lex_grow_comments(1)) return -1;
    std::int32_t idx = g_comment_count++;
    CommentRecord& r = g_comments[idx];
    std::memset(&r, 0, sizeof(r));
    lex_map_offset(off, &r.column, &r.line);
    r.depth = depth;
    r.offset = off;
    r.flags = option_bits();
    r.prev_token = ptkn_comment_prev_token();
    return idx;
}

bool push_open(std::int32_t idx) {
    if (g_open_comment_count >= g_open_comment_capacity && !lex_grow_comment_stack()) {
        lex_raise(LEX_ERR_COMMENT_STACK_GROW);
        return false;
    }
    g_open_comments[g_open_comment_count++] = idx;
    return true;
}

}  // namespace

void cdl_free(CommentDelimList* list) {
    std::free(list->entries);
    *list = CommentDelimList{};
}

void cmnt_free_lists() {
    cdl_free(&g_comment_line_list);
    cdl_free(&g_comment_own_list);
}

namespace {
bool cdl_add(CommentDelimList* l, std::int32_t line, std::int32_t column, std::uint16_t flag, std::uint16_t cls) {
    if (l->count >= l->capacity) {
        std::int32_t cap = l->capacity == 0 ? 25 : l->capacity * 2;
        auto* p = static_cast<CommentDelimEntry*>(std::realloc(l->entries, sizeof(CommentDelimEntry) * static_cast<size_t>(cap)));
        if (p == nullptr) return false;
        l->entries = p;
        l->capacity = cap;
    }
    l->entries[l->count++] = {line, column, flag, cls};
    return true;
}
}  // namespace

int cdl_build_default(CommentDelimList* out, const LineArray* lines, int nested) {
    out->count = 0;
    if (lines == nullptr) return 1;
    int depth = 0;
    for (std::int32_t ln = 0; ln < lines->count; ++ln) {
        const LineRecord& r = lines->lines[ln];
        const WCHAR* t = r.text;
        std::int32_t n = t == nullptr ? 0 : r.length;
        WCHAR quote = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            WCHAR c = t[i];
            if (depth == 0 && quote != 0) {
                if (c == u'\\') ++i;
                else if (c == quote) quote = 0;
                continue;
            }
            bool two = i + 1 < n;
            if (depth == 0 && (c == u'"' || c == u'\'')) {
                quote = c;
            } else if (two && c == u'/' && t[i + 1] == u'*') {
                if (depth > 0 && i + 2 < n && t[i + 2] == u'/') {
                    continue;  // "/*/" inside a comment: its "*/" closes
                }
                std::uint16_t cls = 0;
                if (depth > 0 && !nested) {
                    cls = 2;
                } else {
                    ++depth;
                }
                if (!cdl_add(out, ln, i, 0, cls)) {
                    lex_raise(0);
                    return 0;
                }
                ++i;
            } else if (two && c == u'*' && t[i + 1] == u'/') {
                if (depth > 0) {
                    --depth;
                    if (!cdl_add(out, ln, i, 1, 0)) {
                        lex_raise(0);
                        return 0;
                    }
                }
                ++i;
            } else if (two && depth == 0 && c == u'/' && t[i + 1] == u'/') {
                break;
            }
        }
    }
    return 1;
}

int lex_same_source_line(std::int32_t offset) {
    if (g_lex_from_joined_text) return 1;
    std::int32_t c1 = 0;
    std::int32_t l1 = 0;
    // A logical line of one source line: every offset lies on it.
    if (cfmt_map_plain_position(offset, &c1, &l1)) return 1;
    std::int32_t c2 = 0;
    std::int32_t l2 = 0;
    cfmt_map_stripped_position(offset, &c1, &l1);
    cfmt_map_stripped_position(offset + 1, &c2, &l2);
    return l1 == l2 ? 1 : 0;
}

int lex_delimiter_at(std::int32_t depth) {
    const WCHAR* p = g_lex_pos;
    if (remaining(p) < 3) return CMNT_DELIM_NONE;
    int d = CMNT_DELIM_NONE;
    if (p[0] == u'/' && p[1] == u'*') {
        if (depth > 0 && remaining(p) > 3 && p[2] == u'/' && lex_same_source_line(static_cast<std::int32_t>(p - g_lex_text) + 1))
            return CMNT_DELIM_NONE;
        d = CMNT_DELIM_OPEN;
    } else if (p[0] == u'/' && p[1] == u'/') {
        if (depth <= 0) d = CMNT_DELIM_LINE;
    } else if (p[0] == u'*' && p[1] == u'/') {
        d = CMNT_DELIM_CLOSE;
    }
    if (d != CMNT_DELIM_NONE && !lex_same_source_line(static_cast<std::int32_t>(p - g_lex_text))) return CMNT_DELIM_NONE;
    return d;
}

int lex_comment_class_at(std::int32_t line, std::int32_t column) {
    LexHooks& h = lex_hooks();
    if (h.comment_line_offset != nullptr) line += h.comment_line_offset();
    if (g_comment_list_stale && !g_comment_line_mode && h.rebuild_own_comment_list != nullptr) {
        cdl_free(&g_comment_own_list);
        if (!h.rebuild_own_comment_list(&g_comment_own_list)) {
            lex_raise(LEX_ERR_CLASS_REBUILD);
            return -1;
        }
        g_comment_list_stale = 0;
    }
    const CommentDelimList* list = nullptr;
    if (g_comment_line_mode) {
        list = &g_comment_line_list;
    } else if (h.edit_region_pending != nullptr && h.edit_region_pending()) {
        list = &g_comment_own_list;
    } else if (h.file_comment_list != nullptr) {
        list = h.file_comment_list();
    }
    if (list == nullptr || list->count == 0) return 0;
    std::int32_t lo = 0;
    std::int32_t hi = list->count;
    while (lo < hi) {
        std::int32_t mid = (lo + hi) / 2;
        if (list->entries[mid].line < line)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (std::int32_t i = lo; i < list->count && list->entries[i].line == line; ++i) {
        const CommentDelimEntry& e = list->entries[i];
        if (e.column == column) return e.classification;
        if (e.column > column) return 0;
    }
    return 0;
}

int cmnt_add_stray_closer(std::int32_t offset) {
    std::int32_t idx = new_record(offset, 1);
    if (idx < 0) return 0;
    CommentRecord& r = g_comments[idx];
    lex_map_offset(offset + 1, &r.end_column, &r.end_line);
    r.flags |= CMNT_FORM_STRAY_CLOSER;
    return 1;
}

int lex_scan_comment() {
    std::int32_t depth = 0;
    g_open_comment_count = 0;
    for (;;) {
        while (remaining(g_lex_pos) > 2) {
            // Only "/*", "//" and "*/" can be delimiters: the comment's text
            // up to the next of them is passed over at once.
            {
                WCHAR* p = g_lex_pos;
                WCHAR* const stop = g_lex_end - 2;
                for (;;) {
                    while (p < stop && *p != u'/' && *p != u'*') ++p;
                    if (p >= stop || (p[0] == u'/' && (p[1] == u'*' || p[1] == u'/')) ||
                        (p[0] == u'*' && p[1] == u'/'))
                        break;
                    ++p;
                }
                g_lex_pos = p;
                if (p >= stop) break;
            }
            int d = lex_delimiter_at(depth);
            std::int32_t off = static_cast<std::int32_t>(g_lex_pos - g_lex_text);
            if (d == CMNT_DELIM_NONE) {
                ++g_lex_pos;
                continue;
            }
            if (d == CMNT_DELIM_OPEN) {
                std::int32_t col = 0;
                std::int32_t line = 0;
                lex_map_offset(off, &col, &line);
                int cls = lex_comment_class_at(line, col);
                if (cls < 0) {
                    lex_raise(LEX_ERR_CLASS_LOOKUP);
                    return 0;
                }
                if (cls == 2) {
                    g_lex_pos += 2;
                    continue;
                }
                ++depth;
                std::int32_t idx = new_record(off, depth);
                if (idx < 0) return 0;
                if (!push_open(idx)) return 0;
                if (cls == 1) {
                    CommentRecord& r = g_comments[idx];
                    g_lex_pos += 2;
                    lex_map_offset(off + 1, &r.end_column, &r.end_line);
                    r.flags = (r.flags & ~CMNT_FORM_MASK) | CMNT_FORM_AT_OPENER;
                    r.depth = 1;
                    g_open_comment_count = 0;
                    return 1;
                }
                g_lex_pos += 2;
                continue;
            }
            if (d == CMNT_DELIM_CLOSE) {
                g_lex_pos += 2;
                if (g_open_comment_count == 0) continue;
                std::int32_t idx = g_open_comments[--g_open_comment_count];
                CommentRecord& r = g_comments[idx];
                lex_map_offset(off + 1, &r.end_column, &r.end_line);
                r.offset = off;
                if (r.end_line > r.line) r.flags = (r.flags & ~CMNT_FORM_MASK) | CMNT_FORM_LATER_LINE;
                depth = r.depth - 1;
                if (depth <= 0) {
                    g_open_comment_count = 0;
                    return 1;
                }
                continue;
            }
            // Line comment.
            std::int32_t idx = new_record(off, 1);
            if (idx < 0) return 0;
            CommentRecord& r = g_comments[idx];
            r.flags |= CMNT_LINE_COMMENT;
            bool any = false;
            bool closer = false;
            const WCHAR* q = g_lex_pos + 2;
            while (remaining(q) > 2) {
                if (q[0] == u'*' && q[1] == u'/') {
                    closer = true;
                    any = true;
                    q += 2;
                } else if (q[0] == u'/' && q[1] == u'*') {
                    any = true;
                    q += 2;
                } else {
                    ++q;
                }
            }
            if (closer) r.flags |= CMNT_LINE_HAS_CLOSER;
            if (any) r.flags |= CMNT_LINE_HAS_DELIM;
            std::int32_t last = static_cast<std::int32_t>(g_lex_end - g_lex_text) - 2;
            lex_map_offset(last, &r.end_column, &r.end_line);
            if (r.end_line > r.line) r.flags = (r.flags & ~CMNT_FORM_MASK) | CMNT_FORM_LATER_LINE;
            g_lex_pos = g_lex_end - 1;
            return 1;
        }
        // End of the logical line.
        int n = lex_fetch_line();
        if (n < 0) {
            lex_raise(LEX_ERR_FETCH_LINE);
            return 0;
        }
        if (depth <= 0 || n == 0) {
            if (n == 0) g_open_comment_count = 0;
            return 1;
        }
    }
}

int lex_comment_before_token(std::int32_t index) {
    if (index < 0 || index >= g_parser_token_count) return 0;
    const ParserToken* t = g_parser_tokens[index];
    for (std::int32_t i = 0; i < g_comment_count && g_comments[i].line < t->line; ++i) {
        if (g_comments[i].end_line == t->line) return g_comments[i].prev_token == index - 1 ? 1 : 0;
    }
    if (g_lex_text == nullptr || g_lex_end == nullptr) return 0;
    const WCHAR* p = g_lex_text;
    bool seen = false;
    while (remaining(p) > 1) {
        if (lex_is_space(*p)) {
            ++p;
            continue;
        }
        if (remaining(p) > 2 && p[0] == u'*' && p[1] == u'/') {
            p += 2;
            continue;
        }
        if (remaining(p) > 2 && p[0] == u'/' && p[1] == u'*') {
            std::int32_t col = 0;
            std::int32_t line = 0;
            lex_map_offset(static_cast<std::int32_t>(p - g_lex_text), &col, &line);
            int cls = lex_comment_class_at(line, col);
            if (cls < 0) {
                lex_raise(LEX_ERR_CLASS_BEFORE_TOKEN);
                return 0;
            }
            seen = true;
            if (cls == 1) {
                p += 2;
                continue;
            }
            int count = 1;
            p += 2;
            while (count > 0 && remaining(p) > 2) {
                if (p[0] == u'/' && p[1] == u'*') {
                    ++count;
                    p += 2;
                } else if (p[0] == u'*' && p[1] == u'/') {
                    --count;
                    p += 2;
                } else {
                    ++p;
                }
            }
            if (count > 0) return 0;
            continue;
        }
        std::int32_t col = 0;
        std::int32_t line = 0;
        lex_map_offset(static_cast<std::int32_t>(p - g_lex_text), &col, &line);
        // Directly preceded means: something was skipped and the first other
        // character is the token itself.
        return (seen && line == t->line && col == t->column) ? 1 : 0;
    }
    return 0;
}
