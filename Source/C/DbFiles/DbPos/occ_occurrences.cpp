#include "occ_occurrences.h"

#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "epos_entity.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "ptkn_arrays.h"
#include "tkn_access.h"
#include "trace_stack.h"

OccurrenceBuffer g_occurrences = {};

namespace {

int line_count() {
    FileRecord* f = g_current_file;
    return (f != nullptr && f->line_index != nullptr) ? f->line_index->line_count : -1;
}

bool declaring_kind(int k) {
    return k == LT_PARAMETER || k == LT_DECLARED_OBJ || k == LT_DEFINED_TAG || k == LT_COMPONENT || k == LT_PPD_IDFR;
}

bool counts_declaring(FileRecord* f, int token, const TokenRecord* t) {
    int li = pos_token_list(f, token);
    return (li == 4 && (t->flags & 0x1) == 0) || li == 5 || li >= OL_FIRST_COLLECTED;
}

// One statement group: its lines and the positions in its object-token list
// that stand for the token (macro expansions reported at their call).
struct Group {
    int first = -1;
    int last = -1;
    std::vector<int> positions;  // 0-based positions in the token list
    std::vector<int> sought;     // the token number each position must name
    bool declaring = false;
};

// Collects the group that starts at line `line`.
bool read_group(FileRecord* f, int line, int token, bool skip, Group* g) {
    int first = -1, last = -1;
    if (lt_statement_lines_at(line, &first, &last) == 0) return false;
    g->first = first;
    g->last = last;
    int bi = lt_block_index_of_line(first);
    const LtBlock* b = lt_block_at(bi);
    int start = lt_line_value(first);
    if (b == nullptr || start <= 0) return false;
    int end = lt_statement_end_index(first, const_cast<LtBlock*>(b));
    if (end <= start || end > b->used) end = b->used;
    IntArray tokens{};
    if (intarr_init(&tokens) == 0) return false;
    int index = start;
    while (index < end && !err_raised()) {
        int before = index;
        pos_statement_tokens(b, &index, &tokens);
        if (index <= before) break;
    }
    TokenRecord* t = tkn_get_record(f, token);
    bool decl_counts = t != nullptr && counts_declaring(f, token, t);
    for (int i = start; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0 || e.value != token) continue;
        if (decl_counts && declaring_kind(e.kind)) g->declaring = true;
        if ((e.flags & 0x1) != 0 && !skip) {
            // An entry of a macro call's expansion: reported at the call.
            for (int k = i - 1; k >= start; --k) {
                const LtEntry& m = b->entries[k];
                if (m.kind == LT_MACRO_CALL_TOKEN && (m.flags & (0x2 | 0x4 | 0x8)) == 0) {
                    for (int p = 0; p < tokens.count; ++p)
                        if (tokens.items[p] == m.value) {
                            g->positions.push_back(p);
                            g->sought.push_back(m.value);
                            break;
                        }
                    break;
                }
            }
        }
    }
    for (int p = 0; p < tokens.count; ++p)
        if (tokens.items[p] == token) {
            g->positions.push_back(p);
            g->sought.push_back(token);
        }
    intarr_free(&tokens);
    return !err_raised();
}

// The candidate parser tokens of the re-lexed group: index of the p-th one.
std::vector<int> candidates() {
    std::vector<int> out;
    int n = g_parser_token_count;
    for (int i = 0; i < n; ++i) {
        if (!pos_is_candidate(ptkn_at(i)->code)) continue;
        out.push_back(i);
        if (ptkn_at(i)->code == STRING)
            while (i + 1 < n && ptkn_at(i + 1)->code == STRING) ++i;
    }
    return out;
}

void append_span(const ParserToken* p) {
    if (g_occurrences.count >= OCC_SPANS) return;
    g_occurrences.spans[g_occurrences.count++] = {p->column, p->line, p->end_column, p->end_line};
}

void give(OccurrenceAt* out, const ParserToken* p) {
    out->line = p->line;
    out->column = p->column;
    out->end_line = p->end_line;
    out->end_column = p->end_column;
}

bool has_entries(int line) {
    int v = lt_line_value(line);
    return v > 0;
}

}  // namespace

void pos_reset_occurrences() {
    int read = g_occurrences.read_position;
    g_occurrences = OccurrenceBuffer{};
    g_occurrences.first_line = -1;
    g_occurrences.last_line = -1;
    g_occurrences.read_position = read;
}

void pos_member_scope(const TokenRecord* member, int* first, int* last) {
    FileRecord* f = g_current_file;
    *first = 0;
    *last = line_count();
    if (f == nullptr || member == nullptr || f->list_count <= 4 || f->token_index == nullptr) return;
    const TokenBlock* cb = f->object_lists[4].tokens;
    int number = member->number;
    if (cb == nullptr || number <= 0 || number >= f->token_index->count) return;
    int pos = f->token_index->entries[number].position;
    while (pos > 0 && pos < cb->count && (cb->tokens[pos].flags & TKF_OWNER_LINK) == 0) --pos;
    if (pos <= 0 || pos >= cb->count) return;
    int owner = cb->tokens[pos].link;
    int li = pos_token_list(f, owner);
    if (li < 0 || li >= f->list_count) return;
    *first = f->object_lists[li].first_line;
    *last = f->object_lists[li].last_line;
}

void pos_token_scope(int token, int* first, int* last) {
    FileRecord* f = g_current_file;
    *first = 0;
    *last = line_count();
    TokenRecord* t = tkn_get_record(f, token);
    int li = pos_token_list(f, token);
    if (t == nullptr || li < 0 || li >= f->list_count) return;
    if (li == 4) {
        if ((t->flags & 0x1) == 0) pos_member_scope(t, first, last);
        return;
    }
    if (li == 5) {
        *first = pos_token_line(f, token);
        return;
    }
    const ObjectList& l = f->object_lists[li];
    if (li >= OL_FIRST_COLLECTED && l.last_line >= l.first_line) {
        *first = l.first_line;
        *last = l.last_line;
    }
}

int pos_next_occurrence_in_statement(const LtBlock* block, int* index, int end, int* ordinal, int token) {
    for (int i = *index + 1; i < end && i < block->used; ++i) {
        const LtEntry& e = block->entries[i];
        int k = e.kind;
        if ((e.flags & LTF_START) != 0 || (e.flags & 0x1) != 0 || (k >= LT_FIRST_CRLN_KIND && k <= LT_KIND_LAST) ||
            k == LINE_TKN_HOLE || (k >= LT_IN_DBL_QUTS && k <= LT_DEF_2_ARG))
            continue;
        ++*ordinal;
        if (e.value == token) {
            *index = i;
            return 1;
        }
    }
    *index = end;
    return 0;
}

std::uint16_t pos_find_occurrences(int L, int C, int token, OccurrenceAt* out, std::uint16_t skip) {
    VC_TRACE(0x62, 1);
    FileRecord* f = g_current_file;
    TokenRecord* t = tkn_get_record(f, token);
    if (t == nullptr || t->name == nullptr) return 0;
    int S1 = 0, S2 = 0;
    pos_token_scope(token, &S1, &S2);
    if (L < S1) {
        L = S1;
        C = 0;
    }
    int first = -1, last = -1;
    if (lt_statement_lines_at(L, &first, &last) == 0 && lt_next_statement_lines(L, &first, &last) == 0) return 0;
    out->name_length = db_wcslen(t->name);
    int N = line_count();
    if (S2 > N) S2 = N;
    for (int line = first; line <= S2; ++line) {
        if (!has_entries(line)) continue;
        Group g;
        if (!read_group(f, line, token, skip != 0, &g)) {
            if (err_raised()) return 0;
            continue;
        }
        line = g.last;
        if (g.positions.empty()) continue;
        if (pos_lex_statement(g.first, g.last, &f->line_image) == 0) return 0;
        std::vector<int> cand = candidates();
        g_occurrences.first_line = g.first;
        g_occurrences.last_line = g.last;
        bool given = false;
        for (std::size_t k = 0; k < g.positions.size(); ++k) {
            int p = g.positions[k];
            if (p >= static_cast<int>(cand.size())) continue;
            const ParserToken* pt = ptkn_at(cand[static_cast<std::size_t>(p)]);
            TokenRecord* s = tkn_get_record(f, g.sought[k]);
            if (s == nullptr || s->name == nullptr || db_wcscmp(pt->text, s->name) != 0) continue;
            if (pt->line > L || (pt->line == L && pt->end_column >= C)) {
                if (!given) {
                    give(out, pt);
                    given = true;
                }
                append_span(pt);
                if (g_occurrences.count >= OCC_SPANS) break;
            }
        }
        if (g_occurrences.count > 0) {
            g_occurrences.declaring = g.declaring ? 1 : 0;
            return 1;
        }
    }
    return 0;
}

std::uint16_t pos_find_occurrences_backward(int L, int C, int token, OccurrenceAt* out, std::uint16_t skip) {
    VC_TRACE(0x62, 2);
    FileRecord* f = g_current_file;
    TokenRecord* t = tkn_get_record(f, token);
    if (t == nullptr || t->name == nullptr) return 0;
    int S1 = 0, S2 = 0;
    pos_token_scope(token, &S1, &S2);
    if (L > S2) {
        L = S2;
        C = 0x7fffffff;
    }
    int first = -1, last = -1;
    if (lt_statement_lines_at(L, &first, &last) == 0 && lt_prev_statement_lines(L, &first, &last) == 0) return 0;
    out->name_length = db_wcslen(t->name);
    while (S1 <= L && !has_entries(S1) && lt_line_value(S1) != LT_CONT_ENTITY) ++S1;
    if (S1 > last) return 0;
    for (int line = last; line >= S1 && line >= 0; --line) {
        int gf = -1, gl = -1;
        if (lt_statement_lines_at(line, &gf, &gl) == 0) continue;
        line = gf;
        Group g;
        if (!read_group(f, gf, token, skip != 0, &g)) {
            if (err_raised()) return 0;
            continue;
        }
        if (g.positions.empty()) continue;
        if (pos_lex_statement(g.first, g.last, &f->line_image) == 0) return 0;
        std::vector<int> cand = candidates();
        for (std::size_t k = 0; k < g.positions.size(); ++k) {
            int p = g.positions[k];
            if (p >= static_cast<int>(cand.size())) continue;
            const ParserToken* pt = ptkn_at(cand[static_cast<std::size_t>(p)]);
            TokenRecord* s = tkn_get_record(f, g.sought[k]);
            if (s == nullptr || s->name == nullptr || db_wcscmp(pt->text, s->name) != 0) continue;
            if (pt->line < L || (pt->line == L && pt->end_column < C)) {
                give(out, pt);
                append_span(pt);
            }
        }
        if (g_occurrences.count > 0) {
            g_occurrences.first_line = g.first;
            g_occurrences.last_line = g.last;
            return 1;
        }
    }
    return 0;
}

std::uint16_t pos_find_occurrences_at(int line, int column, int* file, int* token, OccurrenceAt* out,
                                      std::uint16_t forward, std::uint16_t skip) {
    if (*token == -1) {
        EntityAt at;
        if (pos_find_entity_at(line, column, &at, 0) == 0) return 0;
        *file = at.file;
        *token = at.token;
    }
    pos_reset_occurrences();
    if (*file != db_current_file_index()) return 0;
    return forward == 1 ? pos_find_occurrences(line, column, *token, out, skip)
                        : pos_find_occurrences_backward(line, column, *token, out, skip);
}

// ---------------------------------------------------------------------------
// Namesakes
// ---------------------------------------------------------------------------

namespace {

bool grow(OccurrenceList* list) {
    int next = list->capacity + 10;
    auto* a = static_cast<OccurrenceRef*>(db_zrealloc(list->entries, sizeof(OccurrenceRef) * static_cast<std::size_t>(list->capacity + 1),
                                                      sizeof(OccurrenceRef) * static_cast<std::size_t>(next + 1)));
    if (a == nullptr) {
        db_raise_alloc(OCC_OP_GROW);
        return false;
    }
    list->entries = a;
    list->capacity = next;
    return true;
}

bool insert_at(OccurrenceList* list, int index, int file, int token) {
    if (list->count >= list->capacity && !grow(list)) return false;
    for (int i = list->count; i > index; --i) list->entries[i] = list->entries[i - 1];
    list->entries[index] = {file, token, 0};
    ++list->count;
    return true;
}

// Index after the entries of the same file declared at or before the line.
int ordered_position(OccurrenceList* list, FileRecord* f, int line) {
    int file = db_file_index(f);
    int i = 0;
    while (i < list->count) {
        const OccurrenceRef& r = list->entries[i];
        if (r.file == file && pos_token_line(f, r.token) > line) break;
        ++i;
    }
    return i;
}

bool is_macro_type(int dt) { return dt == DT_DEF1_NAME || dt == DT_DEF2_NAME || dt == DT_UNDEF_NAME; }

void collect(OccurrenceList* list, FileRecord* f, int token, bool macro_lists) {
    list->current = -1;
    TokenRecord* t = tkn_get_record(f, token);
    int file = db_file_index(f);
    if (t == nullptr || t->name == nullptr) return;
    int li = pos_token_list(f, token);
    int lk = (li >= 0 && li < f->list_count) ? f->object_lists[li].kind : 0;
    if (lk == FunLclLst || lk == LocalObjLst) {
        if (insert_at(list, 0, file, token)) list->current = 0;
        return;
    }
    bool macro = is_macro_type(t->data_type);
    int space = tkn_name_space_of_dt(t->data_type);
    std::vector<int> order;
    for (int i = 11; i < f->list_count; ++i) order.push_back(i);
    order.push_back(0);
    for (int i : order) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind == IncldFlDbLst || l.tokens == nullptr) continue;
        if (macro) {
            if (l.kind != PRPObjLst && l.kind != DummyObjLst) continue;
        } else if (l.kind == PRPObjLst && !macro_lists) {
            continue;
        } else if (l.kind == PRPObjLst) {
            continue;
        }
        bool restricted = l.kind == FunLclLst || l.kind == LocalObjLst || (l.kind == DummyObjLst && (l.flags & 0x8) != 0);
        const TokenBlock* b = l.tokens;
        for (int pos = 0; pos < b->count; ++pos) {
            const TokenRecord& r = b->tokens[pos];
            if ((r.flags & TKF_DELETED) != 0 || r.name == nullptr || db_wcscmp(r.name, t->name) != 0) continue;
            if (r.number == token) continue;
            bool counts;
            if (macro) {
                counts = r.data_type == t->data_type;
            } else if (tkn_name_space_of_dt(r.data_type) == space) {
                counts = !restricted || (r.attributes & 0x08) != 0;
                if (counts && space == 1) {
                    std::uint32_t m = 0x100 | 0x200 | 0x400;
                    counts = (r.flags & m & t->flags) != 0 || ((r.flags & m) == 0 && (t->flags & m) == 0);
                }
            } else {
                counts = i == 0 && r.data_type == DT_SUSPTD_TYPE;
            }
            if (!counts) continue;
            if (!insert_at(list, ordered_position(list, f, pos_token_line(f, r.number)), file, r.number)) return;
        }
    }
    int at = ordered_position(list, f, pos_token_line(f, token));
    if (list->count == 0) {
        if (insert_at(list, 0, file, token)) list->current = 0;
        return;
    }
    if (at < list->count) list->current = at;
}

}  // namespace

void pos_collect_occurrences(OccurrenceList* list, FileRecord* file, int token) { collect(list, file, token, false); }

void pos_collect_occurrences_with_macro_lists(OccurrenceList* list, FileRecord* file, int token) {
    collect(list, file, token, true);
}

void pos_free_occurrence_list(OccurrenceList* list) {
    db_free(list->entries);
    *list = OccurrenceList{nullptr, 0, -1, 0};
}

int pos_locate_object(int file, int token, int* line, int* column, int* name_length, std::uint16_t* elsewhere) {
    if (file == -1 || file == 0 || token == -1) return 0;
    FileRecord* f = g_current_file;
    if (f == nullptr) return 0;
    int cur = db_file_index(f);
    if (file != cur) {
        int found = -1;
        for (int i = f->list_count - 1; i >= OL_FIRST_COLLECTED && found < 0; --i) {
            const ObjectList& l = f->object_lists[i];
            if (l.kind != DummyObjLst || (l.flags & OLF_NOT_COLLECTED) != 0 || l.tokens == nullptr) continue;
            for (int k = 0; k < l.tokens->count; ++k) {
                const TokenRecord& r = l.tokens->tokens[k];
                if ((r.flags & TKF_DELETED) == 0 && r.def_file == file && r.def_token == token) {
                    found = r.number;
                    break;
                }
            }
        }
        if (found < 0) return 0;
        token = found;
        file = cur;
    }
    TokenRecord* t = tkn_get_record(f, token);
    if (t == nullptr || (t->flags & (TKF_STALE | TKF_DELETED)) != 0) return 0;
    int li = pos_token_list(f, token);
    if (li >= 0 && li < f->list_count && f->object_lists[li].kind == DummyObjLst) {
        g_occurrences.count = 0;
        g_occurrences.read_position = 0;
        OccurrenceAt at;
        if (pos_find_occurrences(0, 0, token, &at, 1) == 0) return 0;
        *line = at.line;
        *column = at.column;
        *name_length = at.name_length;
        *elsewhere = 0;
        return 1;
    }
    EntityLocation loc;
    int r = pos_entity_details_at({0, 0, file, token, &loc});
    *line = loc.line;
    *column = loc.column;
    *name_length = loc.name_length;
    *elsewhere = loc.elsewhere;
    return r;
}
