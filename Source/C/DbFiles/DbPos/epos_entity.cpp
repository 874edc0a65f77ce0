#include "epos_entity.h"

#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "mdef_macro_search.h"
#include "nsrch_name_search.h"
#include "ptkn_arrays.h"
#include "sst2_collect.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"
#include "trace_stack.h"

namespace {

bool same_text(const WCHAR* a, const WCHAR* b) {
    if (a == nullptr || b == nullptr) return false;
    return db_wcscmp(a, b) == 0;
}

// The ten directive words in alphabetical order and their codes.
struct DirectiveWord {
    const char16_t* text;
    int code;
};
constexpr DirectiveWord kDirectives[] = {
    {u"define", CD_DEFINE}, {u"elif", CD_ELIF},       {u"endif", CD_ENDIF}, {u"error", CD_ERROR},
    {u"ifdef", CD_IFDEF},   {u"ifndef", CD_IFNDEF},   {u"include", CD_INCLUDE}, {u"line", CD_LINE},
    {u"pragma", CD_PRAGMA}, {u"undef", CD_UNDEF},
};

int directive_code(const WCHAR* text) {
    int lo = 0, hi = static_cast<int>(sizeof(kDirectives) / sizeof(kDirectives[0])) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = db_wcscmp(text, kDirectives[mid].text);
        if (c == 0) return kDirectives[mid].code;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

bool is_keyword(int code) { return code >= KY__CDECL && code <= KY_WHILE; }

bool is_tag_type(int dt) { return dt == DT_STRUCT_TAG || dt == DT_UNION_TAG || dt == DT_ENUM_TAG; }

// Index past a run of adjacent STRING tokens that begins at t.
int past_string_run(int t) {
    int n = g_parser_token_count;
    while (t + 1 < n && ptkn_at(t + 1)->code == STRING) ++t;
    return t;
}

bool inside(const ParserToken* p, int L, int C) {
    int L1 = p->line, C1 = p->column, L2 = p->end_line, C2 = p->end_column;
    if (L1 < L && L < L2) return true;
    if (L1 != L2) return (L == L1 && C >= C1) || (L == L2 && C <= C2 + 1);
    return L == L1 && C1 <= C && C <= C2 + 1;
}

void give_extent(EntityAt* out, const ParserToken* p) {
    out->first_line = p->line;
    out->first_col = p->column;
    out->last_line = p->end_line;
    out->last_col = p->end_column;
}

}  // namespace

bool pos_is_candidate(int code) { return code >= IDFR && code <= ENUM_CONST; }

int pos_token_list(const FileRecord* file, int token) {
    if (file == nullptr || file->token_index == nullptr || token <= 0 || token >= file->token_index->count) return -1;
    return file->token_index->entries[token].list;
}

int pos_token_line(const FileRecord* file, int token) {
    if (file == nullptr || file->token_index == nullptr || token <= 0 || token >= file->token_index->count) return -1;
    return file->token_index->entries[token].line;
}

int pos_first_nonblank_index(const LineArray* image, int line) {
    if (image == nullptr || line < 0 || line >= image->count) return 0;
    const LineRecord& r = image->lines[line];
    for (int i = 0; i < r.length; ++i)
        if (r.text[i] != u' ' && r.text[i] != u'\t') return i;
    return 0;
}

int pos_statement_tokens(const LtBlock* block, int* index, IntArray* tokens) {
    if (block == nullptr) return 0;
    int i = *index;
    while (i > 0 && i < block->used && (block->entries[i].flags & LTF_START) == 0) ++i;
    if (i <= 0 || i >= block->used) {
        *index = block->used;
        return 0;
    }
    const LtEntry& s = block->entries[i];
    if (s.kind == LT_INCLDD_FILE1 || s.kind == LT_INCLDD_FILE2 || s.kind == LT_INCLDD_FILE3) {
        *index = i + (s.value > 0 ? s.value : 1);
        return 0;
    }
    // The end of the group: statements chained by flag 0x2 with the macro
    // entries between them.
    int end = i;
    for (int guard = 0; guard < 1000000 && end < block->used; ++guard) {
        const LtEntry& e = block->entries[end];
        if ((e.flags & LTF_START) == 0) break;
        bool chained = (e.flags & LTF_MORE_ON_LINE) != 0;
        end += e.value > 0 ? e.value : 1;
        if (!chained) break;
        while (end < block->used && (block->entries[end].kind == LT_MACRO_CALL_TOKEN ||
                                     block->entries[end].kind == LT_MACRO_ARGMNT ||
                                     block->entries[end].kind == LT_MACRO_ARGMNT_COMP))
            ++end;
    }
    if (end > block->used) end = block->used;
    int tags = 0;
    FileRecord* f = g_current_file;
    for (int k = i; k < end; ++k) {
        const LtEntry& e = block->entries[k];
        if ((e.flags & (LTF_START | 0x1 | 0x10000)) != 0) continue;
        int kind = e.kind;
        if ((kind >= LT_FIRST_CRLN_KIND && kind <= LT_KIND_LAST) || (kind >= LT_IN_DBL_QUTS && kind <= LT_DEF_2_ARG) ||
            kind == LT_IMPLICIT || kind == LINE_TKN_HOLE)
            continue;
        TokenRecord* t = tkn_get_record(f, e.value);
        if (t == nullptr) continue;
        if (is_tag_type(t->data_type) && (t->flags & 0x3) != 0) {
            ++tags;
            continue;
        }
        if ((kind == LT_COMPONENT || kind == LT_PARAMETER) && t->name == nullptr) continue;
        if (intarr_append(tokens, e.value) == 0 || err_raised()) break;
    }
    *index = end;
    return tags;
}

int pos_lex_line(int first, int last, const LineArray* image) {
    if (sst2_lex_lines(image, first, last) == 0) return 0;
    int n = g_parser_token_count;
    if (n < 2) return 1;
    ParserToken* t0 = ptkn_at(0);
    if (t0->code == POUND_SGN) {
        ParserToken* t1 = ptkn_at(1);
        int code = t1->text != nullptr ? directive_code(t1->text) : 0;
        if (code != 0) t1->code = static_cast<std::uint16_t>(code);
        if (n > 2 && is_keyword(ptkn_at(2)->code)) ptkn_at(2)->code = IDFR;
        for (int i = 0; i < n; ++i) {
            ParserToken* p = ptkn_at(i);
            if (p->code == IDFR && same_text(p->text, u"defined")) p->code = OPRTR_defined;
        }
        return 1;
    }
    int saved_line = g_search_line;
    g_search_line = first;
    for (int i = 0; i < n; ++i) {
        ParserToken* p = ptkn_at(i);
        if (!is_keyword(p->code) || p->text == nullptr) continue;
        TokenRecord probe = {};
        probe.name = p->text;
        probe.number = -1;
        MdefAnswer answer = {};
        if (tkn_find_definition_of_token(&probe, &answer) != 0) p->code = IDFR;
    }
    if (err_raised()) err_reset();
    g_search_line = saved_line;
    return 1;
}

int pos_lex_statement(int first, int last, const LineArray* image) {
    if (image == nullptr || lt_line_value(first) != LT_AE_START || last >= image->count || first < 0)
        return pos_lex_line(first, last, image);
    // The lexer reads every line of the range: the lines of the area that do
    // not carry the flag are handed to it empty.
    std::vector<LineRecord> records(image->lines, image->lines + image->count);
    static const char16_t empty[] = u"";
    for (int l = first; l <= last; ++l)
        if ((records[static_cast<std::size_t>(l)].flags & 0x4000000) == 0) {
            records[static_cast<std::size_t>(l)].text = const_cast<char16_t*>(empty);
            records[static_cast<std::size_t>(l)].length = 0;
        }
    LineArray filtered = *image;
    filtered.lines = records.data();
    return pos_lex_line(first, last, &filtered);
}

std::uint16_t pos_find_entity_at(int line, int column, EntityAt* out, std::uint16_t any_file) {
    VC_TRACE(0x5E, 1);
    out->file = -1;
    out->token = -1;
    FileRecord* f = g_current_file;
    if (f == nullptr) return 0;
    int first = -1, last = -1;
    if (lt_statement_lines_at(line, &first, &last) == 0) return 0;
    int resolved = first;
    lt_resolve_ae_line(f, first, &resolved);
    int bi = lt_block_index_of_line(resolved);
    const LtBlock* b = lt_block_at(bi);
    int start = lt_line_value(resolved);
    if (b == nullptr || start <= 0) return 0;
    int index = start;
    while (index < b->used && (b->entries[index].flags & LTF_START) == 0) ++index;
    int kind = index < b->used ? b->entries[index].kind : 0;
    IntArray list{};
    if (intarr_init(&list) == 0) return 0;
    pos_statement_tokens(b, &index, &list);
    std::uint16_t result = 0;
    if (err_raised()) {
        intarr_free(&list);
        return 0;
    }
    bool lexed = false;
    int t = 0;
    int p = 0;
    if (list.count > 0 || kind == LT_DEF_1 || kind == LT_DEF_2) {
        if (pos_lex_statement(first, last, &f->line_image) == 0) {
            intarr_free(&list);
            return 0;
        }
        lexed = true;
        int n = g_parser_token_count;
        while (t < n && p < list.count) {
            ParserToken* pt = ptkn_at(t);
            TokenRecord* rec = tkn_get_record(f, list.items[p]);
            if (!pos_is_candidate(pt->code) || rec == nullptr || !same_text(pt->text, rec->name)) {
                ++t;
                continue;
            }
            if (inside(pt, line, column)) {
                out->file = db_file_index(f);
                out->token = list.items[p];
                give_extent(out, pt);
                result = 1;
                break;
            }
            if (++p >= list.count) {
                ++t;
                break;
            }
            if (pt->code == STRING) t = past_string_run(t);
            ++t;
        }
    }
    if (result == 0 && lexed && p >= list.count && (kind == LT_DEF_1 || kind == LT_DEF_2)) {
        int n = g_parser_token_count;
        for (; t < n; ++t) {
            ParserToken* pt = ptkn_at(t);
            if (!pos_is_candidate(pt->code)) continue;
            if (!inside(pt, line, column)) {
                if (pt->code == STRING) t = past_string_run(t);
                continue;
            }
            give_extent(out, pt);
            if (pt->code == IDFR || pt->code == ENUM_CONST) {
                FileRecord* df = nullptr;
                TokenRecord* d = tkn_find_identifier_declaration(pt->text, DT_BLANK, DSRCH_LOOKUP, first, &df, 1,
                                                                   DSRCH_WITH_INCLUDES);
                if (err_raised()) break;
                if (d != nullptr && df != nullptr && (any_file != 0 || df == f)) {
                    out->file = db_file_index(df);
                    out->token = d->number;
                    result = 1;
                }
            } else {
                int li = (pt->code == STRING || pt->code == CHAR_CONST) ? 1 : 2;
                const TokenBlock* tb = li < f->list_count ? f->object_lists[li].tokens : nullptr;
                if (tb != nullptr) {
                    TokenRecord probe = {};
                    probe.name = pt->text;
                    int pos = 0;
                    if (tkn_search_name_in_block(f, li, &probe, tb, &pos, -1, 0, 0) == 0 && pos >= 0 && pos < tb->count) {
                        out->file = db_file_index(f);
                        out->token = tb->tokens[pos].number;
                    }
                }
            }
            break;
        }
    }
    intarr_free(&list);
    if (result == 1) {
        FileRecord* rf = (out->file >= 0 && out->file < g_file_count) ? &g_file_records[out->file] : nullptr;
        TokenRecord* rec = tkn_get_record(rf, out->token);
        out->name_length = rec != nullptr ? db_wcslen(rec->name) : 0;
    }
    return result;
}

int pos_entity_details(int file, int token, EntityLocation* out) {
    VC_TRACE(0x5E, 2);
    FileRecord* f = (file > 0 && file < g_file_count) ? &g_file_records[file] : nullptr;
    // Follow the records that stand for a record of another file.
    for (int guard = 0; guard < 64 && f != nullptr; ++guard) {
        int li = pos_token_list(f, token);
        TokenRecord* t = tkn_get_record(f, token);
        if (t == nullptr || (li != 11 && li != 12) || t->def_file == 0 || t->def_file == -1 || t->def_token == 0 ||
            t->def_token == -1)
            break;
        if (t->def_file <= 0 || t->def_file >= g_file_count) break;
        file = t->def_file;
        token = t->def_token;
        f = &g_file_records[file];
    }
    if (f == nullptr) return 0;
    TokenRecord* t = tkn_get_record(f, token);
    if (t == nullptr || t->name == nullptr) return 0;
    if (f != g_current_file) {
        out->elsewhere = 1;
        out->name_length = db_wcslen(t->name);
        out->decl_file = file;
        out->decl_token = token;
        return 1;
    }
    out->name_length = db_wcslen(t->name);
    out->elsewhere = 0;
    int v = pos_token_list(f, token);
    if (v < 0 || v >= f->list_count) return 0;
    if ((v == 0 || v == 7) && t->use_count <= 0) return 0;
    bool member = false;
    if (v == 4) {
        member = true;
        if ((t->flags & 0x1) == 0) {
            const TokenBlock* cb = f->object_lists[4].tokens;
            int pos = f->token_index->entries[token].position;
            while (cb != nullptr && pos > 0 && (cb->tokens[pos].flags & TKF_OWNER_LINK) == 0) --pos;
            if (cb != nullptr && pos > 0) {
                int owner = cb->tokens[pos].link;
                int ol = pos_token_list(f, owner);
                if (ol >= 0) v = ol;
            }
        }
    }
    const ObjectList& list = f->object_lists[v];
    if ((t->flags & 0x1) == 0 && list.kind == DummyObjLst) {
        out->line = list.first_line;
        out->column = pos_first_nonblank_index(&f->line_image, list.first_line);
        int E = t->def_file;
        if (E >= 1 && E < g_file_count) {
            FileRecord* ef = &g_file_records[E];
            if (member) {
                TokenRecord* other = tkn_get_record(ef, t->def_token);
                int first_member = other != nullptr ? other->link : -1;
                int ml = pos_token_list(ef, first_member);
                const TokenBlock* mb = (ml >= 0 && ml < ef->list_count) ? ef->object_lists[ml].tokens : nullptr;
                if (mb != nullptr) {
                    for (int pos = ef->token_index->entries[first_member].position; pos < mb->count; ++pos) {
                        const TokenRecord& r = mb->tokens[pos];
                        if ((r.flags & TKF_DELETED) == 0 && same_text(r.name, t->name)) {
                            out->elsewhere = 1;
                            out->decl_file = E;
                            out->decl_token = r.number;
                            break;
                        }
                        if ((r.attributes & TKA_RUN_END) != 0) break;
                    }
                }
            } else {
                out->elsewhere = 1;
                out->decl_file = E;
                out->decl_token = t->def_token;
            }
        }
        return 1;
    }
    int decl = pos_token_line(f, token);
    while (decl > 0 && lt_line_value(decl) == LT_CONT_ENTITY) --decl;
    if (decl < 0) return 0;
    int last = decl;
    while (lt_line_value(last + 1) == LT_CONT_ENTITY) ++last;
    out->line = decl;
    out->column = 0;
    int bi = lt_block_index_of_line(decl);
    const LtBlock* b = lt_block_at(bi);
    int index = lt_line_value(decl);
    if (b == nullptr || index <= 0) return 0;
    IntArray list_tokens{};
    if (intarr_init(&list_tokens) == 0) return 0;
    // Every statement group of the line.
    int end = lt_statement_end_index(decl, const_cast<LtBlock*>(b));
    if (end <= index || end > b->used) end = b->used;
    while (index < end && !err_raised()) pos_statement_tokens(b, &index, &list_tokens);
    int p = -1;
    for (int i = 0; i < list_tokens.count; ++i)
        if (list_tokens.items[i] == token) {
            p = i;
            break;
        }
    int result = 0;
    if (p >= 0 && !err_raised() && pos_lex_line(decl, last, &f->line_image) != 0) {
        int seen = -1;
        for (int i = 0; i < g_parser_token_count; ++i) {
            ParserToken* pt = ptkn_at(i);
            if (!pos_is_candidate(pt->code)) continue;
            if (++seen == p) {
                out->line = pt->line;
                out->column = same_text(pt->text, t->name) ? pt->column : 0;
                result = 1;
                break;
            }
            if (pt->code == STRING) i = past_string_run(i);
        }
    }
    intarr_free(&list_tokens);
    return result;
}

int pos_entity_details_at(EntityDetailsRequest request) {
    if (request.out == nullptr) return 0;
    if (request.token == -1) {
        EntityAt at;
        if (pos_find_entity_at(request.line, request.column, &at, 1) == 0) return 0;
        request.file = at.file;
        request.token = at.token;
    }
    return pos_entity_details(request.file, request.token, request.out);
}

int pos_token_has_name(FileRecord* file, int token, const WCHAR* text) {
    if (text == nullptr || token == -1) return 0;
    TokenRecord* t = tkn_get_record(file, token);
    return t != nullptr && same_text(t->name, text) ? 1 : 0;
}

int pos_find_function_definition_line(FileRecord* file, const WCHAR* name) {
    NameBucket* bucket = tkn_name_bucket(file, name, 1);
    if (bucket == nullptr) return -1;
    for (int i = 0; i < bucket->count; ++i) {
        int number = bucket->entries[i].token;
        TokenRecord* t = tkn_get_record(file, number);
        if (t == nullptr || t->data_type != DT_FN_RETNG || (t->attributes & 0x80) == 0 || !same_text(t->name, name))
            continue;
        int li = pos_token_list(file, number);
        if (li >= 0 && li < file->list_count && file->object_lists[li].kind == GloblObjLst)
            return pos_token_line(file, number);
    }
    return -1;
}

void pos_mark_statement_as_brace(const LtCursor* c) {
    int bi = c->block >= 0 ? c->block : lt_block_index_of_line(c->line);
    LtBlock* b = lt_block_at(bi);
    int i = lt_line_value(c->line);
    if (b == nullptr || i <= 0) return;
    int end = lt_statement_end_index(c->line, b);
    if (end <= i || end > b->used) end = b->used;
    int count = 0;
    for (; i < end; ++i) {
        LtEntry& e = b->entries[i];
        if (e.kind >= 1 && e.kind <= LT_LAST_STATEMENT_KIND && ++count == c->ordinal) {
            e.kind = LT_L_BRACE_MATCHED;
            return;
        }
    }
}
