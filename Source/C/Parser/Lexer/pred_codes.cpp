#include "pred_codes.h"

#include <string>

#include "db_enums.h"
#include "lex_lexer.h"
#include "ptkn_arrays.h"

namespace {

// A set of small codes as a bit table.
struct CodeSet {
    std::uint64_t bits[4] = {0, 0, 0, 0};
    constexpr CodeSet(std::initializer_list<int> codes) {
        for (int c : codes) bits[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    constexpr bool has(int c) const { return c >= 0 && c < 256 && (bits[c / 64] >> (c % 64)) & 1u; }
};

constexpr CodeSet range(int lo, int hi, std::initializer_list<int> more = {}) {
    CodeSet s{};
    for (int c = lo; c <= hi; ++c) s.bits[c / 64] |= std::uint64_t{1} << (c % 64);
    for (int c : more) s.bits[c / 64] |= std::uint64_t{1} << (c % 64);
    return s;
}

constexpr CodeSet k_dt_non_object{3, 28, 29, 30, 31, 33, 34, 38, 39, 40, 41, 43, 44};
constexpr CodeSet k_dt_arith = range(8, 21, {4, 5, 6});
constexpr CodeSet k_dt_no_storage{0, 3, 22, 23, 24, 28, 29, 30, 31, 33, 34, 37, 38, 39, 40, 41, 42, 43, 44, 45};
constexpr CodeSet k_dt_const_macro{3, 22, 23, 24, 43, 44, 140};
constexpr CodeSet k_dt_simple{1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21, 27};
constexpr CodeSet k_node_panel_skip{150, 151, 153, 154, 159, 161, 162, 163, 168, 172, 174};
constexpr CodeSet k_lt_fmt_break{23, 26, 31, 32, 33, 40, 46, 48};
constexpr CodeSet k_lt_decl = range(18, 28, {2, 3});
constexpr CodeSet k_lt_reference{55, 57, 58, 59, 60, 61, 64, 66, 67, 68, 69, 76, 77, 78, 79};
constexpr CodeSet k_tk_call_model = range(12, 22, {26, 36, 40, 43, 45, 46});
constexpr CodeSet k_tk_spaced{65, 66, 69, 70, 72, 74, 77, 78, 79, 83, 85, 88, 90, 91, 92, 93, 94, 95, 96, 97,
                              99, 100, 101, 102, 103, 104, 105, 106, 107, 109, 110};
constexpr CodeSet k_tk_arith{65, 69, 70, 72, 74, 78};
constexpr CodeSet k_tk_compound{90, 92, 93, 95, 97, 99, 105, 106, 109, 110};
constexpr CodeSet k_tk_decl_kw{23, 27, 28, 32, 34, 35, 37, 42, 44, 48, 50, 51, 53, 54, 57, 58, 60};
constexpr CodeSet k_lt_not_token{71, 72, 74, 75, 79, 81};

bool text_is(std::int32_t index, const char16_t* word) {
    if (index < 0 || index >= g_parser_token_count) return false;
    const WCHAR* t = ptkn_at(index)->text;
    return t != nullptr && std::u16string_view(t) == std::u16string_view(word);
}

std::uint16_t asm_line_with(const char16_t* word) {
    if (g_parser_token_count <= 2) return 0;
    std::int32_t k = pred_next_real_token(1);
    return (k == g_parser_token_count - 1 && text_is(k, word)) ? 1 : 0;
}

}  // namespace

std::uint16_t pred_dt_is_suspected_type(int dt) { return (dt == DT_SUSPTD_TYPE || dt == DT_SUSPTD_TYPE_USING_SU_TAG) ? 1 : 0; }
std::uint16_t pred_dt_is_non_object_name(int dt) { return k_dt_non_object.has(dt); }
std::uint16_t pred_dt_is_arithmetic(int dt) { return k_dt_arith.has(dt); }
std::uint16_t pred_dt_names_no_storage(int dt) { return k_dt_no_storage.has(dt); }
std::uint16_t pred_dt_is_constant_or_macro(int dt) { return k_dt_const_macro.has(dt); }
std::uint16_t pred_dt_is_simple_type(int dt) { return k_dt_simple.has(dt); }
std::uint16_t pred_node_is_panel_skip_kind(int node) { return k_node_panel_skip.has(node); }
std::uint16_t pred_lt_is_formatter_break(int lt) { return k_lt_fmt_break.has(lt); }
std::uint16_t pred_lt_is_declaration_line(int lt) { return k_lt_decl.has(lt); }
std::uint16_t pred_lt_is_crossing_line(int lt) { return (lt >= LT_IF_CRLN && lt <= LT_INITIALIZER_CRLN) ? 1 : 0; }
std::uint16_t pred_lt_entity_is_reference(int lt) { return k_lt_reference.has(lt); }
std::uint16_t pred_lt_is_conditional_open(int lt) { return (lt >= LT_CC_IF && lt <= LT_CC_IFNDEF) ? 1 : 0; }
std::uint16_t pred_tkn_is_call_or_model_keyword(int code) { return k_tk_call_model.has(code); }
std::uint16_t pred_tkn_is_numeric_constant(int code) { return (code >= INT_CONST && code <= FLOAT_CONST_L_D) ? 1 : 0; }
std::uint16_t pred_tkn_is_spaced_operator(int code) { return k_tk_spaced.has(code); }
std::uint16_t pred_tkn_is_arith_operator_or_assign(int code) { return k_tk_arith.has(code); }
std::uint16_t pred_tkn_is_compound_assignment(int code) { return k_tk_compound.has(code); }
std::uint16_t pred_tkn_is_declaration_keyword(int code) { return k_tk_decl_kw.has(code); }

std::uint16_t pred_lt_entry_is_token(int kind, std::uint32_t flags) {
    if (flags & LT_FLAG_STATEMENT_START) return 0;
    if (kind >= LT_FIRST_CRLN_KIND && kind <= LT_KIND_LAST) return 0;
    return k_lt_not_token.has(kind) ? 0 : 1;
}

std::uint16_t pred_lt_directive_marked(int kind, std::uint32_t flags) {
    if (!(flags & LT_FLAG_STATEMENT_START)) return 0;
    if (kind == LT_PRAGMA || kind == LT_ERROR) return (flags & LT_FLAG_PRAGMA_MARK) ? 1 : 0;
    return (flags & LT_FLAG_DIRECTIVE_MARK) ? 1 : 0;
}

std::uint16_t pred_lt_statement_has_initializer(const int* kinds, const std::uint32_t* flags, int count) {
    if (count <= 0 || !(flags[0] & LT_FLAG_STATEMENT_START)) return 0;
    for (int i = 1; i < count; ++i) {
        if (flags[i] & LT_FLAG_STATEMENT_START) break;
        if (kinds[i] == LT_INITIALIZER) return 1;
    }
    return 0;
}

std::uint16_t pred_list_flag4(std::uint32_t list_flags) { return (list_flags & 0x10) ? 1 : 0; }

std::uint16_t pred_token_is_undeclared(const PredTokenView& t) {
    if (t.list_index == 0 && !(t.token_flags & 0x800) && !(t.token_flags & 0x20)) return 1;
    if (t.list_index == 4 && (t.token_flags & 0x2)) return 1;
    if (t.data_type == DT_LABEL && (t.token_flags & 0x2)) return 1;
    return 0;
}

std::uint16_t pred_token_is_global(const PredTokenView& t) {
    if (t.list_kind == GloblObjLst) return 1;
    return (t.list_kind == DummyObjLst && pred_list_flag4(t.list_flags)) ? 1 : 0;
}

std::uint16_t pred_token_is_local(const PredTokenView& t) {
    return (t.list_kind == LocalObjLst || t.list_kind == FunLclLst) ? 1 : 0;
}

std::uint16_t pred_token_is_regular(const PredTokenView* t) {
    if (t == nullptr) return 0;
    return (t->token_flags & (0x10 | 0x100)) == 0 ? 1 : 0;
}

std::uint16_t pred_token_flag8(const PredTokenView& t) { return (t.token_flags & 0x100) ? 1 : 0; }

std::uint16_t pred_token_is_storage_object(const PredTokenView& t) {
    if (pred_dt_is_non_object_name(t.data_type)) return 0;
    switch (t.list_kind) {
        case UndeclUndef: case StrCnstObjLst: case NumCnstObjLst: case DummyObjLst:
        case GloblObjLst: case LocalObjLst: case FunLclLst:
            return 1;
        case ComponntLst:
            return (t.token_flags & 0x10) ? 0 : 1;
        default:
            return 0;
    }
}

std::uint16_t pred_list_all_deleted(const std::uint32_t* token_flags, int count) {
    for (int i = 0; i < count; ++i)
        if (!(token_flags[i] & 0x100)) return 0;
    return 1;
}

std::int32_t pred_next_real_token(std::int32_t index) {
    // Iterative form of the walk over expansion markers.
    for (int guard = 0; guard <= g_parser_token_count + 1; ++guard) {
        std::int32_t j = index + 1;
        if (j < 0 || j >= g_parser_token_count) return -1;
        std::uint16_t m = ptkn_at(j)->marker;
        if (m == 249 || m == 252) {
            if (j + 1 < g_parser_token_count && ptkn_at(j + 1)->marker != 0) {
                index = j;
                continue;
            }
            return j;
        }
        if (m == 251 || m == 254) {
            std::int32_t k = lex_expansion_end_index(j);
            if (k < j) k = j;  // never walk backwards
            if (k >= g_parser_token_count) return -1;
            if (k + 1 < g_parser_token_count && ptkn_at(k + 1)->marker != 0) {
                index = k;
                continue;
            }
            return k + 1 < g_parser_token_count ? k + 1 : -1;
        }
        return j;
    }
    return -1;
}

std::uint16_t pred_is_asm_line() { return asm_line_with(u"asm"); }
std::uint16_t pred_is_endasm_line() { return asm_line_with(u"endasm"); }

std::uint16_t pred_is_function_like_define() {
    if (g_parser_token_count != 4) return 0;
    if (ptkn_at(0)->code != POUND_SGN || ptkn_at(1)->code != CD_DEFINE || ptkn_at(2)->code != IDFR ||
        ptkn_at(3)->code != L_PAR)
        return 0;
    return (g_lex_token.flags & LEX_TKF_SPACE_BEFORE) ? 0 : 1;
}

std::uint16_t pred_token_is_extra_directive_word(std::int32_t index) {
    for (const char16_t* w : {u"warning", u"message", u"assert", u"unassert", u"include_next"})
        if (text_is(index, w)) return 1;
    return 0;
}
