#include "outl_outline.h"

#include <algorithm>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dbglog.h"
#include "dbq_common.h"
#include "err_record.h"
#include "lt_navigation.h"

OutlineTables g_outline;

OutlineHooks& outline_hooks() {
    static OutlineHooks hooks;
    return hooks;
}

namespace {

const char16_t kMarker[] = u"/* File Outline Item :";

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Index of the first column that is no blank, tab or escape.
std::size_t first_text_column(const std::u16string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (blank(s[i]) || s[i] == u'\n') {
            ++i;
        } else if (s[i] == 31) {
            i += 4;
        } else if (s[i] == 30) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

bool is_comment_start(const std::u16string& s) {
    std::size_t i = first_text_column(s);
    return i + 1 < s.size() && s[i] == u'/' && (s[i + 1] == u'*' || s[i + 1] == u'/');
}

bool is_directive(int kind) { return kind >= LT_CC_IF && kind <= LT_CC_ENDIF; }

bool shown(int kind) {
    int bit;
    switch (kind) {
    case OUTL_FUNCTION: bit = 2; break;
    case OUTL_MARKED_COMMENT: bit = 4; break;
    case OUTL_DEFINES: bit = 0; break;
    case OUTL_DECLARATIONS: bit = 1; break;
    case OUTL_INCLUDES: bit = 3; break;
    case OUTL_COMMENT: bit = 5; break;
    case OUTL_DIRECTIVE: bit = 6; break;
    default: return false;
    }
    return (g_outline.show_bits >> bit) & 1;
}

const char16_t* prefix_of(int kind) {
    switch (kind) {
    case OUTL_DEFINES: return u"#defines";
    case OUTL_DECLARATIONS: return u"Declarations";
    case OUTL_INCLUDES: return u"#includes";
    default: return u"";
    }
}

void track_region(int directive) {
    OutlineTables& t = g_outline;
    auto pop_branch = [&]() {
        if (!t.regions.empty() && (t.regions.back().first == LT_CC_ELIF || t.regions.back().first == LT_CC_ELSE))
            t.regions.pop_back();
    };
    if (directive >= LT_CC_IF && directive <= LT_CC_ELSE) {
        if (directive == LT_CC_ELIF || directive == LT_CC_ELSE) pop_branch();
        t.current_region = ++t.last_region;
        t.regions.push_back({directive, t.current_region});
    } else {
        pop_branch();
        if (!t.regions.empty()) t.regions.pop_back();
        t.current_region = t.regions.empty() ? 0 : t.regions.back().second;
    }
}

// Drops a conditional block that encloses no shown entry; true when the
// #endif is then not added.
bool drop_empty_conditional() {
    OutlineTables& t = g_outline;
    if (t.items.empty()) return false;
    int last = static_cast<int>(t.items.size()) - 1;
    int d = t.item_directive[last];
    if (d == LT_CC_IF || d == LT_CC_IFDEF || d == LT_CC_IFNDEF) {
        t.items.pop_back();
        t.item_directive.pop_back();
        return true;
    }
    if (d == LT_CC_ELIF || d == LT_CC_ELSE) {
        int k = last;
        while (k >= 0 && (t.item_directive[k] == LT_CC_ELIF || t.item_directive[k] == LT_CC_ELSE)) --k;
        if (k >= 0 && (t.item_directive[k] == LT_CC_IF || t.item_directive[k] == LT_CC_IFDEF ||
                       t.item_directive[k] == LT_CC_IFNDEF)) {
            t.items.resize(static_cast<std::size_t>(k));
            t.item_directive.resize(static_cast<std::size_t>(k));
            return true;
        }
    }
    return false;
}

int compare_labels(const std::u16string& a, const std::u16string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::size_t sorted_position(int kind, const std::u16string& label, int region) {
    const OutlineTables& t = g_outline;
    std::size_t i = 0, n = t.items.size();
    while (i < n && t.items[i].region < region) ++i;
    auto group_or_directive = [](std::uint32_t k) {
        return k == OUTL_DEFINES || k == OUTL_DECLARATIONS || k == OUTL_INCLUDES || k == OUTL_DIRECTIVE;
    };
    if (kind == OUTL_DEFINES || kind == OUTL_DECLARATIONS || kind == OUTL_INCLUDES) {
        while (i < n && t.items[i].region == region && group_or_directive(t.items[i].kind)) ++i;
        return i;
    }
    if (kind == OUTL_MARKED_COMMENT || kind == OUTL_COMMENT) {
        while (i < n && t.items[i].region == region && t.items[i].kind != OUTL_FUNCTION) ++i;
        return i;
    }
    while (i < n && t.items[i].region == region && t.items[i].kind != OUTL_FUNCTION) ++i;
    while (i < n && t.items[i].region == region && t.items[i].kind == OUTL_FUNCTION &&
           compare_labels(lt_outline_label(static_cast<int>(i)), label) <= 0)
        ++i;
    return i;
}

}  // namespace

bool lt_outline_match_marker(const std::u16string& line, int* text_column) {
    std::size_t i = first_text_column(line);
    std::u16string marker = kMarker;
    std::size_t m = 0;
    while (m < marker.size()) {
        if (marker[m] == u' ') {
            std::size_t start = i;
            while (i < line.size() && (blank(line[i]) || line[i] == 30 || line[i] == 31)) {
                if (line[i] == 30) ++i;
                if (line[i] == 31) i += 3;
                ++i;
            }
            if (i == start) return false;
            while (m < marker.size() && marker[m] == u' ') ++m;
            continue;
        }
        while (i < line.size() && line[i] == 31) i += 4;  // colour escapes
        if (i >= line.size() || upper(line[i]) != upper(marker[m])) return false;
        ++i;
        ++m;
    }
    if (text_column != nullptr) *text_column = static_cast<int>(i);
    return true;
}

std::u16string lt_outline_comment_text(const std::u16string& s, int column, int kind) {
    std::u16string out;
    std::size_t i = column < 0 ? 0 : static_cast<std::size_t>(column);
    while (i < s.size() && blank(s[i])) ++i;
    if (i + 1 < s.size() && s[i] == u'*' && s[i + 1] == u'/') return out;
    bool pending_blank = false;
    while (i < s.size()) {
        char16_t c = s[i];
        if (c == 31) {
            i += 4;
            continue;
        }
        if (c == 30 || blank(c)) {
            pending_blank = !out.empty();
            i += c == 30 ? 2 : 1;
            continue;
        }
        if (c == u'*' && i + 1 < s.size() && s[i + 1] == u'/') break;
        if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'/') {
            i += 2;
            continue;
        }
        if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
            if (kind == OUTL_COMMENT) {
                i += 2;
                continue;
            }
            std::size_t end = s.find(u"*/", i + 2);
            i = end == std::u16string::npos ? s.size() : end + 2;
            continue;
        }
        if (kind == OUTL_COMMENT && out.empty() && std::u16string(u"*/~-%$#&@=").find(c) != std::u16string::npos) {
            ++i;
            continue;
        }
        if (pending_blank) out.push_back(u' ');
        pending_blank = false;
        out.push_back(c);
        ++i;
    }
    return out;
}

std::u16string lt_outline_label(int item) {
    if (item < 0 || item >= static_cast<int>(g_outline.items.size())) return {};
    const char16_t* p = g_outline.labels.c_str() + g_outline.items[static_cast<std::size_t>(item)].label;
    return p;
}

namespace {

// The directive on a line of the current file (0 when none).
int directive_at(int line) {
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    c.last_line = line;
    lt_cursor_next_entity(&c);
    return c.kind != SE_EOF && c.line == line && is_directive(c.kind) ? c.kind : 0;
}

int add_item(int kind, int first_line, int end_line, int last_line, const std::u16string& text, int directive) {
    OutlineTables& t = g_outline;
    if (kind != OUTL_FUNCTION && kind != OUTL_MARKED_COMMENT && kind != OUTL_DEFINES && kind != OUTL_DECLARATIONS &&
        kind != OUTL_INCLUDES && kind != OUTL_COMMENT && kind != OUTL_DIRECTIVE)
        return 1;
    if (kind == OUTL_DIRECTIVE) {
        bool show = shown(kind);
        bool dropped = show && directive == LT_CC_ENDIF && drop_empty_conditional();
        track_region(directive);
        if (!show || dropped) return 1;
    } else if (!shown(kind)) {
        return 1;
    }
    if (kind == OUTL_MARKED_COMMENT) end_line = last_line = first_line;
    try {
        OutlineItem item = {static_cast<std::uint32_t>(kind), first_line, end_line, last_line,
                            static_cast<std::int32_t>(t.labels.size()), t.current_region};
        std::u16string label = std::u16string(prefix_of(kind)) + text;
        t.labels += label;
        t.labels.push_back(0);
        std::size_t at = t.items.size();
        if (t.sorted && kind != OUTL_DIRECTIVE) at = sorted_position(kind, label, t.current_region);
        if (!t.sorted && (kind == OUTL_MARKED_COMMENT || kind == OUTL_COMMENT) && !t.items.empty() &&
            t.items.back().end_line > first_line)
            t.items.back().end_line = first_line;
        t.items.insert(t.items.begin() + static_cast<std::ptrdiff_t>(at), item);
        t.item_directive.insert(t.item_directive.begin() + static_cast<std::ptrdiff_t>(at),
                                kind == OUTL_DIRECTIVE ? directive : 0);
    } catch (const std::bad_alloc&) {
        g_error_in_id = 611;
        err_raise(OUTL_ERR_ALLOC, 0, 0);
        return 0;
    }
    return 1;
}

// The label of a directive line: tabs and backslashes dropped, escapes as
// blanks or dropped, cut before a comment.
std::u16string directive_label(const std::u16string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == 31) {
            i += 3;
            continue;
        }
        if (c == 30) {
            out.push_back(u' ');
            ++i;
            continue;
        }
        if (c == u'\t' || c == u'\\') continue;
        if (i + 1 < s.size() && ((c == u'/' && (s[i + 1] == u'/' || s[i + 1] == u'*')) || (c == u'*' && s[i + 1] == u'/')))
            break;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    std::size_t b = 0;
    while (b < out.size() && out[b] == u' ') ++b;
    return out.substr(b);
}

// The name of the function whose header is the statement's tokens: the
// identifier before the first '(' outside parentheses.
std::u16string function_name(const std::vector<DbqToken>& toks) {
    for (std::size_t i = 1; i < toks.size(); ++i)
        if (toks[i].code == L_PAR && toks[i - 1].code == IDFR) return toks[i - 1].text;
    return u"Unknown function";
}

bool is_open_brace(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }
bool is_close_brace(int k) { return k == LT_R_BRACE_MATCHED || k == LT_R_BRACE_UNMATCHED; }

struct Group {
    int kind = 0;  // 0 none
    int first = -1;
    int last = -1;
};

struct Builder {
    FileRecord* f = nullptr;
    const LineArray* lines = nullptr;
    const LineIndex* li = nullptr;
    int line_count = 0;
    bool ok = true;
    Group group;
    bool list_mark = false;
    int next_comment_line = 0;  // comment lines from here on are still to look at
    int pending_comment = -1;   // a plain comment whose region grows with the group after it

    bool add(int kind, int first, int end, int last, const std::u16string& text, int directive = 0) {
        if (!ok) return false;
        pending_comment = -1;
        if (!add_item(kind, first, end, last, text, directive)) {
            ok = false;
            err_raise(OUTL_ERR_ADD, 0, 0);
        }
        return ok;
    }
    void flush_group(int closing_line) {
        if (group.kind == 0) return;
        Group g = group;
        group = Group{};
        if ((g.kind == OUTL_DEFINES || g.kind == OUTL_DECLARATIONS) && g.first == closing_line) return;
        add(g.kind, g.first, closing_line, g.last, u"");
    }
    void extend_group(int kind, const LtCursor& c) {
        if (pending_comment >= 0 && pending_comment < static_cast<int>(g_outline.items.size())) {
            OutlineItem& it = g_outline.items[static_cast<std::size_t>(pending_comment)];
            it.end_line = it.last_line = c.last_line;
        }
        if (group.kind != kind) {
            flush_group(c.line);
            group = {kind, c.line, c.last_line};
        } else if (c.last_line > group.last) {
            group.last = c.last_line;
        }
    }
    bool comment_line(int l) const {
        if (l < 0 || l >= lines->count) return false;
        int v = l <= li->line_count ? li->lines[l] : 0;
        if (v != LPA_COMMENT_LINE && v != 0) return false;
        return is_comment_start(dbq_line_text(lines, l));
    }
    // Comment entries of the lines before `limit`.
    void comments_before(int limit) {
        bool plain = (g_outline.show_bits >> 5) & 1;
        for (int l = next_comment_line; l < limit && ok; ++l) {
            if (!comment_line(l)) continue;
            std::u16string text = dbq_line_text(lines, l);
            int column = 0;
            if (lt_outline_match_marker(text, &column)) {
                flush_group(l);
                std::u16string label = lt_outline_comment_text(text, column, OUTL_MARKED_COMMENT);
                add(OUTL_MARKED_COMMENT, l, l, l, label.empty() ? u"File Outline Item" : label);
                continue;
            }
            if (!plain) continue;
            int above = l - 1;
            while (above >= 0 && dbq_line_text(lines, above).find_first_not_of(u" \t") == std::u16string::npos) --above;
            if (above >= 0 && comment_line(above)) continue;  // inside a run of comment lines
            std::u16string label = lt_outline_comment_text(text, static_cast<int>(first_text_column(text)) + 2, OUTL_COMMENT);
            int first = l, end = l;
            std::size_t open = text.find(u"/*");
            bool block_open = open != std::u16string::npos && text.find(u"*/", open + 2) == std::u16string::npos;
            // a block comment that goes on: its end line, and its first text
            // when the opening line holds none
            for (int n = l + 1; block_open && n < lines->count; ++n) {
                std::u16string next = dbq_line_text(lines, n);
                end = n;
                if (label.empty())
                    label = lt_outline_comment_text(next, static_cast<int>(first_text_column(next)), OUTL_COMMENT);
                if (next.find(u"*/") != std::u16string::npos) break;
            }
            if (label.empty()) continue;
            while (end + 1 < limit && comment_line(end + 1)) ++end;
            flush_group(first);
            std::size_t before = g_outline.items.size();
            if (add(OUTL_COMMENT, first, end, end, label) && !g_outline.sorted && g_outline.items.size() > before)
                pending_comment = static_cast<int>(g_outline.items.size()) - 1;
        }
        if (limit > next_comment_line) next_comment_line = limit;
    }
};

}  // namespace

int lt_outline_add_item(int kind, int first_line, int end_line, int last_line, const std::u16string& text) {
    return add_item(kind, first_line, end_line, last_line, text, kind == OUTL_DIRECTIVE ? directive_at(first_line) : 0);
}

int lt_build_file_outline(FileRecord* f) {
    OutlineTables& t = g_outline;
    t.items.clear();
    t.labels.clear();
    t.item_directive.clear();
    t.regions.clear();
    t.current_region = 0;
    t.last_region = 0;
    t.inconsistent_entries = 0;
    t.visible.clear();
    t.filter_active = false;
    const LineArray* lines = dbq_file_lines(f);
    if (f == nullptr || lines == nullptr || f->line_index == nullptr) return 1;
    DbqCurrentFile scope(f);
    // plain comments: the open editor's choice, else on for header files
    int comments = outline_hooks().comments_shown != nullptr ? outline_hooks().comments_shown(f) : -1;
    if (comments < 0) {
        std::u16string path = f->source_path != nullptr ? f->source_path : u"";
        comments = path.size() > 2 && (path.substr(path.size() - 2) == u".h" || path.substr(path.size() - 2) == u".H");
    }
    t.show_bits = static_cast<std::uint8_t>((t.show_bits & ~0x20) | (comments ? 0x20 : 0));

    Builder b;
    b.f = f;
    b.lines = lines;
    b.li = f->line_index;
    b.line_count = lines->count;
    std::vector<DbqStatementTokens> statements;
    dbq_statement_tokens(&statements);
    std::size_t i = 0;
    while (i < statements.size() && b.ok) {
        const LtCursor& c = statements[i].cursor;
        b.comments_before(c.line);
        int kind = c.kind;
        if (is_directive(kind)) {
            b.flush_group(c.line);
            b.add(OUTL_DIRECTIVE, c.line, c.last_line + 1, c.last_line,
                  directive_label(dbq_line_text(lines, c.line)), kind);
            b.next_comment_line = std::max(b.next_comment_line, c.last_line + 1);
        } else if (kind == LT_DEF_1 || kind == LT_DEF_2 || kind == LT_CC_UNDEF) {
            b.extend_group(OUTL_DEFINES, c);
        } else if (kind >= LT_INCLDD_FILE1 && kind <= LT_INCLDD_FILE3) {
            b.extend_group(OUTL_INCLUDES, c);
        } else if (kind >= LT_DECL && kind <= LT_ENUM_LST_HDR_IS) {
            b.extend_group(OUTL_DECLARATIONS, c);
            if (kind == LT_STRUCT_DCLN_LST_HDR || kind == LT_ENUM_LST_HDR || kind == LT_STRUCT_DCLN_LST_HDR_IS ||
                kind == LT_ENUM_LST_HDR_IS)
                b.list_mark = true;
            if (kind == LT_STRUCT_DCLN_LST_TRLR || kind == LT_ENUM_LST_TRLR) b.list_mark = false;
        } else if (is_open_brace(kind) || is_close_brace(kind)) {
            if (b.list_mark && b.group.kind == OUTL_DECLARATIONS) {
                if (c.last_line > b.group.last) b.group.last = c.last_line;
            }
        } else if (kind == LT_FUN_DEFN_HDR || kind == LT_OFH) {
            b.flush_group(c.line);
            std::u16string name = function_name(statements[i].tokens);
            // the body: the first opening brace and its closing brace
            std::size_t k = i + 1;
            while (k < statements.size() && !is_open_brace(statements[k].cursor.kind)) ++k;
            int depth = 0, last = c.last_line;
            for (; k < statements.size(); ++k) {
                int sk = statements[k].cursor.kind;
                if (is_open_brace(sk)) ++depth;
                if (is_close_brace(sk) && --depth == 0) {
                    last = statements[k].cursor.last_line;
                    break;
                }
            }
            b.add(OUTL_FUNCTION, c.line, last, last, name);
            b.next_comment_line = std::max(b.next_comment_line, last + 1);
            i = k < statements.size() ? k + 1 : k;
            continue;
        }
        ++i;
    }
    if (b.ok) {
        b.comments_before(lines->count);
        b.flush_group(lines->count);
    }
    return 1;
}

int lt_outline_filter(const char16_t* prefix) {
    OutlineTables& t = g_outline;
    t.visible.clear();
    t.filter_active = false;
    std::u16string p = prefix != nullptr ? prefix : u"";
    for (std::size_t i = 0; i < t.items.size(); ++i) {
        std::u16string label = lt_outline_label(static_cast<int>(i));
        bool keep = true;
        if (label.size() < p.size()) keep = false;
        for (std::size_t k = 0; keep && k < p.size(); ++k)
            if (upper(label[k]) != upper(p[k])) keep = false;
        if (keep) t.visible.push_back(static_cast<std::int32_t>(i));
    }
    return 1;
}

void lt_outline_reset_item_lines(int owner) {
    g_outline.item_lines.clear();
    g_outline.item_lines_owner = owner;
}

void lt_outline_item_lines(int item, int kind) {
    OutlineTables& t = g_outline;
    if (item < 0 || item >= static_cast<int>(t.items.size())) return;
    const OutlineItem& it = t.items[static_cast<std::size_t>(item)];
    t.item_lines.push_back({it.first_line, item, kind, 0});
    if (kind == OUTL_FUNCTION) return;
    std::vector<LtCursor> statements = dbq_all_statements();
    // The entry must begin where a statement of the line table begins; a
    // mismatch is passed to the internal report.
    for (const LtCursor& c : statements) {
        if (c.line < it.first_line) continue;
        if (c.line != it.first_line) {
            ++g_outline.inconsistent_entries;
            dbg_report(OUTL_REPORT_ENTRY_LINE, 3, c.line, u"outl_outline.cpp", it.first_line);
        }
        break;
    }
    for (const LtCursor& c : statements) {
        if (c.line <= it.first_line) continue;
        if (c.line > it.last_line) break;
        if (!t.item_lines.empty() && t.item_lines.back().line == c.line) continue;
        t.item_lines.push_back({c.line, item, kind, 0});
        if (c.last_line > c.line) t.item_lines.push_back({c.line + 1, item, kind, 1});
    }
}

void lt_outline_collect_item_lines(int position) {
    OutlineTables& t = g_outline;
    lt_outline_reset_item_lines(-1);
    if (position < 0) return;
    int item = position;
    if (t.filter_active) {
        if (position >= static_cast<int>(t.visible.size())) return;
        item = t.visible[static_cast<std::size_t>(position)];
    }
    if (item >= static_cast<int>(t.items.size())) return;
    const OutlineItem& it = t.items[static_cast<std::size_t>(item)];
    lt_outline_item_lines(item, static_cast<int>(it.kind));
    if (it.kind != OUTL_DIRECTIVE || t.item_directive[static_cast<std::size_t>(item)] == LT_CC_ENDIF) return;
    for (std::size_t k = static_cast<std::size_t>(item) + 1; k < t.items.size(); ++k) {
        const OutlineItem& n = t.items[k];
        if (n.kind != OUTL_MARKED_COMMENT && n.kind != OUTL_COMMENT)
            lt_outline_item_lines(static_cast<int>(k), static_cast<int>(n.kind));
        if (n.region < it.region) break;
    }
}

int lt_outline_filter_prefix(const char16_t* prefix) { return lt_outline_filter(prefix); }
int lt_outline_filter_all() { return lt_outline_filter(nullptr); }

void lt_outline_visible_reserve(int n) {
    if (n > 0) g_outline.visible.reserve(g_outline.visible.size() + static_cast<std::size_t>(n));
}

void lt_outline_visible_append(int item) {
    std::vector<std::int32_t>& v = g_outline.visible;
    if (v.size() == v.capacity()) v.reserve(v.size() + 10);
    v.push_back(item);
}

void lt_outline_visible_free() {
    std::vector<std::int32_t>().swap(g_outline.visible);
}
