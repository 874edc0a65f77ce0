#include "gram_test_source.h"

#include <cctype>
#include <cstring>
#include <map>

#include "db_enums.h"
#include "err_record.h"

GramTestSource* GramTestSource::current = nullptr;

namespace {

const std::map<std::string, int>& keywords() {
    static const std::map<std::string, int> k = {
        {"_cdecl", KY__CDECL}, {"_far", KY__FAR},       {"_near", KY__NEAR},     {"auto", KY_AUTO},
        {"break", KY_BREAK},   {"case", KY_CASE},       {"cdecl", KY_CDECL},     {"char", KY_CHAR},
        {"const", KY_CONST},   {"continue", KY_CONTINUE}, {"default", KY_DEFAULT}, {"do", KY_DO},
        {"double", KY_DOUBLE}, {"else", KY_ELSE},       {"enum", KY_ENUM},       {"extern", KY_EXTERN},
        {"far", KY_FAR},       {"float", KY_FLOAT},     {"for", KY_FOR},         {"goto", KY_GOTO},
        {"huge", KY_HUGE},     {"if", KY_IF},           {"int", KY_INT},         {"interrupt", KY_INTERRUPT},
        {"long", KY_LONG},     {"near", KY_NEAR},       {"pascal", KY_PASCAL},   {"reentrant", KY_REENTRANT},
        {"register", KY_REGISTER}, {"return", KY_RETURN}, {"short", KY_SHORT},   {"signed", KY_SIGNED},
        {"sizeof", KY_SIZEOF}, {"static", KY_STATIC},   {"struct", KY_STRUCT},   {"switch", KY_SWITCH},
        {"typedef", KY_TYPEDEF}, {"union", KY_UNION},   {"unsigned", KY_UNSIGNED}, {"using", KY_USING},
        {"void", KY_VOID},     {"volatile", KY_VOLATILE}, {"while", KY_WHILE},
    };
    return k;
}

// Longest first.
const std::vector<std::pair<std::string, int>>& operators() {
    static const std::vector<std::pair<std::string, int>> ops = {
        {"...", ELLIPSIS}, {"<<=", LF_SH_ASGN}, {">>=", RT_SH_ASGN}, {"->", STRUCT_PTR_OP}, {"++", INCR_BY_ONE},
        {"--", DECR_BY_ONE}, {"<<", LF_SH}, {">>", RT_SH}, {"<=", L_OR_E}, {">=", GR_OR_E}, {"==", EQLITY},
        {"!=", UN_EQUAL}, {"&&", LOGI_AND}, {"||", LOGI_OR}, {"*=", MULT_ASGN}, {"/=", DIV_ASGN},
        {"%=", MODULO_ASGN}, {"+=", INCR_ASGN}, {"-=", DECR_ASGN}, {"&=", BTW_AND_ASGN}, {"^=", BTW_XOR_ASGN},
        {"|=", BTW_OR_ASGN}, {"##", DBL_HASH}, {"!", LOGI_NEG}, {"#", POUND_SGN}, {"%", MODULUS},
        {"&", AMPER}, {"(", L_PAR}, {")", R_PAR}, {"*", ASTER}, {"+", PLUS}, {",", COMMA}, {"-", MINUS},
        {".", PERIOD}, {"/", DIVISION}, {":", COLON}, {";", SEMI_COL}, {"<", L_ANG_BRKT}, {"=", EQLS},
        {">", R_ANG_BRKT}, {"?", QUESTN_MARK}, {"[", L_BRKT}, {"]", R_BRKT}, {"^", BTW_XOR}, {"{", L_BRACE},
        {"|", BTW_OR}, {"}", R_BRACE}, {"~", ONES_COMPL},
    };
    return ops;
}

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int next_token(ExprNode* rec, std::uint16_t* status, std::int32_t* position) {
    GramTestSource* src = GramTestSource::current;
    if (!src || src->read >= static_cast<int>(src->tokens.size())) return LR_STOP;
    int i = src->read++;
    TestToken& t = src->tokens[i];
    rec->kind = rec->symbol_kind = static_cast<std::uint16_t>(t.code);
    rec->child_flags = 2;
    rec->left.text = const_cast<char16_t*>(t.text.c_str());
    rec->first_covered = rec->last_covered = rec->first_own = rec->last_own = i;
    rec->flag_word = static_cast<std::uint16_t>(t.flags);
    *status = t.status;
    position[0] = 0;
    position[1] = i;
    return t.terminal ? t.terminal : db_token_terminal(t.code);
}

std::uint32_t* ptoken_flags(int index) {
    GramTestSource* src = GramTestSource::current;
    if (!src || index < 0 || index >= static_cast<int>(src->tokens.size())) return nullptr;
    return &src->tokens[index].flags;
}

const char16_t* ptoken_text(int index) {
    GramTestSource* src = GramTestSource::current;
    if (!src || index < 0 || index >= static_cast<int>(src->tokens.size())) return nullptr;
    return src->tokens[index].text.c_str();
}

int commit(int line_kind) {
    GramTestSource* src = GramTestSource::current;
    int first = g_gram_stack_base + 1;
    const ExprNode* n = first <= g_gram_stack_top ? g_parse_node_stack[first] : nullptr;
    src->commits.push_back({line_kind, g_stmt_first_token, g_stmt_last_token, gram_dump(n), n});
    return 0;
}

}  // namespace

std::vector<TestToken> gram_test_tokenize(const std::string& text) {
    std::vector<TestToken> out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) { ++i; continue; }
        size_t j = i;
        if (std::isalpha(c) || c == '_') {
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            std::string w = text.substr(i, j - i);
            auto k = keywords().find(w);
            out.push_back({k != keywords().end() ? k->second : IDFR, widen(w)});
        } else if (std::isdigit(c)) {
            while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
            out.push_back({INT_CONST, widen(text.substr(i, j - i))});
        } else if (c == '"' || c == '\'') {
            ++j;
            while (j < text.size() && text[j] != static_cast<char>(c)) j += text[j] == '\\' ? 2 : 1;
            ++j;
            out.push_back({c == '"' ? STRING : CHAR_CONST, widen(text.substr(i, j - i))});
        } else {
            bool found = false;
            for (auto& [op, code] : operators()) {
                if (text.compare(i, op.size(), op) == 0) {
                    out.push_back({code, widen(op)});
                    j = i + op.size();
                    found = true;
                    break;
                }
            }
            if (!found) { out.push_back({UNIDENTFD, widen(text.substr(i, 1)), 0, LR_UNIDENTFD}); j = i + 1; }
        }
        i = j;
    }
    return out;
}

std::string gram_dump(const ExprNode* n) {
    if (!n) return "-";
    if (!(n->child_flags & (EXPR_HAS_LEFT | EXPR_HAS_RIGHT))) {
        if (const char16_t* t = gram_text(n)) {
            std::string s;
            for (const char16_t* p = t; *p; ++p) s += static_cast<char>(*p);
            if (n->kind >= GN_FIRST) {
                const char16_t* name = dbg_grammar_symbol_name(n->kind);
                std::string k;
                for (const char16_t* p = name; p && *p; ++p) k += static_cast<char>(*p);
                return k + ":" + s;
            }
            return s;
        }
    }
    std::string k;
    for (const char16_t* p = dbg_grammar_symbol_name(n->kind); p && *p; ++p) k += static_cast<char>(*p);
    if (k.empty()) k = std::to_string(n->kind);
    return k + "(" + gram_dump(gram_left(n)) + "," + gram_dump(gram_right(n)) + ")";
}

GramTestSource::GramTestSource(const std::string& text) : tokens(gram_test_tokenize(text)) {
    current = this;
    GramHooks& h = gram_hooks();
    h = GramHooks{};
    h.next_token = next_token;
    h.ptoken_flags = ptoken_flags;
    h.ptoken_text = ptoken_text;
    h.commit = commit;
    par_clear_lookahead_flags();
    expr_reset_node_pool();
    gram_use_compiled_start_states();
    g_parse_options = 0;
    g_parse_flags = 0;
    g_construction_mode = 0;
    g_gram_stack_base = 0;
    ErrorRecord* rec = nullptr;
    if (!err_current()) {
        err_tls_alloc();
        err_thread_attach(&rec);
    }
    err_reset();
}

GramTestSource::~GramTestSource() {
    gram_hooks() = GramHooks{};
    gram_typedef_names_clear();
    par_clear_lookahead_flags();
    current = nullptr;
}

int GramTestSource::parse_slot(int slot) { return gram_run_statement(g_start_state_table[slot]); }
