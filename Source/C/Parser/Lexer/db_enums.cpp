#include "db_enums.h"

namespace {


const WCHAR* const k_line_kind[98] = {
    nullptr,
    u"LT_NULL_PPD",
    u"LT_DEF_1",
    u"LT_DEF_2",
    u"LT_CC_UNDEF",
    u"LT_INCLDD_FILE1",
    u"LT_INCLDD_FILE2",
    u"LT_INCLDD_FILE3",
    u"LT_LINE_1",
    u"LT_LINE_2",
    u"LT_PRAGMA",
    u"LT_ERROR",
    u"LT_CC_IF",
    u"LT_CC_IFDEF",
    u"LT_CC_IFNDEF",
    u"LT_CC_ELIF",
    u"LT_CC_ELSE",
    u"LT_CC_ENDIF",
    u"LT_FUN_DEFN_HDR",
    u"LT_OFH",
    u"LT_DECL",
    u"LT_STRUCT_DCLN_LST_HDR",
    u"LT_STRUCT_DCLN",
    u"LT_STRUCT_DCLN_LST_TRLR",
    u"LT_ENUM_LST_HDR",
    u"LT_ENUM_LST",
    u"LT_ENUM_LST_TRLR",
    u"LT_STRUCT_DCLN_LST_HDR_IS",
    u"LT_ENUM_LST_HDR_IS",
    u"LT_ASGN_STMT",
    u"LT_EXPR_STMT",
    u"LT_NULL_EXPR_STMT",
    u"LT_IF_STMT",
    u"LT_ELSE_STMT",
    u"LT_WHILE_STMT",
    u"LT_FOR_STMT",
    u"LT_SWITCH_STMT",
    u"LT_CASE_STMT",
    u"LT_DEFLBL_STMT",
    u"LT_DO_HDR",
    u"LT_WHILE_OF_DO_WHILE",
    u"LT_LABEL_STMT",
    u"LT_GOTO_STMT",
    u"LT_CONT_STMT",
    u"LT_BRK_STMT",
    u"LT_RETURN_STMT",
    u"LT_L_BRACE_MATCHED",
    u"LT_R_BRACE_MATCHED",
    u"LT_L_BRACE_UNMATCHED",
    u"LT_R_BRACE_UNMATCHED",
    u"LT_SI_STMT",
    u"LT_UNMATCHED_ELSE",
    u"LT_DEF_1_INCMPLT",
    u"LT_DEF_2_INCMPLT",
    u"LT_NULL_MACRO_LINE",
    u"LT_TYPEDEF_OBJ",
    u"LT_PARAMETER",
    u"LT_ARGMNT",
    u"LT_MEMBER",
    u"LT_OBJ",
    u"LT_FUN_NAME",
    u"LT_REFERRED_TAG",
    u"LT_DECLARED_OBJ",
    u"LT_DEFINED_TAG",
    u"LT_INITIALIZER",
    u"LT_COMPONENT",
    u"LT_ARR_IDX",
    u"LT_MACRO_CALL_TOKEN",
    u"LT_ARRAY_SIZE",
    u"LT_SI_OBJ",
    u"LT_PPD_IDFR",
    u"LT_IN_DBL_QUTS",
    u"LT_IN_ANG_BRKTS",
    u"LT_IN_TKN_SQNC",
    u"LT_FLAGS",
    u"LT_DEF_2_ARG",
    u"LT_MACRO_ARGMNT",
    u"LT_MACRO_ARGMNT_COMP",
    u"LT_BIT_FIELD",
    u"LT_IMPLICIT",
    u"LT_DFC_NON_EXISTING",
    u"LINE_TKN_HOLE",
    u"LT_IF_CRLN",
    u"LT_WHILE_CRLN",
    u"LT_WHILE_OF_DOWHILE_CRLN",
    u"LT_SWITCH_CRLN",
    u"LT_AMPER_CRLN",
    u"LT_ASTER_CRLN",
    u"LT_CAST_EXPR_CRLN",
    u"LT_DUM_FOR_CRL_TYPE_ADJ1",
    u"LT_DUM_FOR_CRL_TYPE_ADJ2",
    u"LT_STRUCT_TAG_TO_VAR_CRLN",
    u"LT_TAG_TO_DUM_VAR_CRLN",
    u"LT_FN_NAME_TO_ARGS_CRLN",
    u"LT_ARR_NM_TO_SZ_N_IDX_CRLN",
    u"LT_ASGN_CMP_CONST_CRLN",
    u"LT_INITIALIZER_CRLN",
    u"LT_CRLN_OWNER_ID",
};

const WCHAR* const k_line_kind_short[98] = {
    u"ERROR",
    u"NULL_PPD",
    u"DEF_1",
    u"DEF_2",
    u"CC_UNDEF",
    u"INCL_1",
    u"INCL_2",
    u"INCL_3",
    u"CC_LT_LINE_1",
    u"CC_LT_LINE_2",
    u"LT_PRAGMA",
    u"CC_LT_ERROR",
    u"CC_IF",
    u"CC_IFDEF",
    u"CC_IFNDF",
    u"CC_ELIF",
    u"CC_ELSE",
    u"CC_ENDIF",
    u"NSFH",
    u"OFH",
    u"DCLN",
    u"ST_HDR",
    u"ST_DCLN",
    u"ST_TRLR",
    u"ENM_HDR",
    u"ENM_LST",
    u"ENM_TRLR",
    u"ST_HDRi",
    u"ENM_HDRi",
    u"ASGN_EXP",
    u"EXP_STMT",
    u"NUL_EXP",
    u"IF_STMT",
    u"ELSE",
    u"WHILE",
    u"FOR_STMT",
    u"SWITCH",
    u"CASE",
    u"DEFALT",
    u"DO",
    u"WHLofDO",
    u"LABEL",
    u"GOTO",
    u"CONTINUE",
    u"BREAK",
    u"RETURN",
    u"MLB",
    u"MRB",
    u"UMLB",
    u"UMRB",
    u"SI",
    u"UM_ELSE",
    u"D1_INCMP",
    u"D2_INCMP",
    u"Null_Macro_line",
    u"TPDF_OBJ",
    u"PARAM",
    u"ARGMNT",
    u"MEMBER",
    u"OBJECT",
    u"FUN_NAM",
    u"REF_TAG",
    u"DCLR_OBJ",
    u"DFND_TAG",
    u"INITLZR",
    u"COMPNNT",
    u"ARR_IDX",
    u"MC_TKN",
    u"ARR_SZ",
    u"SI_OBJ",
    u"PPD_IDFR",
    u"IN_2_QTS",
    u"IN< >",
    u"IN_TKNSQ",
    u"FLAGS",
    u"DEF2ARG",
    u"MAC_ARG",
    u"MacArgComp",
    u"BIT_FIELD",
    u"IMPLICIT",
    u"DFC_NON_EXISTING",
    u"HOLE",
    u"if",
    u"while",
    u"whOFdo",
    u"switch",
    u"amper",
    u"aster",
    u"cast_expr",
    u"Dum_Crln1",
    u"Dum_Crln2",
    u"tag2var",
    u"TagToDumVar",
    u"FNarg",
    u"ArNmSz",
    u"AsCmpCns",
    u"initlzr",
    u"ownr_id",
};

struct CodeName { int code; const WCHAR* name; };

const CodeName k_entity_kind[] = {
    {55, u"SE_MACRO_COMPLEX"},
    {57, u"SE_BLANK_LINE"},
    {58, u"SE_ENTITY_CMNT"},
    {59, u"SE_GENERAL_CMNT"},
    {60, u"SE_SINGLE_LINE_TITLE_CMNT"},
    {61, u"SE_MULTI_LINE_TITLE_CMNT"},
    {62, u"SE_MULTI_LINE_NON_TITLE_CMNT"},
    {63, u"SE_DECLRTR_SUB_ENTITY"},
    {64, u"SE_SUB_ENTITY_CMNT"},
    {65, u"SE_SINGLE_LINE_COMMENTED_OUT_CODE"},
    {66, u"SE_LAST_GOOD_TKN_IN_SI"},
    {252, u"SE_FOR_PROB_PHRASE"},
    {253, u"SE_NO_ENTITY"},
    {254, u"SE_BOF"},
    {255, u"SE_EOF"},
};

const CodeName k_line_marker[] = {
    {0, u"LPA_BLANK_LINE"},
    {-1, u"LT_CONT_ENTITY"},
    {-2, u"LPA_COMMENT_LINE"},
    {-4, u"LT_AE_START"},
    {-5, u"LT_AE_CONT_ENTITY"},
};

const WCHAR* const k_data_type[46] = {
    u"DT_BLANK",
    u"DT_VOID",
    u"DT_TYPED_WITH_ENUM_TAG",
    u"DT_ENUM_CONST",
    u"DT_BIT_SGND",
    u"DT_BIT_FIELD",
    u"DT_BIT_UNSG",
    u"DT_BIT_FIELD_OTHER",
    u"DT_CHAR_SGND",
    u"DT_CHAR",
    u"DT_CHAR_UNSG",
    u"DT_SHORT_INT",
    u"DT_SHORT_INT_UNSG",
    u"DT_INT",
    u"DT_INT_UNSG",
    u"DT_LONG_INT",
    u"DT_LONG_INT_UNSG",
    u"DT_LONG_INT",
    u"DT_LONG_INT_UNSG",
    u"DT_FLOAT",
    u"DT_DOUBLE",
    u"DT_LONG_DOUBLE",
    u"DT_INT_CONST",
    u"DT_CHAR_CONST",
    u"DT_FLOAT_CONST",
    u"DT_TYPED_WITH_TD",
    u"DT_TYPED_WITH_SU_TAG",
    u"DT_PTR_TO_PRMTV",
    u"DT_STRUCT_TAG",
    u"DT_UNION_TAG",
    u"DT_ENUM_TAG",
    u"DT_SUSPTD_TYPE",
    u"DT_PTR_TO",
    u"DT_TD_NAME_PRMTV",
    u"DT_TD_NAME",
    u"DT_FN_RETNG",
    u"DT_ARRAY_OF",
    u"DT_STRING_CONST",
    u"DT_TD_USING_SU_TAG",
    u"DT_SUSPTD_TYPE_USING_SU_TAG",
    u"DT_TD_USING_ENUM_TAG",
    u"DT_TD_USING_TD_NAME",
    u"DT_LABEL",
    u"DT_DEF1_NAME",
    u"DT_DEF2_NAME",
    u"DT_UNDEF_NAME",
};

const WCHAR* const k_data_type_short[46] = {
    u"blank",
    u"Void",
    u"typWEnmTag",
    u"EnmConst",
    u"S_BitFld",
    u"BitFld",
    u"U_BitFld",
    u"U_OtherBitFld",
    u"S_Char",
    u"Char",
    u"U_Char",
    u"Sh_Int",
    u"U_Sh_Int",
    u"Int",
    u"U_Int",
    u"Ln_Int",
    u"U_Ln_Int",
    u"Ln_Ln_Int",
    u"U_Ln_Ln_Int",
    u"Float",
    u"Doubl",
    u"Ln_Doubl",
    u"Cnst_Int",
    u"Cnst_Char",
    u"Cnst_Float",
    u"typWTyDf",
    u"typWSUtag",
    u"ptr2prmtv",
    u"strctTAG",
    u"unionTAG",
    u"enumTAG",
    u"suspctd_type",
    u"ptr2",
    u"tdNamPrmt",
    u"tdName",
    u"FNrtng",
    u"arrOf",
    u"StrConst",
    u"TdUsngSUtag",
    u"TdSuspctUTd",
    u"TdUsngEnmTag",
    u"TdUsngTdNam",
    u"Label",
    u"Def1Nam",
    u"Def2Nam",
    u"UndefNam",
};

const WCHAR* const k_list_kind[19] = {
    u"EMPTY",
    u"UndeclUndef",
    u"StrCnstObjLst",
    u"NumCnstObjLst",
    u"SIObjLst",
    u"ComponntLst",
    u"ParameterLst",
    u"LabelLst",
    u"LangExtnLst",
    u"GuesserObjLst",
    u"GusserObjLst_2",
    u"ImplctPrpLst",
    u"ImplctNonPrpObjLst",
    u"IncldFlDbLst",
    u"DummyObjLst",
    u"GloblObjLst",
    u"PRPObjLst",
    u"LocalObjLst",
    u"FunLclLst",
};

const WCHAR* const k_token_code[128] = {
    nullptr,
    nullptr,
    u"CD_DEFINE",
    u"CD_ELIF",
    u"CD_ENDIF",
    u"CD_ERROR",
    u"CD_IFDEF",
    u"CD_IFNDEF",
    u"CD_INCLUDE",
    u"CD_LINE",
    u"CD_PRAGMA",
    u"CD_UNDEF",
    u"KY__CDECL",
    u"KY__CS",
    u"KY__DS",
    u"KY__ES",
    u"KY__FAR",
    u"KY__HUGE",
    u"KY__INTERRUPT",
    u"KY__NEAR",
    u"KY__PASCAL",
    u"KY__SEG",
    u"KY__SS",
    u"KY_AUTO",
    u"KY_BREAK",
    u"KY_CASE",
    u"KY_CDECL",
    u"KY_CHAR",
    u"KY_CONST",
    u"KY_CONTINUE",
    u"KY_DEFAULT",
    u"KY_DO",
    u"KY_DOUBLE",
    u"KY_ELSE",
    u"KY_ENUM",
    u"KY_EXTERN",
    u"KY_FAR",
    u"KY_FLOAT",
    u"KY_FOR",
    u"KY_GOTO",
    u"KY_HUGE",
    u"KY_IF",
    u"KY_INT",
    u"KY_INTERRUPT",
    u"KY_LONG",
    u"KY_NEAR",
    u"KY_PASCAL",
    u"KY_REENTRANT",
    u"KY_REGISTER",
    u"KY_RETURN",
    u"KY_SHORT",
    u"KY_SIGNED",
    u"KY_SIZEOF",
    u"KY_STATIC",
    u"KY_STRUCT",
    u"KY_SWITCH",
    u"KY_TYPEDEF",
    u"KY_UNION",
    u"KY_UNSIGNED",
    u"KY_USING",
    u"KY_VOID",
    u"KY_VOLATILE",
    u"KY_WHILE",
    u"LOGI_NEG",
    u"POUND_SGN",
    u"MODULUS",
    u"AMPER",
    u"L_PAR",
    u"R_PAR",
    u"ASTER",
    u"PLUS",
    u"COMMA",
    u"MINUS",
    u"PERIOD/STRCT_MMBR/F_EXT_PRFX",
    u"DIVISION",
    u"COLON",
    u"SEMI_COL",
    u"L_ANG_BRKT/LSS_THN",
    u"EQLS",
    u"R_ANG_BRKT/GRT_THN",
    u"QUESTN_MARK",
    u"L_BRKT",
    u"R_BRKT",
    u"BTW_XOR",
    u"L_BRACE",
    u"BTW_OR",
    u"R_BRACE",
    u"ONES_COMPL",
    u"UN_EQUAL",
    u"DBL_HASH",
    u"MODULO_ASGN",
    u"LOGI_AND",
    u"BTW_AND_ASGN",
    u"MULT_ASGN",
    u"INCR_BY_ONE",
    u"INCR_ASGN",
    u"DECR_BY_ONE",
    u"DECR_ASGN",
    u"STRUCT_PTR_OP",
    u"DIV_ASGN",
    u"LF_SH",
    u"L_OR_E",
    u"EQLITY",
    u"GR_OR_E",
    u"RT_SH",
    u"BTW_XOR_ASGN",
    u"BTW_OR_ASGN",
    u"LOGI_OR",
    u"ELLIPSIS",
    u"LF_SH_ASGN",
    u"RT_SH_ASGN",
    u"IDFR",
    u"STRING",
    u"CHAR_CONST",
    u"INT_CONST",
    u"INT_CONST_U",
    u"INT_CONST_L",
    u"INT_CONST_L_U",
    u"FLOAT_CONST",
    u"FLOAT_CONST_D",
    u"FLOAT_CONST_L_D",
    u"ENUM_CONST",
    u"OPRTR_defined",
    u"UNF_STR",
    u"UNIDENTFD",
    u"ST_CMT_DELIM",
    u"END_CMT_DELIM",
    u"SPCL_IGNRBL_TKN",
};

const WCHAR* const k_grammar_node[118] = {
    u"ABSTRCT_DECLRTR",
    u"ADD",
    u"AND_OPER",
    u"ARG_EXPR_LIST",
    u"ASSIGN_EXPR",
    u"BREAK",
    u"CASE_LABEL",
    u"CAST",
    u"CMPND_STTMNT0",
    u"CMPND_STTMNT1",
    u"CMPND_STTMNT2",
    u"CMPND_STTMNT3",
    u"COND_EXPR",
    u"CONST_EXPR",
    u"CONTINUE",
    u"DDIDENT2",
    u"DECL1",
    u"DECL2",
    u"DECLRTN_LST",
    u"DECLRTN_SPCFRS",
    u"DECLRTR",
    u"DEF_LABEL",
    u"DIV_OP",
    u"DO_WHILE_STTMNT",
    u"DRECT_ABSTRCT_DECLRTR_0",
    u"DRECT_ABSTRCT_DECLRTR_1",
    u"DRECT_ABSTRCT_DECLRTR_2",
    u"DRECT_ABSTRCT_DECLRTR_3",
    u"DRECT_DECLRTR_1",
    u"DRECT_DECLRTR_2",
    u"DRECT_DECLRTR_3",
    u"DUMMY",
    u"ENUM_SPCFR",
    u"ENUMRTR",
    u"ENUMRTR_LST",
    u"EQUAL",
    u"EXPR_LIST",
    u"EXPRSN_STTMNT",
    u"FOR_STTMNT",
    u"FUN_CALL0",
    u"FUN_CALL1",
    u"FUN_DECL1",
    u"FUN_DECL2",
    u"FUN_DECL3",
    u"FUN_DECL4",
    u"FUN_DECL5",
    u"FUN_DECL6",
    u"FUN_DECL7",
    u"FUN_DECL8",
    u"GO_STTMNT",
    u"GTR",
    u"GTR_EQ",
    u"IDFR_LST",
    u"IF_ELSE_STTMNT",
    u"IF_STTMNT",
    u"INDEX_EXPR",
    u"INIT_DECLRTR_LST",
    u"INIT_DECLRTR",
    u"INITIALIZER1",
    u"INITIALIZER2",
    u"INIT_LST",
    u"LBLD_STTMNT",
    u"LESS",
    u"LESS_EQ",
    u"LOG_AND",
    u"LOG_OR",
    u"LSHIFT",
    u"MOD_IDFR",
    u"MODFR_LST",
    u"MOD_OP",
    u"MPY",
    u"NEQUAL",
    u"NULL_EXPRSN",
    u"OR_OPER",
    u"P_EXPR",
    u"PARAM_DECLRTN_1",
    u"PARAM_DECLRTN_2",
    u"PARAM_LST",
    u"PARAM_LST_INDEF",
    u"PARAM_TYPE_LST",
    u"POINTER",
    u"PRE_DECR",
    u"PRE_INCR",
    u"PROCESSED",
    u"POST_DECR",
    u"POST_INCR",
    u"RETURN0",
    u"RETURN1",
    u"RSHIFT",
    u"SIZEOF_EXPR",
    u"SIZEOF_TYPE",
    u"SPCFR_QLFR_LST",
    u"STRUCT_DECLRTN",
    u"STRUCT_DECLRTN_LST",
    u"STRUCT_DECLRTR",
    u"STRUCT_DECLRTR_LST",
    u"STRUCT_EXPR",
    u"STRUCT_OR_UNION_SPCFR",
    u"STRUCT_P_EXPR",
    u"STTMNT_LST",
    u"SUB",
    u"SWITCH_STTMNT",
    u"TYPEDEF_NAME",
    u"TYPE_NAME",
    u"TYPE_QLFR_LST",
    u"UNARY_OP",
    u"WHILE_STTMNT",
    u"XLATN_UNIT_LST",
    u"XOR_OPER",
    u"STORAGE_CLASS_SPCFR",
    u"TYPE_SPCFR",
    u"TYPE_QLFR",
    u"DIRECT_DECLARATOR",
    u"FUN_EXTN_LIST",
    u"FUN_EXTN_USING",
    u"FUN_EXTN_INTERRUPT",
    u"FUN_EXTN_LIST_RNTRNT",
    u"FUN_EXTN_LIST1",
};

const signed char k_token_terminal[110] = {
    LR__CDECL,  // KY__CDECL
    LR__CS,  // KY__CS
    LR__DS,  // KY__DS
    LR__ES,  // KY__ES
    LR__FAR,  // KY__FAR
    LR__HUGE,  // KY__HUGE
    LR__INTERRUPT,  // KY__INTERRUPT
    LR__NEAR,  // KY__NEAR
    LR__PASCAL,  // KY__PASCAL
    LR__SEG,  // KY__SEG
    LR__SS,  // KY__SS
    LR_AUTO,  // KY_AUTO
    LR_BREAK,  // KY_BREAK
    LR_CASE,  // KY_CASE
    LR_CDECL,  // KY_CDECL
    LR_CHAR,  // KY_CHAR
    LR_CONST,  // KY_CONST
    LR_CONTINUE,  // KY_CONTINUE
    LR_DEFAULT,  // KY_DEFAULT
    LR_DO,  // KY_DO
    LR_DOUBLE,  // KY_DOUBLE
    LR_ELSE,  // KY_ELSE
    LR_ENUM,  // KY_ENUM
    LR_EXTERN,  // KY_EXTERN
    LR_FAR,  // KY_FAR
    LR_FLOAT,  // KY_FLOAT
    LR_FOR,  // KY_FOR
    LR_GOTO,  // KY_GOTO
    LR_HUGE,  // KY_HUGE
    LR_IF,  // KY_IF
    LR_INT,  // KY_INT
    LR_INTERRUPT,  // KY_INTERRUPT
    LR_LONG,  // KY_LONG
    LR_NEAR,  // KY_NEAR
    LR_PASCAL,  // KY_PASCAL
    LR_REENTRANT,  // KY_REENTRANT
    LR_REGISTER,  // KY_REGISTER
    LR_RETURN,  // KY_RETURN
    LR_SHORT,  // KY_SHORT
    LR_SIGNED,  // KY_SIGNED
    LR_SIZEOF,  // KY_SIZEOF
    LR_STATIC,  // KY_STATIC
    LR_STRUCT,  // KY_STRUCT
    LR_SWITCH,  // KY_SWITCH
    LR_TYPEDEF,  // KY_TYPEDEF
    LR_UNION,  // KY_UNION
    LR_UNSIGNED,  // KY_UNSIGNED
    LR_USING,  // KY_USING
    LR_VOID,  // KY_VOID
    LR_VOLATILE,  // KY_VOLATILE
    LR_WHILE,  // KY_WHILE
    LR_LOGI_NEG,  // LOGI_NEG
    LR_POUND_SGN,  // POUND_SGN
    LR_MODULUS,  // MODULUS
    LR_AMPER,  // AMPER
    LR_L_PAR,  // L_PAR
    LR_R_PAR,  // R_PAR
    LR_ASTER,  // ASTER
    LR_PLUS,  // PLUS
    LR_COMMA,  // COMMA
    LR_MINUS,  // MINUS
    LR_PERIOD,  // PERIOD
    LR_DIVISION,  // DIVISION
    LR_COLON,  // COLON
    LR_SEMI_COL,  // SEMI_COL
    LR_L_ANG_BRKT,  // L_ANG_BRKT
    LR_EQLS,  // EQLS
    LR_R_ANG_BRKT,  // R_ANG_BRKT
    LR_QUESTN_MARK,  // QUESTN_MARK
    LR_L_BRKT,  // L_BRKT
    LR_R_BRKT,  // R_BRKT
    LR_BTW_XOR,  // BTW_XOR
    LR_L_BRACE,  // L_BRACE
    LR_BTW_OR,  // BTW_OR
    LR_R_BRACE,  // R_BRACE
    LR_ONES_COMPL,  // ONES_COMPL
    LR_UN_EQUAL,  // UN_EQUAL
    LR_DBL_HASH,  // DBL_HASH
    LR_MODULO_ASGN,  // MODULO_ASGN
    LR_LOGI_AND,  // LOGI_AND
    LR_BTW_AND_ASGN,  // BTW_AND_ASGN
    LR_MULT_ASGN,  // MULT_ASGN
    LR_INCR_BY_ONE,  // INCR_BY_ONE
    LR_INCR_ASGN,  // INCR_ASGN
    LR_DECR_BY_ONE,  // DECR_BY_ONE
    LR_DECR_ASGN,  // DECR_ASGN
    LR_STRUCT_PTR_OP,  // STRUCT_PTR_OP
    LR_DIV_ASGN,  // DIV_ASGN
    LR_LF_SH,  // LF_SH
    LR_L_OR_E,  // L_OR_E
    LR_EQLITY,  // EQLITY
    LR_GR_OR_E,  // GR_OR_E
    LR_RT_SH,  // RT_SH
    LR_BTW_XOR_ASGN,  // BTW_XOR_ASGN
    LR_BTW_OR_ASGN,  // BTW_OR_ASGN
    LR_LOGI_OR,  // LOGI_OR
    LR_ELLIPSIS,  // ELLIPSIS
    LR_LF_SH_ASGN,  // LF_SH_ASGN
    LR_RT_SH_ASGN,  // RT_SH_ASGN
    LR_IDFR,  // IDFR
    LR_STRING,  // STRING
    LR_CHAR_CONST,  // CHAR_CONST
    LR_INT_CONST,  // INT_CONST
    LR_INT_CONST,  // INT_CONST_U
    LR_INT_CONST,  // INT_CONST_L
    LR_INT_CONST,  // INT_CONST_L_U
    LR_FLOAT_CONST,  // FLOAT_CONST
    LR_FLOAT_CONST,  // FLOAT_CONST_D
    LR_FLOAT_CONST,  // FLOAT_CONST_L_D
    LR_ENUM_CONST,  // ENUM_CONST
};

}  // namespace

int db_token_terminal(int code) {
    if (code < KY__CDECL || code > ENUM_CONST) return -1;
    return k_token_terminal[code - KY__CDECL];
}

const WCHAR* dbg_crossing_line_kind_name(int kind) {
    if (kind >= LT_FIRST_CRLN_KIND && kind <= LT_KIND_LAST) return k_line_kind[kind];
    return u"Out or range";
}

const WCHAR* dbg_line_kind_name(int kind) {
    if (kind >= LT_NULL_PPD && kind <= LINE_TKN_HOLE) return k_line_kind[kind];
    return dbg_crossing_line_kind_name(kind);
}

const WCHAR* dbg_line_kind_short_name(int kind) {
    if (kind >= 0 && kind <= LT_KIND_LAST) return k_line_kind_short[kind];
    return u"No lt";
}

const WCHAR* dbg_statement_kind_short_name(int kind) {
    if (kind >= 0 && kind <= LT_LAST_STATEMENT_KIND) return k_line_kind_short[kind];
    return u"No Entity";
}

const WCHAR* dbg_entity_kind_name(int kind) {
    if (kind >= 0 && kind <= LT_LAST_STATEMENT_KIND) return k_line_kind_short[kind];
    for (const CodeName& e : k_entity_kind)
        if (e.code == kind) return e.name;
    return nullptr;
}

const WCHAR* dbg_line_marker_name(int marker) {
    for (const CodeName& e : k_line_marker)
        if (e.code == marker) return e.name;
    return nullptr;
}

const WCHAR* dbg_data_type_name(int code) {
    if (code >= 0 && code <= DT_UNDEF_NAME) return k_data_type[code];
    if (code == DT_MACRO_PARAM_NUM) return u"DT_MACRO_PARAM_NUM";
    if (code == DT_MACRO_PARAM_SUBSTD) return u"DT_MACRO_PARAM_SUBSTD";
    return u"Out or range";
}

const WCHAR* dbg_data_type_short_name(int code) {
    if (code >= 0 && code <= DT_UNDEF_NAME) return k_data_type_short[code];
    if (code == DT_MACRO_PARAM_NUM || code == DT_MACRO_PARAM_SUBSTD) return dbg_data_type_name(code);
    if (code >= 130 && code <= 141) return u"PTs";
    if (code >= 149 && code <= 179) return u"Phrase type";
    return u"No data type";
}

const WCHAR* dbg_list_kind_name(int kind) {
    if (kind >= 0 && kind <= FunLclLst) return k_list_kind[kind];
    return u"No list type";
}

const WCHAR* dbg_token_code_name(int code) {
    if (code >= 0 && code <= TK_LAST_CODE) return k_token_code[code];
    return nullptr;
}

const WCHAR* dbg_grammar_symbol_name(int kind) {
    if (kind < GN_FIRST) return dbg_token_code_name(kind);
    if (kind <= GN_LAST) return k_grammar_node[kind - GN_FIRST];
    return nullptr;
}

const WCHAR* dbg_token_code_name_fwd(int code) { return dbg_token_code_name(code); }
const WCHAR* dbg_grammar_symbol_name_fwd(int kind) { return dbg_grammar_symbol_name(kind); }
