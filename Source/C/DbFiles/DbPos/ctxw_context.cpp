#include "ctxw_context.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "epos_entity.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "spos_position.h"
#include "tkn_access.h"
#include "trace_stack.h"

std::uint32_t g_pos_context = 0;
std::int32_t g_caret_function_list = -1;
WCHAR* g_caret_function_name = nullptr;

CtxwHooks& ctxw_hooks() {
    static CtxwHooks hooks;
    return hooks;
}

namespace {

bool in_function_body(int line) {
    if (ctxw_hooks().line_in_function_body != nullptr) return ctxw_hooks().line_in_function_body(line) != 0;
    FileRecord* f = g_current_file;
    ObjectList* l = f != nullptr ? tkn_find_enclosing_function(f, line, 0) : nullptr;
    return l != nullptr && line > l->first_line;
}

int value_class(const TokenRecord* t) {
    if (ctxw_hooks().value_class != nullptr) return ctxw_hooks().value_class(t->number);
    switch (t->data_type) {
    case DT_STRUCT_TAG: return 28;
    case DT_UNION_TAG: return 29;
    case DT_ENUM_TAG:
    case DT_TYPED_WITH_ENUM_TAG: return 30;
    default: return 0;
    }
}

// The list that holds the owner of a member's run, -1 none.
int member_run_owner_list(FileRecord* f, int token) {
    if (f->token_index == nullptr || f->list_count <= 4) return -1;
    const TokenBlock* cb = f->object_lists[4].tokens;
    int pos = f->token_index->entries[token].position;
    while (cb != nullptr && pos > 0 && (cb->tokens[pos].flags & TKF_OWNER_LINK) == 0) --pos;
    if (cb == nullptr || pos <= 0) return -1;
    return pos_token_list(f, cb->tokens[pos].link);
}

}  // namespace

bool pos_type_assignable(int dt) {
    switch (dt) {
    case DT_BLANK:
    case DT_ENUM_CONST:
    case DT_INT_CONST:
    case DT_CHAR_CONST:
    case DT_FLOAT_CONST:
    case DT_STRUCT_TAG:
    case DT_UNION_TAG:
    case DT_ENUM_TAG:
    case DT_SUSPTD_TYPE:
    case DT_TD_NAME_PRMTV:
    case DT_TD_NAME:
        return false;
    default:
        return !(dt >= DT_STRING_CONST && dt <= DT_UNDEF_NAME);
    }
}

void pos_clear_context() { g_pos_context = 0; }

std::uint16_t pos_classify_position(int line, int column) {
    VC_TRACE(0x61, 1);
    int doc_file = ctxw_hooks().active_document_file != nullptr ? ctxw_hooks().active_document_file() : -1;
    if (doc_file == -1) return 0;
    int saved = db_current_file_index();
    if (doc_file > 0 && doc_file < g_file_count) db_set_current_file_index(doc_file);
    std::uint32_t w = 0;
    w &= ~POS_CTX_COMMENTABLE;
    w |= POS_CTX_DELETE_SENTENCE | POS_CTX_COPY_SENTENCE;
    auto finish = [&](std::uint16_t r) {
        g_pos_context = w;
        db_set_current_file_index(saved);
        return r;
    };
    if (ctxw_hooks().caret_in_block_comment != nullptr && ctxw_hooks().caret_in_block_comment(line, column) != 0)
        w &= ~(POS_CTX_COPY_SENTENCE | POS_CTX_DELETE_SENTENCE);
    if (in_function_body(line)) w |= POS_CTX_CALL_TREE | POS_CTX_IN_FUNCTION;
    int v = lt_line_value(line);
    if (v == LPA_BLANK_LINE) {
        w &= ~(POS_CTX_DELETE_SENTENCE | POS_CTX_COPY_SENTENCE);
        return finish(1);
    }
    LtCursor c = g_empty_lt_cursor;
    int l = line;
    while (l > 0 && (lt_line_value(l) == LT_CONT_ENTITY || lt_line_value(l) == LT_AE_CONT_ENTITY)) --l;
    c.line = l;
    lt_cursor_next_entity(&c);
    if (c.kind >= LT_INCLDD_FILE1 && c.kind <= LT_INCLDD_FILE3 && v != 0 && v != LPA_COMMENT_LINE &&
        v != LT_AE_START && v != LT_AE_CONT_ENTITY)
        w |= POS_CTX_OPEN_INCLUDE;
    EntityAt at;
    if (pos_find_entity_at(line, column, &at, 0) == 0) return finish(0);
    FileRecord* f = g_current_file;
    TokenRecord* t = tkn_get_record(f, at.token);
    if (t == nullptr) return finish(0);
    int li = pos_token_list(f, at.token);
    int lkind = (li >= 0 && li < f->list_count) ? f->object_lists[li].kind : 0;
    bool D = pos_token_line(f, at.token) != at.first_line;
    if (ctxw_hooks().comment_state != nullptr && (ctxw_hooks().comment_state(at.token) & 0x1) != 0)
        w |= POS_CTX_COMMENTABLE;
    bool assignable = pos_type_assignable(t->data_type);
    bool bound = (f->state & FRS_PROJECT_BOUND) != 0;
    if (t->data_type == DT_FN_RETNG) {
        w |= POS_CTX_FUNCTION | POS_CTX_OBJECT;
        if (lkind == DummyObjLst)
            w |= POS_CTX_SHOW_DECLARATION | POS_CTX_SHOW_DEFINITION | POS_CTX_FUNCTION_LINK;
        else if ((t->attributes & 0x80) != 0)
            w |= D ? (POS_CTX_SHOW_DEFINITION | POS_CTX_FUNCTION_LINK) : POS_CTX_FUNCTION_LINK;
        else
            w |= D ? (POS_CTX_SHOW_DECLARATION | POS_CTX_FUNCTION_LINK | POS_CTX_SHOW_DEFINITION)
                   : POS_CTX_SHOW_DEFINITION;
    } else {
        if (lkind == DummyObjLst || lkind == GloblObjLst || lkind == FunLclLst || lkind == LocalObjLst ||
            (li == 4 && member_run_owner_list(f, at.token) >= 0 &&
             f->object_lists[member_run_owner_list(f, at.token)].kind == DummyObjLst))
            w |= POS_CTX_SHOW_DECLARATION | POS_CTX_SHOW_DEFINITION;
        else if (D)
            w |= POS_CTX_SHOW_DECLARATION;
        if (li != 1 && li != 2 && li != 5 && t->data_type != DT_BLANK) w |= POS_CTX_OBJECT;
        if (li == 0) {
            if ((t->flags & 0x800) == 0)
                w |= POS_CTX_SHOW_DEFINITION;
            else if ((w & POS_CTX_OBJECT) != 0 && assignable)
                w |= POS_CTX_MODIFIABLE | (bound ? std::uint32_t{POS_CTX_DATA_DEPENDENCY} : 0u);
        } else if ((w & POS_CTX_OBJECT) != 0 && assignable) {
            w |= POS_CTX_MODIFIABLE | (bound ? std::uint32_t{POS_CTX_DATA_DEPENDENCY} : 0u);
        }
        int vc = value_class(t);
        if (vc >= 28 && vc <= 30) w |= POS_CTX_DATA_STRUCTURE;
    }
    return finish(1);
}

WCHAR* pos_function_name_of_list(int list) {
    FileRecord* f = g_current_file;
    if (f == nullptr || list < 0 || list >= f->list_count) return nullptr;
    const ObjectList& l = f->object_lists[list];
    int line = l.first_line;
    int bi = lt_block_index_of_line(line);
    const LtBlock* b = lt_block_at(bi);
    int i = lt_line_value(line);
    if (b == nullptr || i <= 0) return nullptr;
    int end = lt_statement_end_index(line, const_cast<LtBlock*>(b));
    if (end <= i || end > b->used) end = b->used;
    int ordinal = -1;
    int kind = 0;
    for (; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0) {
            ++ordinal;
            kind = e.kind;
            continue;
        }
        if (ordinal == l.start_ordinal && (kind == LT_FUN_DEFN_HDR || kind == LT_OFH) && e.kind == LT_DECLARED_OBJ) {
            TokenRecord* t = tkn_get_record(f, e.value);
            return (t != nullptr && t->name != nullptr) ? db_wcsdup(t->name) : nullptr;
        }
    }
    return nullptr;
}

void pos_update_caret_function(void* ctx) {
    g_caret_function_list = -1;
    db_free(g_caret_function_name);
    g_caret_function_name = nullptr;
    FileRecord* f = g_current_file;
    if (f == nullptr || !fr_usable(f) || ctxw_hooks().context_caret == nullptr) return;
    int file = -1, line = 0, column = 0;
    if (ctxw_hooks().context_caret(ctx, &file, &line, &column) == 0) return;
    if (file != db_file_index(f)) return;
    LtCursorList list = g_empty_cursor_list;
    tks_get_statements_at(&f->line_image, line, column, &list, 0, SPOS_MODE_PLAIN);
    LtCursor c;
    tks_first_marked_cursor(&c, &list);
    tks_free_cursor_list(&list);
    if (err_raised()) return;
    ObjectList* l = tkn_find_enclosing_function(f, line, c.kind != 0 ? c.ordinal : 0);
    if (l == nullptr) return;
    g_caret_function_list = static_cast<int>(l - f->object_lists);
    g_caret_function_name = pos_function_name_of_list(g_caret_function_list);
}
