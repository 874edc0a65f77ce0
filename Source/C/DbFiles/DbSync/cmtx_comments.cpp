// Comment texts of declared objects.
#include "cmtx_comments.h"

#include <new>
#include <string>

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "tkn_access.h"

namespace {

CmtxHooks g_hooks;

bool hook(int (*fn)()) { return fn != nullptr && fn() != 0; }

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// The block and record of a token of the current file; null for a token of
// an included-file list.
TokenRecord* token_of(std::int32_t number, TokenBlock** block) {
    FileRecord* f = g_current_file;
    TokenRecord* t = tkn_get_record(f, number);
    if (t == nullptr) return nullptr;
    const TokenIndexEntry& e = f->token_index->entries[number];
    const ObjectList& list = f->object_lists[e.list];
    if (list.kind == IncldFlDbLst || list.tokens == nullptr) return nullptr;
    *block = list.tokens;
    return t;
}

void clear_comment(TokenRecord* t) {
    t->text_offset = 0;
    t->text_length = 0;
}

// Appends `text` and its terminator to the block's text pool as the token's
// comment. A failed growth leaves the error raised and the token unchanged.
void store(TokenBlock* block, TokenRecord* t, const std::u16string& text) {
    if (text.empty() || text.size() > 0x7FFE) {
        clear_comment(t);
        return;
    }
    std::int32_t need = static_cast<std::int32_t>(text.size()) + 1;
    while (block->texts == nullptr || block->texts_used + need > block->texts_capacity) {
        std::int32_t before = block->texts_capacity;
        db_grow_token_text_pool2(block);
        if (err_raised() || block->texts_capacity <= before) return;
    }
    t->text_offset = block->texts_used;
    std::copy(text.begin(), text.end(), block->texts + block->texts_used);
    block->texts[block->texts_used + need - 1] = 0;
    block->texts_used += need;
    t->text_length = static_cast<std::int16_t>(need);
}

// One line's comment as the stored text takes it.
std::u16string clean_piece(const char16_t* s, int start, int end, bool end_line) {
    std::u16string out;
    bool pending_blank = false;
    for (int i = start; i <= end && s[i] != 0; ++i) {
        char16_t c = s[i];
        if (c == CMTX_MARKER) {
            i += 3;
            continue;
        }
        if (c == CMTX_POSITION) {
            ++i;
            pending_blank = true;
            continue;
        }
        if ((c == u'/' && s[i + 1] == u'*') || (c == u'*' && s[i + 1] == u'/')) {
            ++i;
            continue;
        }
        if (c == u'\t' || c == u'\n' || c == u'\r') continue;
        if (c == u' ') {
            pending_blank = true;
            continue;
        }
        if (c == u'<' && out.empty()) continue;  // leading '<' of the piece
        if (pending_blank && !out.empty()) out += u' ';
        pending_blank = false;
        out += c;
    }
    // '<' and '>' inside a piece are dropped; the end line loses its '>'.
    std::u16string clean;
    for (char16_t c : out)
        if (c != u'<' && c != u'>') clean += c;
    while (!clean.empty() && is_blank(clean.back())) clean.pop_back();
    (void)end_line;
    return clean;
}

}  // namespace

CmtxHooks& cmtx_hooks() { return g_hooks; }

int obj_collect_declared_objects(int line, std::vector<std::int32_t>* out) {
    out->clear();
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr) return 0;
    int bi = lt_block_index_of_line(line);
    LtBlock* b = lt_block_at(bi);
    LtEntry* first = lt_first_entry_of_line(f, line);
    if (b == nullptr || first == nullptr) return 0;
    int i = static_cast<int>(first - b->entries);
    try {
        for (;;) {
            if (i <= 0 || i >= b->used || (b->entries[i].flags & LTF_START) == 0) break;
            const LtEntry& start = b->entries[i];
            int n = start.value > 0 ? start.value : 1;
            for (int k = 1; k < n && i + k < b->used; ++k) {
                const LtEntry& e = b->entries[i + k];
                bool declared = e.kind == LT_PARAMETER || e.kind == LT_DECLARED_OBJ || e.kind == LT_DEFINED_TAG ||
                                e.kind == LT_COMPONENT || e.kind == LT_PPD_IDFR;
                if (declared && (e.flags & 0x1u) == 0) out->push_back(e.value);
            }
            if ((start.flags & LTF_MORE_ON_LINE) == 0) break;
            i += n;
        }
    } catch (const std::bad_alloc&) {
        g_error_in_id = 0;
        err_raise(DB_ERR_ALLOC, 0, 0);
        out->clear();
    }
    return static_cast<int>(out->size());
}

void obj_set_declaration_comment(int line, int n, const WCHAR* text, int first, int last) {
    if (hook(g_hooks.collecting_incomplete_define) || hook(g_hooks.update_second_phase) ||
        hook(g_hooks.formatting_range))
        return;
    int sfirst = 0, slast = 0;
    if (!lt_statement_lines(line, &sfirst, &slast)) return;
    std::vector<std::int32_t> objects;
    if (n < 0 || n >= obj_collect_declared_objects(sfirst, &objects)) return;
    TokenBlock* block = nullptr;
    TokenRecord* t = token_of(objects[static_cast<std::size_t>(n)], &block);
    if (t == nullptr) return;
    if (text == nullptr || first + 1 >= last) {
        clear_comment(t);
        return;
    }
    int a = first, b = last;
    std::uint32_t options = g_hooks.format_options ? g_hooks.format_options() : 0;
    if ((options & CMTX_KEEP_BLANKS) == 0) {
        while (a <= b && is_blank(text[a])) ++a;
        while (b >= a && is_blank(text[b])) --b;
    }
    if (b < a) {
        clear_comment(t);
        return;
    }
    store(block, t, std::u16string(text + a, text + b + 1));
}

void obj_line_comment_span(const LineArray* lines, int line, int* start, int* end) {
    *start = *end = -1;
    if (lines == nullptr || line < 0 || line >= lines->count) return;
    const char16_t* s = lines->lines[line].text;
    if (s == nullptr) return;
    int column = (g_hooks.comment_column ? g_hooks.comment_column() : 0) + 1;
    for (int i = 0; s[i] != 0; ++i) {
        if (s[i] == CMTX_MARKER) {
            for (int k = 0; k < 3 && s[i + 1] != 0; ++k) ++i;
            continue;
        }
        if (s[i] != CMTX_POSITION || s[i + 1] == 0) continue;
        int col = s[i + 1] & 0xFFF;
        if (col == column && s[i + 2] == u'/' && s[i + 3] == u'*') {
            *start = i + 2;
            int j = i + 4;
            while (s[j] != 0 && !(s[j] == u'*' && s[j + 1] == u'/')) ++j;
            *end = j - 1;
            return;
        }
        ++i;
    }
}

int obj_find_comment_marker(int* line, int* column, int last_line, const LineArray* lines, int* start_line,
                            int* start_column, int* end_line, int* end_column) {
    bool started = false;
    for (int l = *line; l <= last_line && lines != nullptr && l < lines->count; ++l) {
        const char16_t* s = lines->lines[l].text;
        int pos;
        if (l == *line && *column > 0) {
            pos = *column;
        } else {
            pos = lines->lines[l].comment_col;
            if (pos < 0) {
                int e = -1;
                obj_line_comment_span(lines, l, &pos, &e);
            }
        }
        if (s == nullptr || pos < 0) continue;
        for (int i = pos; s[i] != 0; ++i) {
            if (s[i] == CMTX_POSITION) {
                if (s[i + 1] != 0) ++i;
                continue;
            }
            if (s[i] != CMTX_MARKER) continue;
            if (s[i + 1] == 0 || s[i + 2] == 0 || s[i + 3] == 0) break;
            bool object = (s[i + 1] & 0xFF) == CMTX_OBJECT_COMMENT;
            auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[i + 2]) |
                                                   (static_cast<std::uint32_t>(s[i + 3]) << 16));
            if (object && value >= 0) {
                *start_line = l;
                *start_column = i + 4;
                started = true;
            } else if (object && started) {
                *end_line = l;
                *end_column = i;
                *line = l;
                *column = i + 4;
                return 1;
            }
            i += 3;
        }
    }
    *line = last_line + 1;
    *column = 0;
    return 0;
}

void obj_store_comment_text(std::int32_t token, int start_line, int, int end_line, int, const LineArray* lines) {
    TokenBlock* block = nullptr;
    TokenRecord* t = token_of(token, &block);
    if (t == nullptr || t->name == nullptr) return;
    std::u16string text;
    for (int l = start_line; l <= end_line; ++l) {
        int a = -1, b = -1;
        obj_line_comment_span(lines, l, &a, &b);
        if (a < 0) continue;
        std::u16string piece = clean_piece(lines->lines[l].text, a, b, l == end_line);
        if (piece.empty()) continue;
        if (!text.empty() && text.back() != u'_' && piece.front() != u'_') text += u' ';
        text += piece;
    }
    if (text.empty())
        clear_comment(t);
    else
        store(block, t, text);
}

void obj_take_declaration_comments(int line) {
    if (hook(g_hooks.update_second_phase) || hook(g_hooks.formatting_range)) return;
    FileRecord* f = g_current_file;
    int first = 0, last = 0;
    if (f == nullptr || !lt_statement_lines(line, &first, &last)) return;
    const LineArray* lines = f->formatted_image.count > 0 ? &f->formatted_image : &f->line_image;
    std::vector<std::int32_t> objects;
    obj_collect_declared_objects(first, &objects);
    int cur_line = first, cur_col = 0;
    for (std::int32_t token : objects) {
        int sl = 0, sc = 0, el = 0, ec = 0;
        if (!obj_find_comment_marker(&cur_line, &cur_col, last, lines, &sl, &sc, &el, &ec)) break;
        obj_store_comment_text(token, sl, sc, el, ec, lines);
        if (err_raised()) break;
    }
}
