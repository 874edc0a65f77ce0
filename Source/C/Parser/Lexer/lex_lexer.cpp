#include "lex_lexer.h"

#include <array>
#include <string_view>
#include <cstdlib>
#include <cstring>

#include "cmnt_scanner.h"
#include "db_enums.h"
#include "err_record.h"
#include "lex_errors.h"
#include "lex_hooks.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"

WCHAR* g_lex_pos = nullptr;
WCHAR* g_lex_end = nullptr;
std::int32_t g_lex_avail = 0;
WCHAR* g_lex_token_start = nullptr;
std::int32_t g_lex_class = 0;
std::uint16_t g_lex_space_before = 0;
std::uint16_t g_lex_after_hash = 0;
std::uint16_t g_lex_word_mode = 0;
std::uint16_t g_lex_comment_delims = 0;
std::uint16_t g_lex_from_joined_text = 0;
std::uint16_t g_lex_header_special = 0;
LexTokenRecord g_lex_token;
std::int32_t g_lex_column_base = 0;
WCHAR g_frm_lookahead_char = 0;

// ---------------------------------------------------------------------------
// Lexical tables
// ---------------------------------------------------------------------------

const LexWordEntry k_lex_keywords[51] = {
    {KY__CDECL, u"_cdecl"}, {KY__CS, u"_cs"}, {KY__DS, u"_ds"}, {KY__ES, u"_es"},
    {KY__FAR, u"_far"}, {KY__HUGE, u"_huge"}, {KY__INTERRUPT, u"_interrupt"}, {KY__NEAR, u"_near"},
    {KY__PASCAL, u"_pascal"}, {KY__SEG, u"_seg"}, {KY__SS, u"_ss"}, {KY_AUTO, u"auto"},
    {KY_BREAK, u"break"}, {KY_CASE, u"case"}, {KY_CDECL, u"cdecl"}, {KY_CHAR, u"char"},
    {KY_CONST, u"const"}, {KY_CONTINUE, u"continue"}, {KY_DEFAULT, u"default"}, {KY_DO, u"do"},
    {KY_DOUBLE, u"double"}, {KY_ELSE, u"else"}, {KY_ENUM, u"enum"}, {KY_EXTERN, u"extern"},
    {KY_FAR, u"far"}, {KY_FLOAT, u"float"}, {KY_FOR, u"for"}, {KY_GOTO, u"goto"},
    {KY_HUGE, u"huge"}, {KY_IF, u"if"}, {KY_INT, u"int"}, {KY_INTERRUPT, u"interrupt"},
    {KY_LONG, u"long"}, {KY_NEAR, u"near"}, {KY_PASCAL, u"pascal"}, {KY_REENTRANT, u"reentrant"},
    {KY_REGISTER, u"register"}, {KY_RETURN, u"return"}, {KY_SHORT, u"short"}, {KY_SIGNED, u"signed"},
    {KY_SIZEOF, u"sizeof"}, {KY_STATIC, u"static"}, {KY_STRUCT, u"struct"}, {KY_SWITCH, u"switch"},
    {KY_TYPEDEF, u"typedef"}, {KY_UNION, u"union"}, {KY_UNSIGNED, u"unsigned"}, {KY_USING, u"using"},
    {KY_VOID, u"void"}, {KY_VOLATILE, u"volatile"}, {KY_WHILE, u"while"},
};

const LexWordEntry k_lex_directives[10] = {
    {CD_DEFINE, u"define"}, {CD_ELIF, u"elif"}, {CD_ENDIF, u"endif"}, {CD_ERROR, u"error"},
    {CD_IFDEF, u"ifdef"}, {CD_IFNDEF, u"ifndef"}, {CD_INCLUDE, u"include"}, {CD_LINE, u"line"},
    {CD_PRAGMA, u"pragma"}, {CD_UNDEF, u"undef"},
};

namespace {

struct OpEntry {
    std::uint8_t code;
    WCHAR s[4];
};

constexpr OpEntry k_ops1[25] = {
    {LOGI_NEG, u"!"}, {POUND_SGN, u"#"}, {MODULUS, u"%"}, {AMPER, u"&"}, {L_PAR, u"("},
    {R_PAR, u")"}, {ASTER, u"*"}, {PLUS, u"+"}, {COMMA, u","}, {MINUS, u"-"},
    {PERIOD, u"."}, {DIVISION, u"/"}, {COLON, u":"}, {SEMI_COL, u";"}, {L_ANG_BRKT, u"<"},
    {EQLS, u"="}, {R_ANG_BRKT, u">"}, {QUESTN_MARK, u"?"}, {L_BRKT, u"["}, {R_BRKT, u"]"},
    {BTW_XOR, u"^"}, {L_BRACE, u"{"}, {BTW_OR, u"|"}, {R_BRACE, u"}"}, {ONES_COMPL, u"~"},
};
constexpr OpEntry k_ops2[20] = {
    {UN_EQUAL, u"!="}, {DBL_HASH, u"##"}, {MODULO_ASGN, u"%="}, {LOGI_AND, u"&&"},
    {BTW_AND_ASGN, u"&="}, {MULT_ASGN, u"*="}, {INCR_BY_ONE, u"++"}, {INCR_ASGN, u"+="},
    {DECR_BY_ONE, u"--"}, {DECR_ASGN, u"-="}, {STRUCT_PTR_OP, u"->"}, {DIV_ASGN, u"/="},
    {LF_SH, u"<<"}, {L_OR_E, u"<="}, {EQLITY, u"=="}, {GR_OR_E, u">="}, {RT_SH, u">>"},
    {BTW_XOR_ASGN, u"^="}, {BTW_OR_ASGN, u"|="}, {LOGI_OR, u"||"},
};
constexpr OpEntry k_ops3[3] = {{ELLIPSIS, u"..."}, {LF_SH_ASGN, u"<<="}, {RT_SH_ASGN, u">>="}};

struct OpIndex {
    std::array<std::array<std::int8_t, 3>, 128> first{};
};

template <std::size_t N>
constexpr void fill_index(OpIndex& ix, const OpEntry (&table)[N], int which) {
    for (std::size_t i = N; i-- > 0;) ix.first[table[i].s[0]][which] = static_cast<std::int8_t>(i);
}

constexpr OpIndex make_op_index() {
    OpIndex ix;
    for (auto& row : ix.first) row = {-1, -1, -1};
    fill_index(ix, k_ops1, 0);
    fill_index(ix, k_ops2, 1);
    fill_index(ix, k_ops3, 2);
    return ix;
}
constexpr OpIndex k_op_index = make_op_index();

// Saved source of lex_save_source.
struct SavedSource {
    WCHAR* text;
    std::int32_t capacity;
    WCHAR* pos;
    WCHAR* end;
    std::int32_t avail;
    bool valid;
};
SavedSource g_saved = {nullptr, 0, nullptr, nullptr, 0, false};

inline std::int32_t remaining(const WCHAR* p) { return static_cast<std::int32_t>(g_lex_end - p); }

inline WCHAR upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

bool in_ranges(WCHAR c, const WCHAR (*ranges)[2], std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (c >= ranges[i][0] && c <= ranges[i][1]) return true;
    return false;
}

// Letters above 127 (the scripts a C source may hold in names).
constexpr WCHAR k_letter_ranges[][2] = {
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6},
    {0x00F8, 0x02AF}, {0x0370, 0x0373}, {0x0376, 0x0377}, {0x037B, 0x037D}, {0x0386, 0x0386},
    {0x0388, 0x03FF}, {0x0400, 0x0481}, {0x048A, 0x052F}, {0x0531, 0x0556}, {0x0561, 0x0587},
    {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0671, 0x06D3}, {0x0904, 0x0939}, {0x0E01, 0x0E30},
    {0x1E00, 0x1FFF}, {0x3041, 0x3096}, {0x30A1, 0x30FA}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFF9F},
};
// Decimal digits above 127.
constexpr WCHAR k_digit_ranges[][2] = {
    {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x0966, 0x096F},
    {0x09E6, 0x09EF}, {0x0E50, 0x0E59}, {0xFF10, 0xFF19},
};
constexpr WCHAR k_space_ranges[][2] = {
    {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

bool lex_is_alnum(WCHAR c) { return lex_is_letter(c) || lex_is_digit(c); }
// The tests of the word and white-space loops with the ASCII answer in line.
inline bool word_unit(WCHAR c) {
    if (c < 128) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return lex_is_alnum(c);
}
inline bool space_unit(WCHAR c) {
    if (c < 128) return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
    return lex_is_space(c);
}
// The ASCII units of a plain word.
struct WordUnits {
    bool in[128] = {};
};
constexpr WordUnits make_word_units() {
    WordUnits w;
    for (int c = 0; c < 128; ++c)
        w.in[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    return w;
}
constexpr WordUnits k_word_units = make_word_units();
bool is_ascii_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Copies n units between buffers that do not overlap. Tokens are short: up to
// sixteen units take two fixed-size moves that may overlap each other.
inline void copy_units(WCHAR* d, const WCHAR* s, std::size_t n) {
    if (n > 16) {
        std::memcpy(d, s, n * sizeof(WCHAR));
    } else if (n >= 8) {
        std::memcpy(d, s, 8 * sizeof(WCHAR));
        std::memcpy(d + n - 8, s + n - 8, 8 * sizeof(WCHAR));
    } else if (n >= 4) {
        std::memcpy(d, s, 4 * sizeof(WCHAR));
        std::memcpy(d + n - 4, s + n - 4, 4 * sizeof(WCHAR));
    } else if (n >= 2) {
        std::memcpy(d, s, 2 * sizeof(WCHAR));
        std::memcpy(d + n - 2, s + n - 2, 2 * sizeof(WCHAR));
    } else if (n == 1) {
        d[0] = s[0];
    }
}
bool is_hex_digit(WCHAR c) {
    return is_ascii_digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
inline std::uint32_t header_context() { return (g_parse_options & PO_HEADER_CONTEXT_MASK) >> PO_HEADER_CONTEXT_SHIFT; }

void fail(int id) {
    lex_raise(id);
    g_open_comment_count = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Character classes
// ---------------------------------------------------------------------------

bool lex_is_letter(WCHAR c) {
    if (c < 128) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return in_ranges(c, k_letter_ranges, std::size(k_letter_ranges));
}

bool lex_is_digit(WCHAR c) {
    if (c < 128) return is_ascii_digit(c);
    return in_ranges(c, k_digit_ranges, std::size(k_digit_ranges));
}

bool lex_is_space(WCHAR c) {
    if (c < 128) return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
    return in_ranges(c, k_space_ranges, std::size(k_space_ranges));
}

int lex_is_ident_char(WCHAR c) {
    if (c >= 128) return 0;
    return (lex_is_letter(c) || c == u'_' || c == u'$' || c == u'@') ? 1 : 0;
}

int lex_is_header_name_stop(const WCHAR* text, std::int32_t available) {
    if (available <= 0) return 0;
    WCHAR c = text[0];
    if (c == u'*' || c == u'<' || c == u'?' || c == u'|') return 1;
    if (available >= 2) {
        if (c == u'/' && (text[1] == u'*' || text[1] == u'/')) return 1;
        if (c == u':' && text[1] != u'\\') return 1;
    }
    return 0;
}

std::int32_t lex_display_column(const WCHAR* first, const WCHAR* last) {
    int tab = g_wm_tab_width > 0 ? g_wm_tab_width : 8;
    std::int32_t col = 0;
    for (const WCHAR* p = first; p < last; ++p) col += (*p == u'\t') ? tab : 1;
    return col;
}

int lex_comment_indent_reached(std::int32_t line, std::int32_t column) {
    if (g_lex_lines == nullptr || g_lex_line_map.count == 0) return 0;
    int blank = lex_hooks().blank_width != nullptr ? lex_hooks().blank_width() : 8;
    int tab = g_wm_tab_width > 0 ? g_wm_tab_width : 8;
    int field = lex_hooks().code_field_width != nullptr ? lex_hooks().code_field_width() : 0;
    std::int64_t sum = 0;
    for (std::int32_t k = 0; k < g_lex_line_map.count; ++k) {
        std::int32_t src = g_lex_line_map.entries[k].line;
        if (src > line || src < 0 || src >= g_lex_lines->count) break;
        const LineRecord& r = g_lex_lines->lines[src];
        std::int32_t stop = (src == line) ? (column < r.length ? column : r.length) : r.length;
        for (std::int32_t i = 0; i < stop; ++i) {
            WCHAR c = r.text[i];
            if (c == CFMT_ATTR_ESCAPE) {
                i += CFMT_ATTR_ESCAPE_UNITS - 1;
            } else if (c == CFMT_POS_ESCAPE) {
                if (i + 1 < r.length) sum += r.text[i + 1] & 0xFFF;
                ++i;
                if (field > 0 && sum * 3 >= static_cast<std::int64_t>(field) * 2) return 1;
            } else if (c == u' ') {
                sum += blank;
            } else if (c == u'\t') {
                sum += static_cast<std::int64_t>(blank) * tab;
            }
        }
        if (src == line) break;
    }
    return sum >= 24 ? 1 : 0;
}

namespace {
// lex_map_offset, in line for the lexer's two questions per token.
inline void map_offset(std::int32_t offset, std::int32_t* column, std::int32_t* line) {
    if (g_lex_from_joined_text) {
        *column = -1;
        *line = -1;
        return;
    }
    if (!cfmt_map_plain_position(offset, column, line)) cfmt_map_stripped_position(offset, column, line);
    if (*column >= 0) *column += g_lex_column_base;
}
}  // namespace

void lex_map_offset(std::int32_t offset, std::int32_t* column, std::int32_t* line) { map_offset(offset, column, line); }

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

int lex_grow_text_buffer(std::int32_t n) {
    if (n <= g_lex_token.text_capacity && g_lex_token.text != nullptr) return 1;
    if (n < LEX_TOKEN_TEXT_START) n = LEX_TOKEN_TEXT_START;
    auto* p = static_cast<WCHAR*>(std::realloc(g_lex_token.text, sizeof(WCHAR) * static_cast<size_t>(n)));
    if (p == nullptr) return 0;
    g_lex_token.text = p;
    g_lex_token.text_capacity = n;
    return 1;
}

int lex_alloc_token_text() {
    std::free(g_lex_token.text);
    g_lex_token = LexTokenRecord{};
    g_lex_token.text = static_cast<WCHAR*>(std::calloc(LEX_TOKEN_TEXT_START, sizeof(WCHAR)));
    if (g_lex_token.text == nullptr) {
        lex_raise(LEX_ERR_TOKEN_TEXT_ALLOC);
        return 0;
    }
    g_lex_token.text_capacity = LEX_TOKEN_TEXT_START;
    return 1;
}

void lex_free_token_text() {
    std::free(g_lex_token.text);
    g_lex_token = LexTokenRecord{};
}

namespace {
void clear_state() {
    g_lex_pos = g_lex_end = g_lex_token_start = nullptr;
    g_lex_avail = 0;
    g_lex_class = 0;
    g_lex_space_before = g_lex_after_hash = g_lex_word_mode = 0;
    g_lex_comment_delims = g_lex_from_joined_text = g_lex_header_special = 0;
    g_lex_column_base = 0;
    g_lex_lines = nullptr;
    g_lex_line = g_lex_line_limit = 0;
}
}  // namespace

int lex_init_buffers() {
    clear_state();
    if (!ptkn_create_arrays()) return 0;
    if (!cfmt_reader_init()) {
        lex_raise(g_lex_line_map.entries == nullptr ? LEX_ERR_INIT_MAP : LEX_ERR_INIT_TEXT);
        return 0;
    }
    g_saved = {nullptr, 0, nullptr, nullptr, 0, false};
    return 1;
}

void lex_free_buffers() {
    if (g_saved.valid) lex_restore_source();
    ptkn_free_arrays();
    cfmt_reader_free();
    cmnt_free_lists();
    clear_state();
}

// ---------------------------------------------------------------------------
// Source
// ---------------------------------------------------------------------------

int lex_fetch_line() {
    if (!g_lex_from_joined_text) {
        if (g_lex_text_capacity > LEX_TEXT_SHRINK_ABOVE) {
            auto* p = static_cast<WCHAR*>(std::calloc(LEX_TEXT_START, sizeof(WCHAR)));
            if (p == nullptr) {
                lex_raise(LEX_ERR_TEXT_REPLACE);
                return -1;
            }
            std::free(g_lex_text);
            g_lex_text = p;
            g_lex_text_capacity = LEX_TEXT_START;
        }
        if (g_lex_line_map.capacity > LEX_MAP_SHRINK_ABOVE) {
            auto* p = static_cast<LexLineMapEntry*>(std::calloc(LEX_MAP_START, sizeof(LexLineMapEntry)));
            if (p == nullptr) {
                lex_raise(LEX_ERR_MAP_REPLACE);
                return -1;
            }
            std::free(g_lex_line_map.entries);
            g_lex_line_map.entries = p;
            g_lex_line_map.capacity = LEX_MAP_START;
            g_lex_line_map.count = 0;
        }
    }
    int n = g_lex_from_joined_text ? 0 : cfmt_next_source_line();
    if (n < 0) {
        lex_raise(LEX_ERR_LINE_READER);
        return -1;
    }
    if (g_lex_from_joined_text) {
        // The joined text is the only line: nothing follows it.
        g_lex_pos = g_lex_end;
        g_lex_avail = 0;
        return 0;
    }
    g_lex_pos = g_lex_text;
    g_lex_end = g_lex_text + n;
    g_lex_avail = n;
    return n;
}

void lex_set_source(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                    std::int32_t last_line, std::int32_t last_column) {
    (void)last_column;
    g_lex_lines = lines;
    g_lex_line = first_line < 0 ? 0 : first_line;
    g_lex_line_limit = last_line + 1;
    cfmt_reader_reset_line();
    g_open_comment_count = 0;
    g_lex_space_before = 0;
    int n = lex_fetch_line();
    if (n <= 0) {
        g_lex_pos = g_lex_end = g_lex_text;
        g_lex_avail = 0;
        return;
    }
    std::int32_t off = cfmt_unmap_stripped_position(first_column);
    if (off > n - 1) off = n - 1;
    if (off < 0) off = 0;
    g_lex_pos = g_lex_text + off;
    g_lex_avail = remaining(g_lex_pos);
}

void lex_save_source() {
    g_saved = {g_lex_text, g_lex_text_capacity, g_lex_pos, g_lex_end, g_lex_avail, true};
}

void lex_restore_source() {
    if (!g_saved.valid) return;
    if (g_lex_text != g_saved.text) std::free(g_lex_text);
    g_lex_text = g_saved.text;
    g_lex_text_capacity = g_saved.capacity;
    g_lex_pos = g_saved.pos;
    g_lex_end = g_saved.end;
    g_lex_avail = g_saved.avail;
    g_saved.valid = false;
    g_lex_from_joined_text = 0;
}

// ---------------------------------------------------------------------------
// Classification
// ---------------------------------------------------------------------------

int lex_bsearch_token_name(const LexTokenRecord* rec, const LexWordEntry* table, int count, int* position) {
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const WCHAR* a = rec->text;
        const WCHAR* b = table[mid].spelling;
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        int cmp = static_cast<int>(*a) - static_cast<int>(*b);
        if (cmp == 0) {
            if (position != nullptr) *position = mid;
            return 0;
        }
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 1;
}

namespace {

// The keyword table's entries by first unit: the binary search runs over the
// few entries that share the word's first unit (the table is sorted, so they
// are one run, and the one match is found there as over the whole table).
struct KeywordRuns {
    std::uint8_t from[128] = {};
    std::uint8_t to[128] = {};
    // The length of the longest keyword of each first unit: a longer word is
    // no keyword (most names are longer than the keywords they share a first
    // unit with).
    std::uint8_t longest[128] = {};
    bool sorted = true;
};

KeywordRuns make_keyword_runs() {
    KeywordRuns r;
    constexpr int n = static_cast<int>(sizeof(k_lex_keywords) / sizeof(k_lex_keywords[0]));
    for (int i = 0; i < n; ++i) {
        const WCHAR* w = k_lex_keywords[i].spelling;
        if (w == nullptr || w[0] == 0 || w[0] >= 128) {
            r.sorted = false;
            continue;
        }
        if (i > 0 && k_lex_keywords[i - 1].spelling != nullptr &&
            std::u16string_view(k_lex_keywords[i - 1].spelling) >= std::u16string_view(w))
            r.sorted = false;
        if (r.to[w[0]] == 0) r.from[w[0]] = static_cast<std::uint8_t>(i);
        r.to[w[0]] = static_cast<std::uint8_t>(i + 1);
        std::size_t len = std::u16string_view(w).size();
        if (len > 255) r.sorted = false;
        else if (len > r.longest[w[0]]) r.longest[w[0]] = static_cast<std::uint8_t>(len);
    }
    return r;
}

int find_keyword(const LexTokenRecord* rec, int* position) {
    static const KeywordRuns runs = make_keyword_runs();
    if (!runs.sorted || rec->text == nullptr) return lex_bsearch_token_name(rec, k_lex_keywords, 51, position);
    WCHAR c = rec->text[0];
    if (c >= 128 || runs.to[c] == 0) return 1;
    const int longest = runs.longest[c];
    int len = 1;
    while (len <= longest && rec->text[len] != 0) ++len;
    if (len > longest) return 1;
    int from = runs.from[c];
    int at = 0;
    if (lex_bsearch_token_name(rec, k_lex_keywords + from, runs.to[c] - from, &at) != 0) return 1;
    if (position != nullptr) *position = from + at;
    return 0;
}

}  // namespace

int lex_classify_token(LexTokenRecord* rec) {
    std::int32_t cls = rec->link;
    int code;
    if (cls & TC_WORD) {
        int pos = 0;
        if (g_lex_after_hash && lex_bsearch_token_name(rec, k_lex_directives, 10, &pos) == 0)
            code = k_lex_directives[pos].code;
        else if (find_keyword(rec, &pos) == 0)
            code = k_lex_keywords[pos].code;
        else if (rec->text != nullptr && rec->text[0] == u'@')
            code = SPCL_IGNRBL_TKN;
        else
            code = IDFR;
    } else if (cls & TC_NUMBER) {
        if (cls & TC_FLOATING)
            code = (cls & TC_SUFFIX_L) ? FLOAT_CONST_L_D : (cls & TC_SUFFIX_F) ? FLOAT_CONST : FLOAT_CONST_D;
        else if ((cls & TC_SUFFIX_U) && (cls & TC_SUFFIX_L))
            code = INT_CONST_L_U;
        else if (cls & TC_SUFFIX_U)
            code = INT_CONST_U;
        else if (cls & TC_SUFFIX_L)
            code = INT_CONST_L;
        else
            code = INT_CONST;
    } else if (cls & TC_QUOTED) {
        code = (cls & 0x010) ? STRING : CHAR_CONST;
    } else {
        code = cls & 0xFF;
    }
    rec->code = static_cast<std::uint8_t>(code);
    return code;
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

int lex_scan_number(std::int32_t* cls_out) {
    WCHAR* start = g_lex_pos;
    WCHAR* p = start;
    if (remaining(p) <= 1) return 0;
    std::int32_t cls;
    if (lex_is_digit(*p))
        cls = (*p == u'0') ? TC_ZERO : TC_DEC;
    else if (*p == u'.' && remaining(p) > 2 && lex_is_digit(p[1]))
        cls = TC_DOT_START;
    else
        return 0;
    std::int32_t digits = 0;
    WCHAR remembered = 0;
    // The character at `q`, read as a blank when only the line feed follows.
    auto at = [](const WCHAR* q) -> WCHAR { return remaining(q) > 1 ? *q : u' '; };
    while (remaining(p) > 1) {
        ++p;
        ++digits;
        while (remaining(p) > 1 && (lex_is_digit(*p) || (cls == TC_HEX && is_hex_digit(*p)))) {
            ++p;
            ++digits;
        }
        WCHAR c = at(p);
        std::int32_t before = cls;
        if (p - start == 1 && *start == u'0' && (c == u'x' || c == u'X')) {
            cls = TC_HEX;
        } else if (p - start == 1 && *start == u'0' && (c == u'b' || c == u'B')) {
            cls = TC_DEC;
        } else if (c == u'+' || c == u'-') {
            // A sign belongs to the number only directly after its exponent
            // letter: "1e5-2" is a subtraction.
            if ((cls & TC_EXP) && cls != TC_HEX && p > start && (p[-1] == u'e' || p[-1] == u'E')) {
                cls |= TC_EXP_SIGN;
                remembered = at(p + 1);
            }
        } else if (c == u'.') {
            if (cls == TC_DEC || cls == TC_ZERO) cls = TC_DIGITS_DOT;
        } else if (c == u'E' || c == u'e') {
            if (cls == TC_DEC || cls == TC_ZERO)
                cls = TC_DIGITS_EXP;
            else if ((cls & TC_DOT_START) == TC_DOT_START)
                cls |= TC_EXP;
            remembered = at(p + 1);
        } else {
            WCHAR u = upper(c);
            bool suffix = false;
            if (u == u'F')
                suffix = !(cls == TC_HEX || (cls == TC_ZERO && digits > 1));
            else if (u == u'U')
                suffix = (cls & TC_FLOATING) == 0;
            else if (u == u'I' || u == u'L')
                suffix = true;
            if (suffix) {
                bool integer = (cls & TC_FLOATING) == 0;
                if (u == u'U') {
                    cls |= TC_SUFFIX_U;
                    WCHAR n1 = upper(at(p + 1));
                    if (n1 == u'L') {
                        cls |= TC_SUFFIX_L;
                        ++p;
                        if (upper(at(p + 1)) == u'L') ++p;
                    } else if (n1 == u'I') {
                        WCHAR n2 = upper(at(p + 2));
                        if (n2 == u'I') {
                            p += 2;
                        } else if (lex_is_digit(n2) && remaining(p + 2) > 1) {
                            p += 2;
                            while (remaining(p + 1) > 1 && lex_is_digit(p[1])) ++p;
                        }
                    }
                } else if (u == u'L') {
                    cls |= TC_SUFFIX_L;
                    if (upper(at(p + 1)) == u'L') ++p;
                    if (integer && upper(at(p + 1)) == u'U') {
                        ++p;
                        cls |= TC_SUFFIX_U;
                    }
                } else if (u == u'I') {
                    WCHAR n1 = upper(at(p + 1));
                    if (n1 == u'I') {
                        ++p;
                    } else if (lex_is_digit(n1) && remaining(p + 1) > 1) {
                        ++p;
                        while (remaining(p + 1) > 1 && lex_is_digit(p[1])) ++p;
                    }
                    if (integer && upper(at(p + 1)) == u'U') {
                        ++p;
                        cls |= TC_SUFFIX_U;
                    }
                } else {
                    cls |= TC_SUFFIX_F;
                }
                // Consume the suffix's last character.
                ++p;
                g_lex_pos = p;
                *cls_out = cls;
                return 1;
            }
        }
        if (cls == before) break;
    }
    if ((cls & TC_FLOATING) && (cls & TC_EXP) && lex_is_digit(remembered)) cls |= TC_EXP_DIGIT;
    g_lex_pos = p;
    *cls_out = cls;
    return 1;
}

// ---------------------------------------------------------------------------
// One token
// ---------------------------------------------------------------------------

namespace {

// Mode 3: true when the look-ahead stops before the logical line just fetched.
bool lookahead_stops_here() {
    if (g_lex_line_map.count == 0) return false;
    std::int32_t line = g_lex_line_map.entries[0].line;
    LexHooks& h = lex_hooks();
    if ((g_frm_lookahead_char == u'.' || g_frm_lookahead_char == u'0') && h.lookahead_prev_line_stop != nullptr &&
        h.lookahead_prev_line_stop(line))
        return true;
    if (h.line_has_no_code != nullptr && g_lex_lines != nullptr && line >= 0 && line < g_lex_lines->count &&
        h.line_has_no_code(&g_lex_lines->lines[line]))
        return true;
    const WCHAR* p = g_lex_text;
    while (remaining(p) > 1 && lex_is_space(*p)) ++p;
    if (remaining(p) <= 1) return true;
    if (remaining(p) > 2 && p[0] == u'/' && (p[1] == u'*' || p[1] == u'/')) {
        std::int32_t col = lex_display_column(g_lex_text, p);
        std::int32_t c = 0;
        std::int32_t l = 0;
        cfmt_map_stripped_position(static_cast<std::int32_t>(p - g_lex_text), &c, &l);
        if (col <= 24 && lex_comment_indent_reached(l, c) == 0) return true;
    }
    return false;
}

// Appends the parser token of the current token record.
bool append_parser_token(const LexTokenRecord* rec, std::int32_t length, std::int32_t line, std::int32_t column,
                         std::int32_t end_line, std::int32_t end_column) {
    ParserToken* t = ptkn_take_record(LEX_ERR_TOKEN_ARRAY_GROW);
    if (t == nullptr) return false;
    WCHAR* text = lex_pool_alloc(length + 1);
    if (text == nullptr) {
        --g_parser_token_count;
        ptkn_to_template(t);
        lex_raise(LEX_ERR_NO_TOKEN_TEXT);
        return false;
    }
    copy_units(text, rec->text, static_cast<std::size_t>(length));
    text[length] = 0;
    t->text = text;
    t->code = rec->code;
    t->line = line;
    t->column = column;
    t->end_line = end_line;
    t->end_column = end_column;
    int w = lex_hooks().token_width != nullptr ? lex_hooks().token_width(text, length) : -1;
    t->width = w >= 0 ? w : length;
    t->marker = 0;
    t->flags = (g_parse_options & PO_HIDDEN_TOKENS) ? PTKN_HIDDEN : 0;
    return true;
}

// Operator step: sets the class and consumes the spelling; one character of
// class UNIDENTFD when nothing matches.
void scan_operator() {
    WCHAR* p = g_lex_pos;
    WCHAR c = *p;
    std::int32_t avail = remaining(p) - 1;  // without the line feed
    if (c < 128) {
        const auto& row = k_op_index.first[c];
        struct Table {
            const OpEntry* t;
            int n;
            int len;
        };
        const Table tables[3] = {{k_ops3, 3, 3}, {k_ops2, 20, 2}, {k_ops1, 25, 1}};
        const int which[3] = {2, 1, 0};
        for (int k = 0; k < 3; ++k) {
            int start = row[which[k]];
            const Table& tb = tables[k];
            if (start < 0 || avail < tb.len) continue;
            for (int i = start; i < tb.n && c >= tb.t[i].s[0]; ++i) {
                bool match = true;
                for (int j = 0; j < tb.len; ++j)
                    if (p[j] != tb.t[i].s[j]) {
                        match = false;
                        break;
                    }
                if (match) {
                    g_lex_class = tb.t[i].code;
                    g_lex_pos = p + tb.len;
                    return;
                }
            }
        }
    }
    g_lex_class = UNIDENTFD;
    g_lex_pos = p + 1;
}

}  // namespace

std::int32_t lex_next_token(LexTokenRecord* rec, int mode) {
    g_lex_class = 0;
    g_open_comment_count = 0;
    rec->flags &= ~LEX_TKF_CLEARED;
    if (g_lex_text == nullptr) return 0;
    if (g_lex_pos == nullptr || g_lex_end == nullptr) {
        g_lex_pos = g_lex_end = g_lex_text;
    }
    for (;;) {
        // White space.
        while (g_lex_pos < g_lex_end && space_unit(*g_lex_pos)) {
            ++g_lex_pos;
            g_lex_space_before = 1;
        }
        // Line end or end of the buffer.
        if (g_lex_pos >= g_lex_end || *g_lex_pos == u'\n') {
            if (mode == LEX_MODE_LINE && g_lex_pos < g_lex_end) return -1;
            int n = lex_fetch_line();
            if (n < 0) {
                fail(LEX_ERR_FETCH_LINE);
                return -1;
            }
            if (n == 0 || g_lex_avail == 0) return 0;
            if (mode == LEX_MODE_LOOKAHEAD && lookahead_stops_here()) return -2;
            g_lex_space_before = 1;
            continue;
        }
        WCHAR* p = g_lex_pos;
        std::int32_t avail = remaining(p);
        // Two backslashes count as white space.
        if (avail > 2 && p[0] == u'\\' && p[1] == u'\\') {
            g_lex_pos = p + 2;
            g_lex_space_before = 1;
            const WCHAR* q = g_lex_pos;
            while (remaining(q) > 1 && lex_is_space(*q)) ++q;
            if (remaining(q) > 2 && q[0] == u'/' && q[1] == u'/') g_parse_flags |= PF_COMMENT_AFTER_BACKSLASHES;
            continue;
        }
        std::int32_t off = static_cast<std::int32_t>(p - g_lex_text);
        // Comments.
        if (avail > 2 && p[0] == u'/' && (p[1] == u'*' || p[1] == u'/') && lex_same_source_line(off)) {
            if (g_lex_comment_delims) {
                g_lex_token_start = p;
                g_lex_class = ST_CMT_DELIM;
                g_lex_pos = p + 2;
                break;
            }
            if (!lex_scan_comment()) {
                fail(LEX_ERR_COMMENT);
                return -1;
            }
            continue;
        }
        if (avail > 2 && p[0] == u'*' && p[1] == u'/' && !(avail > 3 && p[2] == u'*') && lex_same_source_line(off)) {
            if (g_lex_comment_delims) {
                g_lex_token_start = p;
                g_lex_class = END_CMT_DELIM;
                g_lex_pos = p + 2;
                break;
            }
            if (!cmnt_add_stray_closer(off)) {
                fail(LEX_ERR_COMMENT);
                return -1;
            }
            g_lex_pos = p + 2;
            continue;
        }
        if (mode == LEX_MODE_LOOKAHEAD) return -2;
        g_lex_token_start = p;
        WCHAR c = *p;
        // Strings and character constants.
        if (!g_lex_word_mode) {
            WCHAR q = 0;
            std::int32_t cls = 0;
            WCHAR* body = p;
            if (c == u'"' || c == u'\'') {
                q = c;
                body = p + 1;
            } else if (c == u'L' && avail > 2 && (p[1] == u'"' || p[1] == u'\'')) {
                q = p[1];
                body = p + 2;
                cls = TC_WIDE;
            }
            if (q != 0) {
                cls |= (q == u'"') ? TC_STRING : TC_CHAR;
                WCHAR* s = body;
                bool closed = false;
                while (remaining(s) > 1) {
                    WCHAR ch = *s;
                    if (ch == u'\n') break;
                    if (ch == u'\\') {
                        ++s;
                        if (remaining(s) > 1) ++s;
                        continue;
                    }
                    ++s;
                    if (ch == q) {
                        closed = true;
                        break;
                    }
                }
                g_lex_class = closed ? cls : UNF_STR;
                g_lex_pos = s;
                break;
            }
        }
        // Words.
        std::uint32_t hctx = header_context();
        bool word_start = lex_is_ident_char(c) || (g_lex_word_mode && (c == u'"' || c == u'\'')) || hctx != 0;
        if (word_start && hctx != 0 && (c == u'>' || lex_is_header_name_stop(p, avail - 1))) word_start = false;
        if (word_start) {
            g_lex_class = TC_WORD;
            WCHAR* s = p;
            bool stopped_special = false;
            if (*s == u'@') ++s;
            if (hctx == 0 && !g_lex_word_mode) {
                // The plain word: letters, digits, '_' and '$'.
                WCHAR* const stop = g_lex_end - 1;
                while (s < stop) {
                    const WCHAR ch = *s;
                    if (ch < 128 ? k_word_units.in[ch] : lex_is_alnum(ch))
                        ++s;
                    else
                        break;
                }
            }
            while (remaining(s) > 1) {
                WCHAR ch = *s;
                if (hctx != 0) {
                    if (ch == u'>') break;
                    if (lex_is_header_name_stop(s, remaining(s) - 1)) {
                        stopped_special = true;
                        break;
                    }
                    ++s;
                    continue;
                }
                if (word_unit(ch) || ch == u'_' || ch == u'$' || (g_lex_word_mode && (ch == u'"' || ch == u'\'')))
                    ++s;
                else
                    break;
            }
            if (hctx == 0 && remaining(s) > 2 && s[0] == u'.' && lex_is_digit(s[1])) {
                s += 2;
                while (remaining(s) > 1 && lex_is_digit(*s)) ++s;
            }
            if (hctx != 0) {
                while (s > p + 1 && lex_is_space(s[-1])) --s;
                if (stopped_special) {
                    g_lex_header_special = 1;
                    if (hctx == 2) g_parse_options |= PO_HEADER_STOP_CHAR;
                }
            }
            g_lex_pos = s;
            break;
        }
        // Numbers.
        std::int32_t ncls = 0;
        if (lex_scan_number(&ncls)) {
            g_lex_class = ncls;
            break;
        }
        g_lex_pos = p;
        scan_operator();
        break;
    }
    // Completion.
    std::int32_t length = static_cast<std::int32_t>(g_lex_pos - g_lex_token_start);
    if (length + 1 > rec->text_capacity || rec->text == nullptr) {
        bool ok;
        if (rec == &g_lex_token) {
            ok = lex_grow_text_buffer(length + 1) != 0;
        } else {
            auto* t = static_cast<WCHAR*>(std::realloc(rec->text, sizeof(WCHAR) * static_cast<size_t>(length + 1)));
            ok = t != nullptr;
            if (ok) {
                rec->text = t;
                rec->text_capacity = length + 1;
            }
        }
        if (!ok) {
            fail(LEX_ERR_TOKEN_TEXT_GROW);
            return -1;
        }
    }
    copy_units(rec->text, g_lex_token_start, static_cast<std::size_t>(length));
    rec->text[length] = 0;
    rec->flags = g_lex_space_before ? LEX_TKF_SPACE_BEFORE : 0;
    g_lex_space_before = 0;
    rec->link = g_lex_class;
    lex_classify_token(rec);
    g_lex_avail = remaining(g_lex_pos);
    if (!g_lex_from_joined_text) {
        std::int32_t start_off = static_cast<std::int32_t>(g_lex_token_start - g_lex_text);
        std::int32_t line = 0;
        std::int32_t col = 0;
        std::int32_t end_line = 0;
        std::int32_t end_col = 0;
        map_offset(start_off, &col, &line);
        map_offset(start_off + length - 1, &end_col, &end_line);
        if (end_col < 0) {
            end_line = line;
            end_col = col + length - 1;
        }
        if (!append_parser_token(rec, length, line, col, end_line, end_col)) {
            g_open_comment_count = 0;
            return -1;
        }
    }
    return length;
}
