#include "ltscan_scans.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "lt_navigation.h"
#include "snav_struct_nav.h"
#include "sst2_collect.h"
#include "tkn_access.h"

LtscanHooks& ltscan_hooks() {
    static LtscanHooks hooks;
    return hooks;
}

namespace {

constexpr int GUARD = 10000000;

bool at_end(const LtCursor& c) { return c.kind == SE_EOF || c.kind == SE_BOF; }

bool list_header(int k) {
    return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS ||
           k == LT_ENUM_LST_HDR_IS;
}
bool plain_header(int k) { return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR; }
bool trailer(int k) { return k == LT_STRUCT_DCLN_LST_TRLR || k == LT_ENUM_LST_TRLR; }

bool passed_over(int k) { return k == LT_LABEL_STMT || k == LT_NULL_MACRO_LINE || (k >= 1 && k <= LT_CC_ENDIF); }

void step_back(LtCursor* c) {
    for (int g = 0; g < GUARD; ++g) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (at_end(*c) || !passed_over(c->kind)) return;
    }
}

void step_back_entity(LtCursor* c) {
    for (int g = 0; g < GUARD; ++g) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, false);
        if (at_end(*c) || !passed_over(c->kind)) return;
    }
}

// The statement's entity entries: [first, end) of its block.
bool entries_of(const LtCursor& c, const LtBlock** block, int* first, int* end) {
    const LtBlock* b = lt_block_at(c.block);
    if (b == nullptr || c.entry_index <= 0 || c.entry_index >= b->used) return false;
    const LtEntry& s = b->entries[c.entry_index];
    *block = b;
    *first = c.entry_index + 1;
    *end = c.entry_index + (s.value > 0 ? s.value : 1);
    if (*end > b->used) *end = b->used;
    return true;
}

int first_entry_value(const LtCursor& c, int kind, bool last) {
    const LtBlock* b = nullptr;
    int first = 0, end = 0;
    if (!entries_of(c, &b, &first, &end)) return -1;
    int found = -1;
    for (int i = first; i < end; ++i)
        if (b->entries[i].kind == kind) {
            found = b->entries[i].value;
            if (!last) break;
        }
    return found;
}

int token_position(int token) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr || token <= 0 || token >= f->token_index->count) return -1;
    return f->token_index->entries[token].position;
}

// The tag that owns the member run of a component token; -1 none.
int owner_of_component(int token) {
    FileRecord* f = g_current_file;
    int pos = token_position(token);
    if (f == nullptr || pos < 0 || f->list_count <= 4) return -1;
    int li = f->token_index->entries[token].list;
    if (li < 0 || li >= f->list_count || f->object_lists[li].tokens == nullptr) return -1;
    const TokenBlock* b = f->object_lists[li].tokens;
    while (pos > 0 && (b->tokens[pos].flags & TKF_OWNER_LINK) == 0) --pos;
    if (pos < 0 || pos >= b->count) return -1;
    return b->tokens[pos].link;
}

// The header statement whose LT_DEFINED_TAG names the tag.
bool header_of_tag(int tag, LtCursor* out) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr || tag <= 0 || tag >= f->token_index->count) return false;
    int line = f->token_index->entries[tag].line;
    for (int ord = 1; ord < 1000; ++ord) {
        LtCursor c = tks_cursor_at(line, ord);
        if (c.kind == SE_BOF) return false;
        if (list_header(c.kind) && first_entry_value(c, LT_DEFINED_TAG, false) == tag) {
            *out = c;
            return true;
        }
    }
    return false;
}

}  // namespace

TokenRecord* lt_list_statement_tag(const LtCursor* c, LtCursor* update) {
    FileRecord* f = g_current_file;
    if (list_header(c->kind)) {
        int tag = first_entry_value(*c, LT_DEFINED_TAG, false);
        return tag > 0 ? tkn_get_record(f, tag) : nullptr;
    }
    if (c->kind == LT_STRUCT_DCLN || trailer(c->kind)) {
        int tag = first_entry_value(*c, LT_DEFINED_TAG, false);
        if (tag <= 0) {
            int comp = first_entry_value(*c, LT_COMPONENT, false);
            if (comp <= 0) return nullptr;  // declares nothing of the list
            tag = owner_of_component(comp);
        }
        if (tag <= 0) return nullptr;
        LtCursor h;
        if (header_of_tag(tag, &h) && update != nullptr) *update = h;
        return tkn_get_record(f, tag);
    }
    return nullptr;
}

TokenRecord* lt_find_enclosing_tag(LtCursor* c) {
    std::uint32_t options = ltscan_hooks().parse_options != nullptr ? ltscan_hooks().parse_options() : 0;
    bool from_trailer = trailer(c->kind) || (options & 0x300) != 0;
    LtCursor w = *c;
    int N = g_current_file != nullptr && g_current_file->line_index != nullptr ? g_current_file->line_index->line_count : 0;
    bool own = w.kind >= 1 && w.kind <= LT_LAST_STATEMENT_KIND && w.line <= N && !trailer(w.kind) &&
               (lt_line_value(w.line) > 0 || lt_line_value(w.line) == LT_CONT_ENTITY);
    if (own) {
        while (w.line > 0 && lt_line_value(w.line) == LT_CONT_ENTITY) --w.line;
        if (w.block < 0 || w.entry_index <= 0) w = tks_cursor_at(w.line, w.ordinal > 0 ? w.ordinal : 1);
        if (w.kind == SE_BOF) {
            w = *c;
            step_back(&w);
        }
    } else {
        step_back(&w);
    }
    int nesting = 0;
    for (int g = 0; g < GUARD; ++g) {
        int k = w.kind;
        if (plain_header(k)) {
            TokenRecord* t = lt_list_statement_tag(&w, nullptr);
            if (t != nullptr) *c = w;
            return t;
        }
        if (k == SE_BOF || k == SE_EOF) return nullptr;
        if (trailer(k) || k == LT_STRUCT_DCLN) {
            if (trailer(k)) ++nesting;
            LtCursor h = w;
            TokenRecord* t = lt_list_statement_tag(&w, &h);
            if (t != nullptr) {
                *c = h;
                return t;
            }
        } else if (k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR_IS) {
            if (nesting > 0 || !from_trailer) {
                --nesting;
            } else {
                TokenRecord* t = lt_list_statement_tag(&w, nullptr);
                if (t != nullptr) *c = w;
                return t;
            }
        } else if (k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED) {
            step_back(&w);
            if (list_header(w.kind)) {
                TokenRecord* t = lt_list_statement_tag(&w, nullptr);
                if (t != nullptr) *c = w;
                return t;
            }
            return nullptr;
        } else if (k == LT_R_BRACE_MATCHED) {
            // The block is passed over, and with it the header that opens it:
            // a list that ended before the cursor does not enclose it.
            tks_to_opening_brace(&w);
            if (at_end(w)) return nullptr;
            step_back(&w);
            if (!list_header(w.kind)) continue;
            if (w.kind == LT_STRUCT_DCLN_LST_HDR_IS || w.kind == LT_ENUM_LST_HDR_IS) --nesting;
        }
        step_back(&w);
    }
    return nullptr;
}

int lt_member_list_of_tag(LtCursor* c, const TokenRecord* tag) {
    LtCursor w = *c;
    bool after_jump = false;
    for (int g = 0; g < GUARD; ++g) {
        step_back_entity(&w);
        int k = w.kind;
        if (k == SE_BOF || k == SE_EOF) return -1;
        if ((k == LT_STRUCT_DCLN_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS) && !after_jump) {
            int t = first_entry_value(w, LT_DEFINED_TAG, false);
            TokenRecord* r = tkn_get_record(g_current_file, t);
            if (r != nullptr && (tag == nullptr || tag->number == t)) {
                // The token the header links to; the place right after it.
                int pos = token_position(r->link);
                *c = w;
                return pos >= 0 ? pos + 1 : -1;
            }
        } else if (k == LT_STRUCT_DCLN || trailer(k)) {
            int comp = first_entry_value(w, LT_COMPONENT, true);
            if (comp > 0) {
                *c = w;
                int pos = token_position(comp);
                return pos >= 0 ? pos + 1 : -1;
            }
        } else if (k == LT_R_BRACE_MATCHED) {
            tks_to_opening_brace(&w);
            after_jump = true;
            continue;
        }
        after_jump = false;
    }
    return -1;
}

int lt_member_insert_position(LtCursor c) {
    LtCursor p = c;
    lt_cursor_walk(&p, LT_WALK_BACKWARD, true);
    if (p.kind == LT_STRUCT_DCLN || p.kind == LT_STRUCT_DCLN_LST_TRLR) {
        int comp = first_entry_value(p, LT_COMPONENT, true);
        if (comp > 0) {
            int pos = token_position(comp);
            if (pos >= 0) return pos + 1;
        }
    }
    return lt_member_list_of_tag(&c, nullptr);
}

int lt_follows_do_body(LtCursor c) {
    int count = 0;
    int limit = ltscan_hooks().update_limit_line != nullptr ? ltscan_hooks().update_limit_line() : -1;
    auto control_or_header = [](int k) {
        return list_header(k) || (k >= LT_IF_STMT && k <= LT_WHILE_OF_DO_WHILE);
    };
    auto plain = [](int k) {
        return k == LT_DECL || k == LT_ASGN_STMT || k == LT_EXPR_STMT || k == LT_NULL_EXPR_STMT || k == LT_GOTO_STMT ||
               k == LT_CONT_STMT || k == LT_BRK_STMT || k == LT_RETURN_STMT || k == LT_R_BRACE_UNMATCHED ||
               k == LT_SI_STMT || k == LT_UNMATCHED_ELSE;
    };
    for (int g = 0; g < GUARD; ++g) {
        lt_cursor_walk(&c, LT_WALK_BACKWARD, true);
        int k = c.kind;
        if (limit >= 0 && !at_end(c) && c.line < limit) return 0;
        if (k == SE_BOF || k == LT_FUN_DEFN_HDR || k == LT_OFH || k == LT_L_BRACE_MATCHED ||
            k == LT_L_BRACE_UNMATCHED || k == LT_DEF_1_INCMPLT || k == LT_DEF_2_INCMPLT)
            return 0;
        if (passed_over(k)) continue;
        if (k == LT_DO_HDR) return count == 1 ? 1 : 0;
        if (k == LT_R_BRACE_MATCHED) {
            if (count > 0) return 0;
            tks_to_opening_brace(&c);
            if (at_end(c)) return 0;
            LtCursor p = c;
            step_back(&p);
            if (p.kind == LT_DO_HDR) return 1;
            if (!(control_or_header(p.kind) && p.kind != LT_WHILE_OF_DO_WHILE)) ++count;
        } else if (k == LT_STRUCT_DCLN || k == LT_ENUM_LST) {
            // The whole list counts as one statement; the walk goes on before its header.
            if (lt_find_enclosing_tag(&c) == nullptr) return 0;
            ++count;
        } else if (control_or_header(k) || plain(k)) {
            LtCursor top = c;
            if (top.kind == LT_ELSE_STMT) lt_cursor_to_matching_if(&top);
            if (top.kind == LT_WHILE_OF_DO_WHILE) lt_cursor_to_do_of_while(&top);
            bool reached_do = false;
            for (int h = 0; h < GUARD && !at_end(top); ++h) {
                LtCursor p = top;
                step_back(&p);
                if (p.kind == LT_DO_HDR) {
                    reached_do = true;
                    break;
                }
                if (!(p.kind >= LT_IF_STMT && p.kind <= LT_DO_HDR)) break;
                if (p.kind == LT_ELSE_STMT) lt_cursor_to_matching_if(&p);
                top = p;
            }
            if (reached_do) return count == 0 ? 1 : 0;
            c = top;
            ++count;
        } else {
            ++count;
        }
        if (count > 1) return 0;
    }
    return 0;
}

int lt_declaration_declares_function(LtCursor c) {
    LtCursor s = tks_cursor_at(c.line, c.ordinal > 0 ? c.ordinal : 1);
    if (s.kind != LT_DECL) return 0;
    const LtBlock* b = nullptr;
    int first = 0, end = 0;
    if (!entries_of(s, &b, &first, &end)) return 0;
    for (int i = first; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        if (e.kind != LT_DECLARED_OBJ) continue;
        TokenRecord* t = tkn_get_record(g_current_file, e.value);
        if (t != nullptr && t->data_type == DT_FN_RETNG) return 1;
    }
    return 0;
}
