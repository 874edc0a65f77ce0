#include "dir_analyse.h"
#include "dbm_services.h"
#include "nsrch_name_search.h"

#include <vector>

#include <cstring>

#include "cond_eval.h"
#include "cons_state.h"
#include "db_enums.h"
#include "dbm_tables.h"
#include "def_record.h"
#include "err_record.h"
#include "eval_cexp.h"
#include "lex_lexer.h"
#include "mx_macro.h"
#include "mx_parse_words.h"
#include "ptkn_arrays.h"
#include "tkn_records.h"

WCHAR g_ppd_header_name[DIR_HEADER_NAME_MAX + 1];
std::int32_t g_ppd_line_kind = 0;
std::int32_t g_ppd_first_token = -1;
std::int32_t g_ppd_last_token = -1;
std::uint8_t g_ppd_condition_evaluated = 0;
std::uint8_t g_ppd_condition_true = 0;
std::uint8_t g_ppd_body_constant = 0;
double g_ppd_body_value = 0;
int (*g_ppd_include_file)(const WCHAR* header_name, int kind) = nullptr;
DirectiveMark g_directive_marks[DIR_MAX_MARKS];
std::int32_t g_directive_mark_count = 0;

void ppd_reset_directive_marks() { g_directive_mark_count = 0; }

DirHooks& dir_hooks() {
    static DirHooks h;
    return h;
}

namespace {

constexpr int kDirListStart = 50;
constexpr int kDirTextStart = 1000;

bool is_name_code(int code) { return code == IDFR || (code >= CD_UNDEF && code <= KY_WHILE); }
bool is_int_const(int code) { return code >= INT_CONST && code <= INT_CONST_L_U; }

const char16_t* const kExtraWords[] = {u"warning", u"message", u"assert", u"unassert",
                                       u"include_next", u"asm", u"endasm"};

TempTokenList& dl() { return g_macro_token_list; }

// Offset in the list's text pool (the pool may move when it grows); -1 none.
std::ptrdiff_t s_text_mark = -1;

std::vector<std::int32_t> s_parser_index;

void empty_list() {
    dl().count = 0;
    s_parser_index.clear();
    if (dl().text_start != nullptr) dl().text_end = dl().text_start + (s_text_mark > 0 ? s_text_mark : 0);
}

bool ensure_list() {
    if (dl().tokens == nullptr) {
        db_alloc_macro_token_list();
        if (err_raised()) return false;
    }
    if (dl().text_start == nullptr) {
        db_alloc_macro_text_pool();
        if (err_raised()) return false;
    }
    return true;
}

bool collect(int code, const WCHAR* text, std::uint32_t flags) {
    TokenRecord rec{};
    rec.data_type = static_cast<std::uint8_t>(code);
    rec.name = const_cast<WCHAR*>(text ? text : u"");
    rec.flags = flags & MXF_SPACE_BEFORE;
    rec.number = -1;
    return mx_insert_token(&rec, &dl(), dl().count) == 0;
}

// The collected tokens from `first` on, macro-expanded (plain mode).
MacroTokenList* expanded_copy(std::int32_t first) {
    MacroTokenList* l = mx_list_new(dl().count);
    if (l == nullptr) return nullptr;
    for (std::int32_t i = first; i < dl().count; ++i) {
        const TokenRecord& t = dl().tokens[i];
        if (!mx_list_append(l, t.data_type, t.name, t.flags & MXF_SPACE_BEFORE)) {
            mx_list_free(l);
            return nullptr;
        }
    }
    if (!mx_expand_list(l, 0)) {
        mx_list_free(l);
        // A call left open on a directive line makes the line invalid; the
        // parse goes on.
        if (err_top_id() == MX_ERR_PARSE) {
            err_reset();
            g_error_in_id = 0;
        }
        return nullptr;
    }
    return l;
}

// Copies the text between the first and the last character (the quotes),
// at most 256 characters.
void copy_between_quotes(const WCHAR* text) {
    g_ppd_header_name[0] = 0;
    int n = db_wcslen(text);
    if (n < 2) return;
    int len = n - 2;
    if (len > DIR_HEADER_NAME_MAX) len = DIR_HEADER_NAME_MAX;
    std::memcpy(g_ppd_header_name, text + 1, sizeof(WCHAR) * static_cast<std::size_t>(len));
    g_ppd_header_name[len] = 0;
}

int directive_kind(const TokenRecord& first) {
    switch (first.data_type) {
    case CD_DEFINE: return DIR_DEFINE;
    case CD_INCLUDE: return DIR_INCLUDE;
    case KY_IF: return DIR_IF;
    case KY_ELSE: return DIR_ELSE;
    case CD_IFDEF: return DIR_IFDEF;
    case CD_IFNDEF: return DIR_IFNDEF;
    case CD_ELIF: return DIR_ELIF;
    case CD_ENDIF: return DIR_ENDIF;
    case CD_UNDEF: return DIR_UNDEF;
    case CD_LINE: return DIR_LINE;
    case CD_PRAGMA: return DIR_PRAGMA;
    case CD_ERROR: return DIR_ERROR;
    default:
        if (first.data_type == IDFR && ppd_is_extra_directive_word(first.name)) return DIR_ERROR;
        return DIR_INVALID;
    }
}

// The stand-in hand-over: the #define and #undef lines are recorded at once.
int record_line(int line_kind) {
    g_def_constant_body = g_ppd_body_constant;
    if (g_ppd_first_token >= 0 && g_ppd_first_token < g_parser_token_count) {
        g_def_first_line = ptkn_at(g_ppd_first_token)->line;
        g_def_last_line = ptkn_at(g_ppd_last_token)->end_line;
        if (g_def_last_line < g_def_first_line) g_def_last_line = g_def_first_line;
    }
    int r = 0;
    if (line_kind == LT_DEF_1) r = ppd_record_object_macro();
    if (line_kind == LT_DEF_2) r = ppd_record_function_macro();
    if (line_kind == LT_CC_UNDEF) r = ppd_record_undef();
    return r < 0 ? -1 : 0;
}

int hand_on(int line_kind) {
    g_ppd_line_kind = line_kind;
    auto h = dir_hooks().hand_terminal ? dir_hooks().hand_terminal : record_line;
    return h(line_kind);
}

bool caret_mode() { return (g_construction_mode & 0x1) != 0; }

void add_mark(int code, std::int32_t token) {
    if (g_directive_mark_count >= DIR_MAX_MARKS) return;
    g_directive_marks[g_directive_mark_count++] = {static_cast<std::uint16_t>(code), token};
}

// Reads the rest of the line into the directive list; false after an error.
bool read_line() {
    bool first = true;
    bool in_params = false;
    for (;;) {
        std::uint32_t ctx = (g_parse_options & MX_PO_HEADER_CONTEXT_MASK) >> MX_PO_HEADER_CONTEXT_SHIFT;
        g_parse_options &= ~MX_PO_HEADER_CONTEXT_MASK;
        if (ctx == 0)
            g_parse_options |= static_cast<std::uint32_t>(ppd_header_name_context()) << MX_PO_HEADER_CONTEXT_SHIFT;
        g_lex_after_hash = first ? 1 : 0;
        std::int32_t r = lex_next_token(&g_lex_token, LEX_MODE_LINE);
        g_lex_after_hash = 0;
        first = false;
        if (r < 0 && err_raised()) return false;
        if (r <= 0) break;
        int code = g_lex_token.code;
        // A line continuation's backslash is no token of the line.
        if (code == UNIDENTFD && g_lex_token.text != nullptr && db_wcscmp(g_lex_token.text, u"\\") == 0) continue;
        // Keywords in the parameter list of a function-like definition are names.
        if (dl().count == 2 && dl().tokens[0].data_type == CD_DEFINE && code == L_PAR &&
            !(g_lex_token.flags & LEX_TKF_SPACE_BEFORE))
            in_params = true;
        else if (in_params && code == R_PAR)
            in_params = false;
        else if (in_params && code >= 1 && code <= KY_WHILE)
            code = IDFR;
        g_parse_options = in_params ? (g_parse_options | DIR_PO_IN_PARAMS) : (g_parse_options & ~DIR_PO_IN_PARAMS);
        if (caret_mode()) {
            std::int32_t index = g_parser_token_count - 1;
            if (dl().count == 2 && dl().tokens[0].data_type == CD_DEFINE && (g_lex_token.flags & LEX_TKF_SPACE_BEFORE))
                add_mark(116, index);
            bool defined = g_lex_token.text != nullptr && db_wcscmp(g_lex_token.text, u"defined") == 0;
            add_mark(defined ? 117 : code, index);
        }
        if (!collect(code, g_lex_token.text, g_lex_token.flags)) return false;
        s_parser_index.push_back(g_parser_token_count - 1);
    }
    g_parse_options &= ~(MX_PO_HEADER_CONTEXT_MASK | DIR_PO_IN_PARAMS);
    return true;
}

// Offers a #define's body to the parser's body parser. Accepted: the line's
// last token becomes the body's first token and the directive list is
// emptied (the body is read as code, not recorded).
bool body_taken_as_code(std::int32_t body) {
    DirHooks& h = dir_hooks();
    if (h.try_macro_body == nullptr || body >= dl().count) return false;
    if ((h.first_statement_step != nullptr && h.first_statement_step() == 1) || db_undo_update_active() ||
        caret_mode())
        return false;
    int start = ppd_directive_parser_token(body);
    if (start < 0 || h.try_macro_body(start, 1) != 1 || err_raised()) return false;
    g_ppd_last_token = start;
    empty_list();
    return true;
}

int analyse_define() {
    const TempTokenList& l = dl();
    if (l.count < 2 || !is_name_code(l.tokens[1].data_type)) return DIR_INVALID;
    std::int32_t body = 2;
    bool function_like = l.count > 2 && l.tokens[2].data_type == L_PAR && !(l.tokens[2].flags & MXF_SPACE_BEFORE);
    if (function_like) {
        std::int32_t close = 3;
        while (close < l.count && l.tokens[close].data_type != R_PAR) ++close;
        if (close >= l.count) return DIR_INVALID;
        if (!ppd_check_macro_params(3, close - 1)) return DIR_INVALID;
        body = close + 1;
    }
    // The body tried as a constant expression.
    g_ppd_body_constant = 0;
    g_ppd_body_value = 0;
    if (body < l.count) {
        // Macros in the body are expanded; a name left over makes it no constant.
        MacroTokenList* x = expanded_copy(body);
        // A body that cannot be expanded alone (an open call) is no
        // constant; the definition itself stands.
        if (x == nullptr && err_raised()) return DIR_INVALID;
        double v = 0;
        bool ok = x != nullptr && ppd_eval_token_run(x->tokens, x->count, &v);
        mx_list_free(x);
        g_ppd_body_constant = ok ? 1 : 0;
        g_ppd_body_value = ok ? v : 0;
    }
    int line_kind = function_like ? LT_DEF_2 : LT_DEF_1;
    if (body_taken_as_code(body)) line_kind = function_like ? LT_DEF_2_INCMPLT : LT_DEF_1_INCMPLT;
    return hand_on(line_kind) < 0 ? DIR_INVALID : DIR_DEFINE;
}

int analyse_include() {
    const TempTokenList& l = dl();
    MacroTokenList* x = nullptr;
    const TokenRecord* toks = l.tokens;
    std::int32_t count = l.count;
    if (count >= 2 && toks[1].data_type != STRING && toks[1].data_type != L_ANG_BRKT) {
        x = expanded_copy(0);
        if (x == nullptr) return DIR_INVALID;
        toks = x->tokens;
        count = x->count;
    }
    int kind = DIR_INVALID;
    if (count >= 2 && toks[1].data_type == STRING) {
        if (count == 2) {
            WCHAR buf[DIR_HEADER_NAME_MAX + 3];
            int n = db_wcslen(toks[1].name);
            if (n > DIR_HEADER_NAME_MAX + 2) n = DIR_HEADER_NAME_MAX + 2;
            std::memcpy(buf, toks[1].name, sizeof(WCHAR) * static_cast<std::size_t>(n));
            buf[n] = 0;
            if (n > DIR_HEADER_NAME_MAX + 1 && buf[n - 1] != u'"') buf[n - 1] = u'"';
            ppd_trim_quoted_name(buf);
            copy_between_quotes(buf);
            if (ppd_is_header_name_valid(g_ppd_header_name)) kind = DIR_INCLUDE_QUOTED;
        }
        if (kind == DIR_INVALID) g_parse_options |= DIR_PO_BAD_FILE_NAME;
    } else if (count >= 2 && toks[1].data_type == L_ANG_BRKT) {
        if (count == 4 && toks[3].data_type == R_ANG_BRKT) {
            int n = db_wcslen(toks[2].name);
            if (n > DIR_HEADER_NAME_MAX) n = DIR_HEADER_NAME_MAX;
            std::memcpy(g_ppd_header_name, toks[2].name, sizeof(WCHAR) * static_cast<std::size_t>(n));
            while (n > 0 && (g_ppd_header_name[n - 1] == u' ' || g_ppd_header_name[n - 1] == u'\t')) --n;
            g_ppd_header_name[n] = 0;
            if (!(g_parse_options & DIR_PO_BAD_HEADER_LEXED) && ppd_is_header_name_valid(g_ppd_header_name))
                kind = DIR_INCLUDE_ANGLED;
            else
                g_parse_options |= DIR_PO_BAD_FILE_NAME;
        }
    }
    mx_list_free(x);
    if (kind == DIR_INVALID) return kind;
    return hand_on(kind == DIR_INCLUDE_QUOTED ? LT_INCLDD_FILE1 : LT_INCLDD_FILE2) < 0 ? DIR_INVALID : kind;
}

int analyse_condition(int kind) {
    MacroTokenList* x = expanded_copy(0);
    if (x == nullptr) return DIR_INVALID;
    std::int32_t n = x->count;
    mx_list_free(x);
    if (n < 2) return DIR_INVALID;
    bool ok = false;
    bool taken = ppd_condition_is_true(dl().tokens, dl().count, &ok);
    if (err_raised()) return DIR_INVALID;
    g_ppd_condition_evaluated = ok ? 1 : 0;
    g_ppd_condition_true = ok && taken ? 1 : 0;
    if (hand_on(kind == DIR_IF ? LT_CC_IF : LT_CC_ELIF) < 0) return DIR_INVALID;
    return kind;
}

int analyse_line() {
    MacroTokenList* x = expanded_copy(0);
    if (x == nullptr) return DIR_INVALID;
    int kind = DIR_INVALID;
    int line_kind = 0;
    if (x->count >= 2 && is_int_const(x->tokens[1].data_type)) {
        if (x->count == 2) {
            kind = DIR_LINE;
            line_kind = LT_LINE_1;
        } else if (x->count == 3 && x->tokens[2].data_type == STRING) {
            copy_between_quotes(x->tokens[2].name);
            if (ppd_is_header_name_valid(g_ppd_header_name)) {
                kind = DIR_LINE;
                line_kind = LT_LINE_2;
            } else {
                g_parse_options |= DIR_PO_BAD_FILE_NAME;
            }
        }
    }
    mx_list_free(x);
    if (kind == DIR_INVALID) return kind;
    return hand_on(line_kind) < 0 ? DIR_INVALID : kind;
}

}  // namespace

int ppd_analyse_directive() {
    g_ppd_line_kind = 0;
    g_ppd_condition_evaluated = 0;
    g_ppd_condition_true = 0;
    g_ppd_body_constant = 0;
    if (!ensure_list()) return DIR_INVALID;
    s_text_mark = dl().text_start != nullptr ? dl().text_end - dl().text_start : -1;
    empty_list();
    g_parse_options &= ~(DIR_PO_IN_PARAMS | MX_PO_HEADER_CONTEXT_MASK | DIR_PO_BAD_HEADER_LEXED | DIR_PO_BAD_FILE_NAME |
                         DIR_PO_APOSTROPHE);
    g_ppd_first_token = g_parser_token_count - 1;
    ppd_reset_directive_marks();
    if (caret_mode()) add_mark(POUND_SGN, g_ppd_first_token);
    int kind = DIR_INVALID;
    if (read_line()) {
        g_ppd_last_token = g_parser_token_count - 1;
        if (dl().count == 0) {
            kind = hand_on(LT_NULL_PPD) < 0 ? DIR_INVALID : DIR_NULL;
        } else {
            int k = directive_kind(dl().tokens[0]);
            std::int32_t n = dl().count;
            switch (k) {
            case DIR_DEFINE: kind = analyse_define(); break;
            case DIR_INCLUDE: kind = analyse_include(); break;
            case DIR_IF:
            case DIR_ELIF: kind = analyse_condition(k); break;
            case DIR_IFDEF:
            case DIR_IFNDEF:
            case DIR_UNDEF:
                if (n == 2 && is_name_code(dl().tokens[1].data_type))
                    kind = hand_on(k == DIR_IFDEF ? LT_CC_IFDEF : k == DIR_IFNDEF ? LT_CC_IFNDEF : LT_CC_UNDEF) < 0
                               ? DIR_INVALID
                               : k;
                break;
            case DIR_ELSE:
                if (n == 1) kind = hand_on(LT_CC_ELSE) < 0 ? DIR_INVALID : k;
                break;
            case DIR_ENDIF: kind = hand_on(LT_CC_ENDIF) < 0 ? DIR_INVALID : k; break;
            case DIR_LINE: kind = analyse_line(); break;
            case DIR_PRAGMA: kind = hand_on(LT_PRAGMA) < 0 ? DIR_INVALID : k; break;
            case DIR_ERROR: kind = hand_on(LT_ERROR) < 0 ? DIR_INVALID : k; break;
            default: kind = DIR_INVALID; break;
            }
        }
    }
    empty_list();
    return kind;
}

int ppd_directive_parser_token(int list_index) {
    if (list_index < 0 || list_index >= static_cast<int>(s_parser_index.size())) return -1;
    return s_parser_index[static_cast<std::size_t>(list_index)];
}

int ppd_include_context_end(int line, int statement_ordinal) {
    return statement_ordinal < 2 && line > 0 ? line - 1 : line;
}

int ppd_handle_directive() {
    int kind = ppd_analyse_directive();
    if (kind < 0 || err_raised()) return -1;
    if ((kind == DIR_INCLUDE_QUOTED || kind == DIR_INCLUDE_ANGLED) && g_ppd_include_file != nullptr) {
        // The header being built sees its includer up to the #include line.
        if (g_include_stack.entries != nullptr && g_include_stack.count > 0 && g_ppd_first_token >= 0 &&
            g_ppd_first_token < g_parser_token_count) {
            IncludeStackEntry& top = g_include_stack.entries[g_include_stack.count - 1];
            if (g_current_file != nullptr && top.file == db_file_index(g_current_file))
                top.end_line = ppd_include_context_end(ptkn_at(g_ppd_first_token)->line, g_stmt_ordinal);
        }
        if (g_ppd_include_file(g_ppd_header_name, kind) < 0) return -1;
    }
    return 1;
}

int ppd_header_name_context() {
    std::int32_t first = g_ppd_first_token;
    if (first < 0) first = 0;
    std::int32_t n = g_parser_token_count - first;
    auto code = [&](int i) { return ptkn_at(first + i)->code; };
    if (n == 3 && code(0) == POUND_SGN && code(1) == CD_INCLUDE && code(2) == L_ANG_BRKT) return 2;
    if (n == 4 && code(0) == POUND_SGN && code(1) == CD_DEFINE && code(3) == L_ANG_BRKT) return 1;
    return 0;
}

int ppd_is_extra_directive_word(const WCHAR* name) {
    if (name == nullptr) return 0;
    for (const char16_t* w : kExtraWords)
        if (db_wcscmp(name, w) == 0) return 1;
    return 0;
}

void ppd_trim_quoted_name(WCHAR* quoted) {
    int n = db_wcslen(quoted);
    if (n < 2 || quoted[n - 1] != u'"') return;
    int end = n - 1;
    int k = end;
    while (k > 1 && (quoted[k - 1] == u' ' || quoted[k - 1] == u'\t')) --k;
    if (k < end) {
        quoted[k] = u'"';
        quoted[k + 1] = 0;
    }
}

int fo_check_file_name_standin(const WCHAR* name, int /*more*/) {
    int n = db_wcslen(name);
    if (n == 0 || n >= 261) return 0;
    if (db_wcscmp(name, u".") == 0 || db_wcscmp(name, u"..") == 0) return 1;
    for (int i = 0; i < n; ++i) {
        WCHAR c = name[i];
        if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'\\' || c == u'|' ||
            c == u'?' || c == u'*')
            return 0;
    }
    return 1;
}

int ppd_is_header_name_valid(const WCHAR* name) {
    if (name == nullptr || *name == 0) return 0;
    auto check = dir_hooks().check_file_name ? dir_hooks().check_file_name : fo_check_file_name_standin;
    const WCHAR* p = name;
    if (((p[0] >= u'a' && p[0] <= u'z') || (p[0] >= u'A' && p[0] <= u'Z')) && p[1] == u':') p += 2;
    WCHAR part[DIR_HEADER_NAME_MAX + 1];
    while (*p) {
        while (*p == u'/' || *p == u'\\') ++p;
        if (*p == 0) break;
        int n = 0;
        while (p[n] && p[n] != u'/' && p[n] != u'\\') ++n;
        if (n > DIR_HEADER_NAME_MAX) return 0;
        std::memcpy(part, p, sizeof(WCHAR) * static_cast<std::size_t>(n));
        part[n] = 0;
        for (int i = 0; i + 1 < n; ++i)
            if (part[i + 1] == u'\'') g_parse_options |= DIR_PO_APOSTROPHE;
        p += n;
        const WCHAR* rest = p;
        while (*rest == u'/' || *rest == u'\\') ++rest;
        if (!check(part, *rest != 0 ? 1 : 0)) return 0;
    }
    return 1;
}

int ppd_check_macro_params(std::int32_t first, std::int32_t last) {
    const TempTokenList& l = dl();
    if (first < 0 || last >= l.count) return 0;
    int prev = COMMA;
    int names = 0;
    for (std::int32_t i = first; i <= last; ++i) {
        int c = l.tokens[i].data_type;
        bool name = c == IDFR || (c >= CD_UNDEF && c <= KY_WHILE);
        bool ok = (name && prev == COMMA) || (c == COMMA && (prev == IDFR || (prev >= CD_UNDEF && prev <= KY_WHILE))) ||
                  (c == ELLIPSIS && prev == COMMA && i == last);
        if (!ok) return 0;
        if (name) ++names;
        prev = c;
    }
    if (last >= first) {
        int c = l.tokens[last].data_type;
        if (c != IDFR && c != ELLIPSIS && !(c >= CD_UNDEF && c <= KY_WHILE)) return 0;
    }
    return names < 50 ? 1 : 0;
}

namespace {

// The word after '#' on the current directive list or, once it is emptied,
// on the parser tokens of the last directive.
const WCHAR* directive_word(int index) {
    if (dl().count > index) return dl().tokens[index].name;
    std::int32_t i = g_ppd_first_token + 1 + index;
    if (g_ppd_first_token >= 0 && i <= g_ppd_last_token && i < g_parser_token_count) return ptkn_at(i)->text;
    return nullptr;
}

const WCHAR* last_word() {
    if (dl().count > 0) return dl().tokens[dl().count - 1].name;
    if (g_ppd_first_token >= 0 && g_ppd_last_token < g_parser_token_count && g_ppd_last_token > g_ppd_first_token)
        return ptkn_at(g_ppd_last_token)->text;
    return nullptr;
}

int asm_marker(int line_kind, int end) {
    const char16_t* word = end ? u"endasm" : u"asm";
    if (line_kind == LT_PRAGMA) {
        if (dir_hooks().pragma_asm) return dir_hooks().pragma_asm(end) ? 1 : 0;
        const WCHAR* w = last_word();
        return w != nullptr && db_wcscmp(w, word) == 0 ? 1 : 0;
    }
    if (line_kind == LT_ERROR) {
        const WCHAR* w = directive_word(0);
        return w != nullptr && db_wcscmp(w, word) == 0 ? 1 : 0;
    }
    return 0;
}

}  // namespace

int ppd_is_asm_start(int line_kind) { return asm_marker(line_kind, 0); }
int ppd_is_asm_end(int line_kind) { return asm_marker(line_kind, 1); }

int ppd_asm_line_flags(int line_kind) {
    if (ppd_is_asm_start(line_kind)) return 0x4000;
    if (ppd_is_asm_end(line_kind)) return 0x8000;
    return 0;
}

void ppd_shrink_directive_list() {
    if (dl().capacity <= kDirListStart) return;
    db_free_temp_token_list(&dl());
    db_alloc_macro_token_list();
    if (!err_raised()) db_alloc_macro_text_pool();
    s_text_mark = dl().text_start != nullptr ? 0 : -1;
    (void)kDirTextStart;
}
