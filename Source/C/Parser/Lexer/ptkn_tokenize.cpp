#include "ptkn_tokenize.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cmnt_scanner.h"
#include "db_enums.h"
#include "err_record.h"
#include "lex_errors.h"
#include "lex_hooks.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"

// ---------------------------------------------------------------------------
// Token list
// ---------------------------------------------------------------------------

void ltl_free(LexTokenList* list) {
    std::free(list->entries);
    std::free(list->pool);
    *list = LexTokenList{};
}

namespace {

bool ltl_reserve_pool(LexTokenList* list, std::int32_t extra) {
    if (list->pool_used + extra <= list->pool_capacity) return true;
    std::int32_t cap = list->pool_capacity + (extra > 500 ? extra : 500);
    auto* p = static_cast<WCHAR*>(std::realloc(list->pool, sizeof(WCHAR) * static_cast<size_t>(cap)));
    if (p == nullptr) return false;
    list->pool = p;
    list->pool_capacity = cap;
    return true;
}

}  // namespace

int ltl_insert(const LexTokenRecord* rec, LexTokenList* list, std::int32_t position) {
    if (list->count >= list->capacity) {
        std::int32_t cap = list->capacity + 25;
        auto* p = static_cast<LexTokenListEntry*>(std::realloc(list->entries, sizeof(LexTokenListEntry) * static_cast<size_t>(cap)));
        if (p == nullptr) {
            lex_raise(0);
            return 1;
        }
        list->entries = p;
        list->capacity = cap;
    }
    std::int32_t len = rec->text != nullptr ? static_cast<std::int32_t>(std::char_traits<WCHAR>::length(rec->text)) : 0;
    if (!ltl_reserve_pool(list, len + 1)) {
        lex_raise(0);
        return 1;
    }
    if (position < 0 || position > list->count) position = list->count;
    std::memmove(list->entries + position + 1, list->entries + position,
                 sizeof(LexTokenListEntry) * static_cast<size_t>(list->count - position));
    LexTokenListEntry& e = list->entries[position];
    e.code = rec->code;
    e.flags = rec->flags;
    e.link = rec->link;
    e.text_offset = list->pool_used;
    e.text_length = len;
    if (len > 0) std::memcpy(list->pool + list->pool_used, rec->text, sizeof(WCHAR) * static_cast<size_t>(len));
    list->pool[list->pool_used + len] = 0;
    list->pool_used += len + 1;
    ++list->count;
    return 0;
}

namespace {

// The header-name context after the last token, as the construction
// computes it.
int header_name_context() {
    if (lex_hooks().header_name_context != nullptr) return lex_hooks().header_name_context();
    std::int32_t n = g_parser_token_count;
    if (n == 3 && ptkn_at(0)->code == POUND_SGN && ptkn_at(1)->code == CD_INCLUDE && ptkn_at(2)->code == L_ANG_BRKT)
        return 2;
    if (n == 4 && ptkn_at(0)->code == POUND_SGN && ptkn_at(1)->code == CD_DEFINE && ptkn_at(3)->code == L_ANG_BRKT)
        return 1;
    return 0;
}

void update_header_context() {
    if (g_parse_options & PO_HEADER_CONTEXT_MASK) {
        g_parse_options &= ~PO_HEADER_CONTEXT_MASK;
    } else {
        std::uint32_t ctx = static_cast<std::uint32_t>(header_name_context()) & 3u;
        g_parse_options |= ctx << PO_HEADER_CONTEXT_SHIFT;
    }
}

void begin_run() {
    g_parse_options &= ~PO_HEADER_CONTEXT_MASK;
    g_lex_header_special = 0;
}

bool is_string_class(std::int32_t cls) { return cls == TC_STRING || cls == (TC_STRING | TC_WIDE); }

// Joins the text of string token `rec` onto the list's last entry, which is a
// string whose text ends the pool.
bool join_string(LexTokenList* list, const LexTokenRecord* rec) {
    LexTokenListEntry& prev = list->entries[list->count - 1];
    const WCHAR* add = rec->text;
    std::int32_t len = static_cast<std::int32_t>(std::char_traits<WCHAR>::length(add));
    std::int32_t skip = (add[0] == u'L') ? 2 : 1;  // opening quote (and prefix)
    if (skip > len) skip = len;
    if (prev.text_offset + prev.text_length + 1 != list->pool_used) {
        // Not at the pool's end: copy the earlier text first.
        if (!ltl_reserve_pool(list, prev.text_length + 1)) return false;
        std::memmove(list->pool + list->pool_used, list->pool + prev.text_offset, sizeof(WCHAR) * static_cast<size_t>(prev.text_length + 1));
        prev.text_offset = list->pool_used;
        list->pool_used += prev.text_length + 1;
    }
    if (!ltl_reserve_pool(list, len)) return false;
    // Drop the closing quote (when there is one) and the NUL.
    std::int32_t keep = prev.text_length;
    if (keep > 0 && list->pool[prev.text_offset + keep - 1] == u'"') --keep;
    std::int32_t at = prev.text_offset + keep;
    std::memcpy(list->pool + at, add + skip, sizeof(WCHAR) * static_cast<size_t>(len - skip));
    at += len - skip;
    list->pool[at] = 0;
    prev.text_length = at - prev.text_offset;
    list->pool_used = at + 1;
    return true;
}

}  // namespace

int lex_tokenize_range(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                       std::int32_t last_line, std::int32_t last_column) {
    begin_run();
    lex_set_source(lines, first_line, first_column, last_line, last_column);
    g_parser_token_count = 0;
    for (;;) {
        if (g_lex_token_limit_on && g_parser_token_count >= g_lex_token_limit) break;
        std::int32_t r = lex_next_token(&g_lex_token, LEX_MODE_STREAM);
        if (r < 0) {
            lex_raise(LEX_ERR_TOKENIZE);
            return 0;
        }
        if (r == 0) break;
        update_header_context();
    }
    if (g_parser_token_count > 0) {
        ParserToken* t = ptkn_at(g_parser_token_count - 1);
        if (t->line == last_line && t->column >= last_column) {
            ptkn_to_template(t);
            --g_parser_token_count;
        }
    }
    return 1;
}

int lex_tokenize_to_token_list(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                               std::int32_t last_line, std::int32_t last_column, LexTokenList* list) {
    begin_run();
    list->count = 0;
    list->pool_used = 0;
    lex_set_source(lines, first_line, first_column, last_line, last_column);
    g_parser_token_count = 0;
    bool prev_inserted_string = false;
    bool hash_pending = false;
    int result = 1;
    for (;;) {
        if (g_lex_token_limit_on && g_parser_token_count >= g_lex_token_limit) {
            result = 0;
            break;
        }
        g_lex_after_hash = hash_pending ? 1 : 0;
        std::int32_t r = lex_next_token(&g_lex_token, LEX_MODE_STREAM);
        g_lex_after_hash = 0;
        hash_pending = false;
        if (r < 0) {
            lex_raise(LEX_ERR_TOKENIZE);
            result = 0;
            break;
        }
        if (r == 0) break;
        update_header_context();
        if (r == 1 && g_lex_token.code == POUND_SGN) {
            hash_pending = true;
            prev_inserted_string = false;
            continue;
        }
        bool is_string = is_string_class(g_lex_token.link);
        if (is_string && prev_inserted_string) {
            if (!join_string(list, &g_lex_token)) {
                lex_raise(0);
                result = 0;
                break;
            }
            continue;
        }
        if (ltl_insert(&g_lex_token, list, list->count) != 0) {
            result = 0;
            break;
        }
        prev_inserted_string = is_string;
    }
    g_lex_after_hash = 0;
    return result;
}

int lex_tokenize_line(const WCHAR* text, std::int32_t start, std::int32_t length, int nested) {
    if (length < 0) length = 0;
    LineRecord rec{};
    rec.text = const_cast<WCHAR*>(text + start);
    rec.length = length;
    rec.comment_col = -1;
    rec.flags = LINE_FLAG_CHANGED;
    LineArray one{};
    one.lines = &rec;
    one.count = 1;
    one.capacity = 1;
    one.nested_comments = static_cast<std::uint8_t>(nested ? 1 : 0);
    g_comment_line_mode = 1;
    LexHooks& h = lex_hooks();
    if (h.lex_state_all != nullptr) h.lex_state_all(&one);
    int ok = h.build_comment_delims != nullptr ? h.build_comment_delims(&g_comment_line_list, &one, nested)
                                               : cdl_build_default(&g_comment_line_list, &one, nested);
    int result = 1;
    if (ok) {
        begin_run();
        std::int32_t saved_base = g_lex_column_base;
        g_lex_column_base = start;
        lex_set_source(&one, 0, 0, 0, length);
        for (;;) {
            std::int32_t r = lex_next_token(&g_lex_token, LEX_MODE_STREAM);
            if (r < 0) {
                lex_raise(LEX_ERR_TOKENIZE);
                result = 0;
                break;
            }
            if (r == 0) break;
        }
        g_lex_column_base = saved_base;
        // The one-line array lives on this stack frame only.
        g_lex_lines = nullptr;
        g_lex_line = g_lex_line_limit = 0;
    } else {
        result = 0;
    }
    g_comment_line_mode = 0;
    cdl_free(&g_comment_line_list);
    return result;
}

void lex_tokenize_wide_text(const WCHAR* text, std::int32_t length) {
    lex_reset_tokens();
    lex_reset_comments();
    if (text == nullptr || length <= 0) return;
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == u'\n') {
            if (i > start || i < length) {
                if (!lex_tokenize_line(text, start, i - start, 0)) {
                    lex_raise(0);
                    return;
                }
            }
            start = i + 1;
        }
    }
}

void lex_append_db_token(const LexTokenRecord* rec, std::uint16_t marker) {
    if (g_parser_token_count <= 0) return;
    const ParserToken* prev = ptkn_at(g_parser_token_count - 1);
    std::uint32_t prev_flags = prev->flags;
    std::uint16_t prev_marker = prev->marker;
    ParserToken* t = ptkn_take_record(LEX_ERR_DB_TOKEN_GROW);
    if (t == nullptr) return;
    std::int32_t len = rec->text != nullptr ? static_cast<std::int32_t>(std::char_traits<WCHAR>::length(rec->text)) : 0;
    WCHAR* copy = ptkn_pool_copy(rec->text, len);
    if (copy == nullptr) {
        --g_parser_token_count;
        ptkn_to_template(t);
        return;
    }
    t->text = copy;
    t->code = rec->code;
    t->line = t->end_line = t->column = t->end_column = -2;
    t->marker = marker;
    int w = lex_hooks().token_width != nullptr ? lex_hooks().token_width(copy, len) : -1;
    t->width = w >= 0 ? w : len;
    t->flags = ((prev_flags & PTKN_HIDDEN) && (prev_marker & 0x1F)) ? PTKN_HIDDEN : 0;
    t->db_file = -1;
    t->db_token = -1;
    t->words[0] = t->words[1] = t->words[2] = 0;
}

int lex_set_joined_text(const LexTokenList* list) {
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < list->count; ++i) total += list->entries[i].text_length + 1;
    if (total == 0) total = 1;
    auto* buf = static_cast<WCHAR*>(std::malloc(sizeof(WCHAR) * static_cast<size_t>(total + 1)));
    if (buf == nullptr) {
        lex_raise(LEX_ERR_NO_TOKEN_TEXT);
        return 0;
    }
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const LexTokenListEntry& e = list->entries[i];
        std::memcpy(buf + at, list->pool + e.text_offset, sizeof(WCHAR) * static_cast<size_t>(e.text_length));
        at += e.text_length;
        buf[at++] = u' ';
    }
    if (at == 0) at = 1;
    buf[at - 1] = u'\n';
    buf[at] = 0;
    g_lex_text = buf;
    g_lex_text_capacity = total + 1;
    g_lex_pos = buf;
    g_lex_end = buf + at;
    g_lex_avail = at;
    g_lex_from_joined_text = 1;
    return 1;
}
