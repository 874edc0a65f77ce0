#include "plb_line_buffer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "db_enums.h"
#include "err_record.h"
#include "lex_errors.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"

LineRecord* g_par_line_buffer = nullptr;
std::int32_t g_par_line_count = 0;
std::int32_t g_par_line_capacity = 0;
LineArray g_par_line_array{};

ParLineSource g_token_source[2];
std::uint16_t g_par_need_line = 0;
std::uint16_t g_par_need_line2 = 0;
std::uint16_t g_par_resume_loaded_line = 0;

std::int32_t g_par_caret_line = -1;
std::int32_t g_par_caret_column = -1;
std::int32_t g_par_caret_token_code = 0;
std::int16_t g_par_no_token_before_caret = 0;

namespace {
PlbHooks g_plb_hooks;

void sync_array() {
    g_par_line_array.lines = g_par_line_buffer;
    g_par_line_array.count = g_par_line_count;
    g_par_line_array.capacity = g_par_line_capacity;
}

bool caret_at_or_before(const ParserToken* t) {
    return t->line > g_par_caret_line || (t->line == g_par_caret_line && t->column >= g_par_caret_column);
}

// The text of the last line read for the parser. A statement cut in the
// middle of a line resumes on the same line: when the parse driver allows it
// (its source is unchanged between its steps) and the lexer's buffer still
// holds that line's text (no read since, same line records), the resume only
// moves the read position instead of reading the rest of the line again.
struct LoadedLine {
    bool valid = false;
    std::uint32_t serial = 0;
    const LineArray* lines = nullptr;
    std::int32_t first_line = 0;
    std::int32_t limit = 0;
    std::int32_t next_line = 0;
    std::int32_t length = 0;
    const WCHAR* buffer = nullptr;
    std::vector<LineRecord> records;  // the source lines joined into the text
};
LoadedLine g_loaded;

bool same_record(const LineRecord& a, const LineRecord& b) { return a.text == b.text && a.length == b.length; }

void note_loaded_line(const ParLineSource& position, int n) {
    g_loaded.valid = false;
    if (n <= 0 || g_lex_from_joined_text || g_lex_line_map.count <= 0 ||
        g_lex_line_map.entries[0].line != position.line || g_lex_line <= position.line)
        return;
    g_loaded.records.clear();
    for (std::int32_t l = position.line; l < g_lex_line; ++l) g_loaded.records.push_back(g_lex_lines->lines[l]);
    g_loaded.serial = g_lex_text_serial;
    g_loaded.lines = position.lines;
    g_loaded.first_line = position.line;
    g_loaded.limit = g_lex_line_limit;
    g_loaded.next_line = g_lex_line;
    g_loaded.length = n;
    g_loaded.buffer = g_lex_text;
    g_loaded.valid = true;
}

bool reuse_loaded_line(const ParLineSource& position) {
    const LoadedLine& m = g_loaded;
    bool allowed = g_par_resume_loaded_line != 0;
    g_par_resume_loaded_line = 0;
    if (!allowed || !m.valid || m.serial != g_lex_text_serial || g_lex_from_joined_text || m.buffer != g_lex_text ||
        m.lines != position.lines || m.first_line != position.line || m.limit != g_lex_line_limit ||
        m.next_line > position.lines->count)
        return false;
    for (std::size_t k = 0; k < m.records.size(); ++k)
        if (!same_record(m.records[k], position.lines->lines[m.first_line + static_cast<std::int32_t>(k)]))
            return false;
    return true;
}

void copy_status(const ParLineSource& s) {
    g_parse_options = (g_parse_options & ~PO_LINE_STATUS_MASK) | ((s.status_bits << 2) & PO_LINE_STATUS_MASK);
}
}  // namespace

PlbHooks& plb_hooks() { return g_plb_hooks; }

void plb_forget_loaded_line() {
    g_loaded.valid = false;
    g_par_resume_loaded_line = 0;
}

int lex_init_line_buffer() {
    if (g_par_line_buffer == nullptr) {
        g_par_line_buffer = static_cast<LineRecord*>(std::calloc(PLB_START_RECORDS, sizeof(LineRecord)));
        if (g_par_line_buffer == nullptr) {
            lex_raise(0);
            return 0;
        }
        g_par_line_capacity = PLB_START_RECORDS;
    }
    g_par_line_count = 0;
    sync_array();
    return 1;
}

void lex_free_line_buffer() {
    std::free(g_par_line_buffer);
    g_par_line_buffer = nullptr;
    g_par_line_count = 0;
    g_par_line_capacity = 0;
    sync_array();
}

int lex_load_cursor_lines(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                          std::int32_t last_line, std::int32_t last_column) {
    if (lines == nullptr || first_line < 0 || last_line < first_line || last_line >= lines->count) {
        g_par_line_count = 0;
        sync_array();
        return 1;
    }
    std::int32_t n = last_line - first_line + 1;
    if (n > g_par_line_capacity) {
        auto* p = static_cast<LineRecord*>(std::realloc(g_par_line_buffer, sizeof(LineRecord) * static_cast<size_t>(n)));
        if (p == nullptr) {
            lex_raise(0);
            return 0;
        }
        g_par_line_buffer = p;
        g_par_line_capacity = n;
    }
    for (std::int32_t i = 0; i < n; ++i) g_par_line_buffer[i] = lines->lines[first_line + i];
    LineRecord& first = g_par_line_buffer[0];
    std::int32_t fc = first_column < 0 ? 0 : (first_column > first.length ? first.length : first_column);
    if (n == 1) {
        std::int32_t len = last_column - fc;
        if (len > first.length - fc) len = first.length - fc;
        if (len < 0) len = 0;
        first.text += fc;
        first.length = len;
    } else {
        first.text += fc;
        first.length -= fc;
        LineRecord& last = g_par_line_buffer[n - 1];
        std::int32_t len = last_column + 1;
        if (len > last.length) len = last.length;
        if (len < 0) len = 0;
        last.length = len;
    }
    g_par_line_count = n;
    sync_array();
    return 1;
}

void par_use_line_source(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                         std::int32_t last_line, std::int32_t end_column) {
    if (g_plb_hooks.clear_lookahead != nullptr) g_plb_hooks.clear_lookahead();
    g_token_source[0] = ParLineSource{};
    g_token_source[0].lines = lines;
    g_token_source[0].line = first_line;
    g_token_source[0].column = first_column;
    g_token_source[0].last_line = last_line;
    g_token_source[0].end_column = end_column;
    g_par_need_line = 1;
}

void par_use_line_buffer() { par_use_line_source(&g_par_line_array, 0, 0, g_par_line_count, 0); }

void par_use_line_buffer_to_end() {
    std::int32_t last = g_par_line_count - 1;
    std::int32_t end = last >= 0 ? g_par_line_buffer[last].length + 1 : 0;
    par_use_line_source(&g_par_line_array, 0, 0, last, end);
}

int gram_load_next_line(ParLineSource* position, int slot) {
    (void)slot;
    if (position->lines == nullptr) {
        g_lex_lines = nullptr;
        lex_set_source(nullptr, 0, 0, -1, 0);
        return 1;
    }
    const LineArray* lines = position->lines;
    if (position->line >= 0 && position->line < lines->count && position->line < position->last_line &&
        position->column >= lines->lines[position->line].length) {
        ++position->line;
        position->column = 0;
    }
    g_lex_lines = lines;
    g_lex_line_limit = position->last_line + 1;
    int n = 0;
    if (reuse_loaded_line(*position)) {
        n = g_loaded.length;
        g_lex_line = g_loaded.next_line;
        g_lex_end = g_lex_text + n;
    } else {
        g_lex_line = position->line;
        cfmt_reader_reset_line();
        n = lex_fetch_line();
        if (n < 0) {
            lex_raise(PLB_ERR_LOAD_LINE);
            return 0;
        }
        note_loaded_line(*position, n);
    }
    if (n > 0) {
        std::int32_t off = cfmt_unmap_stripped_position(position->column);
        if (off > n - 1) off = n - 1;
        g_lex_pos = g_lex_text + off;
        g_lex_avail = static_cast<std::int32_t>(g_lex_end - g_lex_pos);
    }
    return 1;
}

void gram_track_token_after_position(int read, std::int32_t token_index) {
    if (!read || token_index < 0 || token_index >= g_parser_token_count) {
        g_construction_mode |= CM_CARET_REACHED;
        return;
    }
    const ParserToken* t = ptkn_at(token_index);
    if (caret_at_or_before(t)) {
        g_construction_mode |= CM_CARET_REACHED;
        g_par_caret_token_code = t->code;
    }
}

void plb_update_no_token_before_caret() {
    g_par_no_token_before_caret =
        (g_parser_token_count == 0 || (g_parser_token_count == 1 && caret_at_or_before(ptkn_at(0)))) ? 1 : 0;
}

std::int32_t gram_read_token(LexTokenRecord* result, std::int32_t* index) {
    for (;;) {
        if (g_par_need_line) {
            if (!gram_load_next_line(&g_token_source[0], 0)) {
                lex_raise(PLB_ERR_LINE);
                return -1;
            }
            copy_status(g_token_source[0]);
            g_par_need_line = 0;
        } else if (g_parse_options & PO_PUSHED_HEADER_LINE) {
            if (g_par_need_line2) {
                g_parse_options &= ~PO_PUSHED_HEADER_LINE;
                g_token_source[0] = g_token_source[1];
                g_token_source[1] = ParLineSource{};
                if (!gram_load_next_line(&g_token_source[0], 1)) {
                    lex_raise(PLB_ERR_LINE);
                    return -1;
                }
                copy_status(g_token_source[0]);
                g_par_need_line2 = 0;
            }
        }
        if (g_parse_options & PO_PENDING_EXPANSION) {
            g_parse_options &= ~PO_PENDING_EXPANSION;
            if (g_plb_hooks.run_pending_expansion != nullptr) {
                std::int32_t delivered = 0;
                std::int32_t r = g_plb_hooks.run_pending_expansion(&delivered);
                if (delivered) return r;
            }
        }
        std::int32_t r = lex_next_token(result, LEX_MODE_STREAM);
        if (r < 0) {
            lex_raise(PLB_ERR_LEXER);
            return -1;
        }
        if (r > 0) {
            ParserToken* t = ptkn_at(g_parser_token_count - 1);
            const ParLineSource& s = g_token_source[0];
            if (s.end_column > 0 && t->line == s.last_line && t->column >= s.end_column) {
                ptkn_to_template(t);
                --g_parser_token_count;
                r = 0;
            }
        }
        if (index != nullptr) *index = g_parser_token_count - 1;
        if (r > 0) {
            ParserToken* t = ptkn_at(g_parser_token_count - 1);
            g_token_source[0].line = t->end_line;
            g_token_source[0].column = t->end_column + 1;
        }
        if ((g_construction_mode & CM_ASSIST_PARSE) && (g_parse_options & PO_LINE_STATUS_MASK) == 0) {
            if (!(g_construction_mode & CM_CARET_REACHED)) {
                gram_track_token_after_position(r > 0, g_parser_token_count - 1);
            } else if (r > 0) {
                const ParserToken* t = ptkn_at(g_parser_token_count - 1);
                bool word_or_literal = t->code < LOGI_NEG || t->code > RT_SH_ASGN;
                if (word_or_literal && t->line == g_par_caret_line && t->column == g_par_caret_column) continue;
                g_par_caret_token_code = t->code;
            }
        }
        if (r == 0 && g_par_need_line2) {
            g_parse_options |= PO_PUSHED_HEADER_LINE;
            continue;
        }
        return r;
    }
}

std::int32_t gram_read_statement_tokens() {
    std::int32_t index = -1;
    std::int32_t r = gram_read_token(&g_lex_token, &index);
    if (r < 0) {
        lex_raise(PLB_ERR_STATEMENT_READ);
        return -1;
    }
    if (r > 0 && g_lex_token.code == POUND_SGN && g_plb_hooks.handle_directive != nullptr) {
        std::int32_t h = g_plb_hooks.handle_directive();
        if (h < 0) {
            lex_raise(PLB_ERR_DIRECTIVE);
            return -1;
        }
        return h;
    }
    return r;
}
