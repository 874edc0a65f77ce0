#include "plink_links.h"

#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "lt_navigation.h"
#include "pred_codes.h"
#include "tkn_access.h"

bool pos_is_word_char(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'$' || c >= 0x80;
}

bool pos_is_whole_word(const std::u16string& text, std::size_t at, std::size_t length) {
    if (at > 0 && pos_is_word_char(text[at - 1])) return false;
    if (at + length < text.size() && pos_is_word_char(text[at + length])) return false;
    return true;
}

namespace {

// For each column of the text: true inside a string or character literal.
std::vector<bool> literal_columns(const std::u16string& text) {
    std::vector<bool> in(text.size(), false);
    char16_t quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (quote != 0) {
            in[i] = true;
            if (c == u'\\' && i + 1 < text.size()) {
                in[++i] = true;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            in[i] = true;
        } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            break;
        }
    }
    return in;
}

bool is_directive(int kind) { return kind >= LT_NULL_PPD && kind <= LT_CC_ENDIF; }

std::u16string token_name(const TokenRecord* r) { return r != nullptr && r->name != nullptr ? r->name : u""; }

// The object tokens that the statement's entries name, in entry order.
std::vector<int> statement_objects(FileRecord* f, const LtCursor& c) {
    std::vector<int> out;
    const LtBlock* b = lt_block_at(c.block);
    if (b == nullptr) return out;
    for (int i = c.entry_index + 1; i < b->used; ++i) {
        const LtEntry& e = b->entries[i];
        if (e.flags & LTF_START) break;
        if (!pred_lt_entry_is_token(e.kind, e.flags)) continue;
        if (tkn_get_record(f, e.value) == nullptr) continue;
        out.push_back(e.value);
    }
    return out;
}

int list_of_token(FileRecord* f, int number) {
    if (f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].list;
}

// Where the last link was made: later names on that line are sought after it.
struct SearchPosition {
    int line = -1;
    int column = 0;
};

void link_statement_objects(PlinkPublisher* pub, FileRecord* f, const LtCursor& c,
                            const std::vector<DbqToken>& toks, SearchPosition* pos) {
    std::vector<int> objects = statement_objects(f, c);
    std::size_t p = 0;  // next parser token
    int line = c.line, column = pos->line == c.line ? pos->column : 0;
    for (int number : objects) {
        int list = list_of_token(f, number);
        if (list == 1 || list == 2) continue;  // string and numeric constants
        TokenRecord* r = tkn_get_record(f, number);
        std::u16string name = token_name(r);
        if (name.empty()) continue;
        for (; p < toks.size(); ++p) {
            if (toks[p].code != IDFR || toks[p].text != name) continue;
            // the name's place in the text image, from the search position on
            int found_line = -1, at = -1;
            for (int l = line; l <= c.last_line && pub->text_image != nullptr && l < pub->text_image->count; ++l) {
                at = pos_find_name_in_text_line(dbq_line_text(pub->text_image, l), l == line ? column : 0, name);
                if (at >= 0) {
                    found_line = l;
                    break;
                }
            }
            if (found_line < 0) continue;
            SourceLink link = {at, at + static_cast<int>(name.size()) - 1, number, 0};
            db_settle_list_marks(f);
            const ObjectList& ol = f->object_lists[list];
            PredTokenView view = {list, ol.kind, ol.flags, r->flags, r->data_type};
            if (pred_token_is_undeclared(view)) link.flags |= SLF_UNDECLARED;
            if (ol.kind != DummyObjLst && f->token_index->entries[number].line == c.line) {
                if (r->data_type == DT_STRUCT_TAG || r->data_type == DT_UNION_TAG || r->data_type == DT_ENUM_TAG)
                    link.flags |= SLF_TAG_DECLARED;
                else if ((r->flags & TKF_HAS_FUNCTION) && (r->attributes & 0x80))
                    link.flags |= SLF_DEFINED;
                else
                    link.flags |= SLF_DECLARED;
            }
            if (pub->add_link != nullptr) pub->add_link(pub->context, found_line, link);
            line = found_line;
            column = link.end_col + 1;
            pos->line = line;
            pos->column = column;
            ++p;
            break;
        }
    }
}

void link_include_line(PlinkPublisher* pub, const LtCursor& c, const std::vector<DbqToken>& toks) {
    // include "name" / include < name >: the token after the directive word,
    // or the one after '<'
    std::size_t k = 0;
    while (k < toks.size() && toks[k].code != CD_INCLUDE) ++k;
    ++k;
    if (k < toks.size() && toks[k].code == L_ANG_BRKT) ++k;
    if (toks.size() <= k) return;
    std::u16string name = toks[k].text;
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
    if (name.empty() || pub->text_image == nullptr) return;
    std::u16string text = dbq_line_text(pub->text_image, c.line);
    std::size_t at = text.find(name);
    if (at == std::u16string::npos) return;
    SourceLink link = {static_cast<int>(at), static_cast<int>(at + name.size()) - 1,
                       pos_included_file_of_line(c.line), SLF_INCLUDE};
    if (pub->add_link != nullptr) pub->add_link(pub->context, c.line, link);
}

}  // namespace

bool pos_statement_is_linkable(int kind, std::uint32_t start_flags) {
    if (is_directive(kind)) {
        switch (kind) {
        case LT_CC_UNDEF: case LT_INCLDD_FILE1: case LT_INCLDD_FILE2: case LT_INCLDD_FILE3:
        case LT_CC_IF: case LT_CC_IFDEF: case LT_CC_IFNDEF: case LT_CC_ELIF:
            return true;
        default:
            return false;
        }
    }
    if (start_flags & LTF_MORE_ON_LINE) return true;
    if (kind < LT_NULL_EXPR_STMT || kind > LT_UNMATCHED_ELSE) return true;
    switch (kind) {
    case LT_NULL_EXPR_STMT: case LT_ELSE_STMT: case LT_DEFLBL_STMT: case LT_CONT_STMT: case LT_BRK_STMT:
    case LT_L_BRACE_MATCHED: case LT_R_BRACE_MATCHED: case LT_L_BRACE_UNMATCHED: case LT_R_BRACE_UNMATCHED:
    case LT_UNMATCHED_ELSE:
        return false;
    default:
        return true;
    }
}

int pos_included_file_of_line(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr) return -1;
    for (int l = OL_FIRST_COLLECTED; l < f->list_count; ++l) {
        const ObjectList& ol = f->object_lists[l];
        if (ol.kind == IncldFlDbLst && ol.first_line == line) return ol.file_index;
    }
    return -1;
}

int pos_find_name_in_text_line(const std::u16string& text, int column, const std::u16string& name) {
    if (name.empty() || column < 0) return -1;
    std::vector<bool> literal = literal_columns(text);
    std::size_t from = static_cast<std::size_t>(column);
    while (from <= text.size()) {
        std::size_t at = text.find(name, from);
        if (at == std::u16string::npos) return -1;
        if (!literal[at] && pos_is_whole_word(text, at, name.size())) return static_cast<int>(at);
        from = at + 1;
    }
    return -1;
}

void pos_publish_statement_links(PlinkPublisher* pub, FileRecord* f) {
    if (pub == nullptr || f == nullptr) return;
    DbqCurrentFile scope(f);
    std::vector<DbqStatementTokens> statements;
    dbq_statement_tokens(&statements);
    SearchPosition pos;
    for (const DbqStatementTokens& st : statements) {
        if (pub->pump != nullptr && pub->pump(pub->context) != 0) break;
        const LtCursor& c = st.cursor;
        if (!pos_statement_is_linkable(c.kind, c.entry_flags)) continue;
        if (c.kind == LT_INCLDD_FILE1 || c.kind == LT_INCLDD_FILE2)
            link_include_line(pub, c, st.tokens);
        else
            link_statement_objects(pub, f, c, st.tokens, &pos);
    }
}
