#include <gtest/gtest.h>

#include <string>

#include "db_enums.h"

namespace {

std::string narrow(const WCHAR* s) {
    if (s == nullptr) return "<null>";
    std::string out;
    for (; *s; ++s) out.push_back(static_cast<char>(*s));
    return out;
}

struct NameCase {
    const WCHAR* (*fn)(int);
    int value;
    const char* expected;
};

TEST(DbEnums, NameFunctionsGiveNamesAndDefaults) {
    const NameCase cases[] = {
        {dbg_line_kind_name, 0, "Out or range"},
        {dbg_line_kind_name, 98, "Out or range"},
        {dbg_line_kind_name, -7, "Out or range"},
        {dbg_line_kind_name, 1, "LT_NULL_PPD"},
        {dbg_line_kind_name, 81, "LINE_TKN_HOLE"},
        {dbg_line_kind_name, 90, "LT_DUM_FOR_CRL_TYPE_ADJ2"},
        {dbg_crossing_line_kind_name, 81, "Out or range"},
        {dbg_crossing_line_kind_name, 97, "LT_CRLN_OWNER_ID"},
        {dbg_entity_kind_name, 32, "IF_STMT"},
        {dbg_entity_kind_name, 56, "<null>"},
        {dbg_entity_kind_name, 254, "SE_BOF"},
        {dbg_entity_kind_name, 66, "SE_LAST_GOOD_TKN_IN_SI"},
        {dbg_entity_kind_name, 256, "<null>"},
        {dbg_line_kind_short_name, 0, "ERROR"},
        {dbg_line_kind_short_name, 72, "IN< >"},
        {dbg_line_kind_short_name, 98, "No lt"},
        {dbg_line_kind_short_name, -1, "No lt"},
        {dbg_statement_kind_short_name, 55, "No Entity"},
        {dbg_statement_kind_short_name, 54, "Null_Macro_line"},
        {dbg_data_type_name, 17, "DT_LONG_INT"},
        {dbg_data_type_name, 18, "DT_LONG_INT_UNSG"},
        {dbg_data_type_name, 46, "Out or range"},
        {dbg_data_type_name, 129, "DT_MACRO_PARAM_SUBSTD"},
        {dbg_data_type_short_name, 17, "Ln_Ln_Int"},
        {dbg_data_type_short_name, 128, "DT_MACRO_PARAM_NUM"},
        {dbg_data_type_short_name, 135, "PTs"},
        {dbg_data_type_short_name, 145, "No data type"},
        {dbg_data_type_short_name, 150, "Phrase type"},
        {dbg_data_type_short_name, -3, "No data type"},
        {dbg_line_marker_name, -3, "<null>"},
        {dbg_line_marker_name, -5, "LT_AE_CONT_ENTITY"},
        {dbg_line_marker_name, 0, "LPA_BLANK_LINE"},
        {dbg_list_kind_name, 18, "FunLclLst"},
        {dbg_list_kind_name, 19, "No list type"},
        {dbg_grammar_symbol_name, 111, "IDFR"},
        {dbg_grammar_symbol_name, 126, "ABSTRCT_DECLRTR"},
        {dbg_grammar_symbol_name, 243, "FUN_EXTN_LIST1"},
        {dbg_grammar_symbol_name, 244, "<null>"},
        {dbg_grammar_symbol_name, -1, "<null>"},
        {dbg_token_code_name, 126, "END_CMT_DELIM"},
        {dbg_token_code_name, 1, "<null>"},
        {dbg_token_code_name, 73, "PERIOD/STRCT_MMBR/F_EXT_PRFX"},
        {dbg_token_code_name, 79, "R_ANG_BRKT/GRT_THN"},
        {dbg_token_code_name_fwd, 2, "CD_DEFINE"},
        {dbg_grammar_symbol_name_fwd, 210, "POST_DECR"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(narrow(c.fn(c.value)), c.expected) << "value " << c.value;
}

TEST(DbEnums, TokenToTerminalMap) {
    const int cases[][2] = {
        {KY__CDECL, LR__CDECL}, {KY_WHILE, LR_WHILE}, {LOGI_NEG, LR_LOGI_NEG}, {PERIOD, LR_PERIOD},
        {POUND_SGN, LR_POUND_SGN}, {DBL_HASH, LR_DBL_HASH}, {IDFR, LR_IDFR}, {STRING, LR_STRING},
        {CHAR_CONST, LR_CHAR_CONST}, {ENUM_CONST, LR_ENUM_CONST}, {INT_CONST_L_U, LR_INT_CONST},
        {FLOAT_CONST_L_D, LR_FLOAT_CONST}, {CD_UNDEF, -1}, {OPRTR_defined, -1}, {UNF_STR, -1}, {-4, -1}};
    for (const auto& c : cases) EXPECT_EQ(db_token_terminal(c[0]), c[1]) << "code " << c[0];
}

}  // namespace
