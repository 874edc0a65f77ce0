#include "cfmt_source_lines.h"

#include <cstdlib>
#include <cstring>

#include "err_record.h"
#include "text_scan.h"

const LineArray* g_lex_lines = nullptr;
std::int32_t g_lex_line = 0;
std::int32_t g_lex_line_limit = 0;
WCHAR* g_lex_text = nullptr;
std::int32_t g_lex_text_capacity = 0;
LexLineMap g_lex_line_map;
std::uint32_t g_lex_text_serial = 0;
std::int32_t g_cfmt_removed_escapes = 0;

namespace {

// The escapes' count is g_cfmt_removed_escapes.
struct EscapeTable {
    CfmtRemovedEscape* entries = nullptr;
    std::int32_t capacity = 0;
};
EscapeTable g_escapes;

void raise(int id) { err_fail(id, ERR_SEV_FAIL, 0); }

bool ensure_text(std::int32_t needed) {
    if (needed <= g_lex_text_capacity && g_lex_text != nullptr) return true;
    std::int32_t grow = needed - g_lex_text_capacity;
    std::int32_t steps = grow / LEX_TEXT_GROW + 1;
    std::int32_t cap = g_lex_text_capacity + steps * LEX_TEXT_GROW;
    auto* p = static_cast<WCHAR*>(std::realloc(g_lex_text, sizeof(WCHAR) * static_cast<size_t>(cap)));
    if (p == nullptr) return false;
    g_lex_text = p;
    g_lex_text_capacity = cap;
    return true;
}

bool add_map_entry(std::int32_t line, std::int32_t offset) {
    LexLineMap& m = g_lex_line_map;
    if (m.count >= m.capacity) {
        std::int32_t cap = m.capacity + LEX_MAP_GROW;
        auto* p = static_cast<LexLineMapEntry*>(std::realloc(m.entries, sizeof(LexLineMapEntry) * static_cast<size_t>(cap)));
        if (p == nullptr) return false;
        m.entries = p;
        m.capacity = cap;
    }
    m.entries[m.count++] = {line, offset};
    return true;
}

bool add_escape(std::int32_t offset, std::int32_t line) {
    EscapeTable& t = g_escapes;
    std::int32_t& count = g_cfmt_removed_escapes;
    if (count >= t.capacity) {
        std::int32_t cap = t.capacity + 16;
        auto* p = static_cast<CfmtRemovedEscape*>(std::realloc(t.entries, sizeof(CfmtRemovedEscape) * static_cast<size_t>(cap)));
        if (p == nullptr) return false;
        t.entries = p;
        t.capacity = cap;
    }
    t.entries[count++] = {offset, line};
    return true;
}

// True when the stored line ends with a backslash, trailing blanks and
// escapes ignored.
bool ends_with_backslash(const LineRecord& r) {
    std::int32_t i = r.length - 1;
    while (i >= 0) {
        WCHAR c = r.text[i];
        if (c == u' ' || c == u'\t') {
            --i;
            continue;
        }
        // An escape's data units sit after its code; step over a whole
        // escape when its code stands where one would start.
        if (i >= CFMT_ATTR_ESCAPE_UNITS - 1 && r.text[i - (CFMT_ATTR_ESCAPE_UNITS - 1)] == CFMT_ATTR_ESCAPE) {
            i -= CFMT_ATTR_ESCAPE_UNITS;
            continue;
        }
        if (i >= CFMT_POS_ESCAPE_UNITS - 1 && r.text[i - (CFMT_POS_ESCAPE_UNITS - 1)] == CFMT_POS_ESCAPE) {
            i -= CFMT_POS_ESCAPE_UNITS;
            continue;
        }
        return c == u'\\';
    }
    return false;
}

}  // namespace

int cfmt_reader_init() {
    if (g_lex_text == nullptr) {
        g_lex_text = static_cast<WCHAR*>(std::calloc(LEX_TEXT_START, sizeof(WCHAR)));
        if (g_lex_text == nullptr) return 0;
        g_lex_text_capacity = LEX_TEXT_START;
    }
    if (g_lex_line_map.entries == nullptr) {
        g_lex_line_map.entries = static_cast<LexLineMapEntry*>(std::calloc(LEX_MAP_START, sizeof(LexLineMapEntry)));
        if (g_lex_line_map.entries == nullptr) return 0;
        g_lex_line_map.capacity = LEX_MAP_START;
        g_lex_line_map.count = 0;
    }
    return 1;
}

void cfmt_reader_free() {
    ++g_lex_text_serial;
    std::free(g_lex_text);
    g_lex_text = nullptr;
    g_lex_text_capacity = 0;
    std::free(g_lex_line_map.entries);
    g_lex_line_map = LexLineMap{};
    std::free(g_escapes.entries);
    g_escapes = EscapeTable{};
    g_cfmt_removed_escapes = 0;
    g_lex_lines = nullptr;
    g_lex_line = 0;
    g_lex_line_limit = 0;
}

void cfmt_reader_reset_line() {
    ++g_lex_text_serial;
    g_lex_line_map.count = 0;
    g_cfmt_removed_escapes = 0;
}

int cfmt_next_source_line() {
    ++g_lex_text_serial;
    g_lex_line_map.count = 0;
    g_cfmt_removed_escapes = 0;
    if (g_lex_lines == nullptr) return 0;
    std::int32_t limit = g_lex_line_limit;
    if (limit > g_lex_lines->count) limit = g_lex_lines->count;
    if (g_lex_line < 0 || g_lex_line >= limit) return 0;
    if (!ensure_text(1)) {
        raise(CFMT_ERR_NO_BUFFER);
        return -1;
    }
    std::int32_t out = 0;
    for (;;) {
        const LineRecord& r = g_lex_lines->lines[g_lex_line];
        if (r.length < 0 || (r.length > 0 && r.text == nullptr)) {
            raise(CFMT_ERR_BAD_LINE);
            return -1;
        }
        if (!add_map_entry(g_lex_line, out)) {
            raise(CFMT_ERR_MAP_GROW);
            return -1;
        }
        // Worst case every unit is copied, plus the final line feed.
        if (!ensure_text(out + r.length + 1)) {
            raise(CFMT_ERR_TEXT_GROW);
            return -1;
        }
        static_assert(CFMT_ATTR_ESCAPE < 0x20 && CFMT_POS_ESCAPE < 0x20, "escapes are control units");
        std::int32_t i = 0;
        while (i < r.length) {
            // Runs without control units are copied as they stand.
            const std::int32_t j =
                static_cast<std::int32_t>(text_find_unit_below(r.text + i, r.text + r.length, 0x20) - r.text);
            if (j > i) {
                std::memcpy(g_lex_text + out, r.text + i, sizeof(WCHAR) * static_cast<std::size_t>(j - i));
                out += j - i;
                i = j;
                continue;
            }
            WCHAR c = r.text[i];
            if (c == CFMT_ATTR_ESCAPE && i + CFMT_ATTR_ESCAPE_UNITS <= r.length) {
                if (!add_escape(out, g_lex_line)) {
                    raise(CFMT_ERR_ESCAPE_GROW);
                    return -1;
                }
                i += CFMT_ATTR_ESCAPE_UNITS;
                continue;
            }
            if (c == CFMT_POS_ESCAPE && i + CFMT_POS_ESCAPE_UNITS <= r.length) {
                g_lex_text[out++] = u' ';
                g_lex_text[out++] = u' ';
                i += CFMT_POS_ESCAPE_UNITS;
                continue;
            }
            // A line feed or NUL inside a stored line would end the logical
            // line early for the lexer; it reads as a blank.
            g_lex_text[out++] = (c == u'\n' || c == 0) ? u' ' : c;
            ++i;
        }
        bool join = ends_with_backslash(r);
        ++g_lex_line;
        if (!join || g_lex_line >= limit) break;
    }
    g_lex_text[out++] = u'\n';
    return out;
}

void cfmt_map_stripped_position(std::int32_t offset, std::int32_t* column, std::int32_t* line) {
    const LexLineMap& m = g_lex_line_map;
    if (m.count == 0 || offset < 0) {
        *column = -1;
        *line = -1;
        return;
    }
    if (m.count == 1 && g_cfmt_removed_escapes == 0) {
        // The usual logical line: one source line, no escapes removed.
        *column = offset - m.entries[0].offset;
        *line = m.entries[0].line;
        return;
    }
    std::int32_t k = 0;
    while (k + 1 < m.count && m.entries[k + 1].offset <= offset) ++k;
    std::int32_t src = m.entries[k].line;
    std::int32_t col = offset - m.entries[k].offset;
    for (std::int32_t e = 0; e < g_cfmt_removed_escapes; ++e) {
        const CfmtRemovedEscape& x = g_escapes.entries[e];
        if (x.line == src && x.offset <= offset) col += CFMT_ATTR_ESCAPE_UNITS;
    }
    *column = col;
    *line = src;
}

std::int32_t cfmt_unmap_stripped_position(std::int32_t column) {
    if (g_lex_line_map.count == 0) return column < 0 ? 0 : column;
    std::int32_t first = g_lex_line_map.entries[0].line;
    std::int32_t offset = column;
    // Each removed escape before the column shortens the buffer by its units.
    std::int32_t removed_before = 0;
    for (std::int32_t e = 0; e < g_cfmt_removed_escapes; ++e) {
        const CfmtRemovedEscape& x = g_escapes.entries[e];
        if (x.line != first) continue;
        if (x.offset + (removed_before + 1) * CFMT_ATTR_ESCAPE_UNITS <= column) {
            ++removed_before;
        }
    }
    offset -= removed_before * CFMT_ATTR_ESCAPE_UNITS;
    return offset < 0 ? 0 : offset;
}
