#include "gtd_goto.h"

#include <string>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dfs_defsearch.h"
#include "epos_entity.h"
#include "err_record.h"
#include "plat_msgbox.h"
#include "rt_strings.h"
#include "tkn_access.h"
#include "trace_stack.h"

GotoHooks& gtd_hooks() {
    static GotoHooks hooks;
    return hooks;
}

namespace {

void status(int id) {
    if (gtd_hooks().status != nullptr) gtd_hooks().status(id);
}

int context_file(void* ctx) {
    auto* f = pos_editor_hooks().context_file;
    return (ctx != nullptr && f != nullptr) ? f(ctx) : -1;
}

bool usable_index(int i) { return i > 0 && i < g_file_count; }

// The question of a definition that cannot be found; true for Yes.
bool ask_show_declaration(const WCHAR* name) {
    std::u16string text = rt_format_string(GTD_QUESTION_TEXT, name);
    if (text.empty())
        text = std::u16string(u"Definition of '") + name + u"' could not be found.\nDo you wish to view it's declaration?";
    std::u16string caption = rt_string(GTD_QUESTION_CAPTION);
    if (caption.empty()) caption = u"Show Definition";
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void jump_to_declaration(void* ctx, int file, int token, int from_caret) {
    if (gtd_hooks().goto_db_location != nullptr) gtd_hooks().goto_db_location(ctx, file, token, from_caret);
    g_def_search.key_kind = DEFKEY_OTHER;
}

// Places the caret of the found document on the found token. `next` refuses
// a location that was not found.
bool place_on_match(void* ctx, bool next) {
    int ff = g_def_search.found_file;
    if (!usable_index(ff)) return false;
    db_set_current_file_index(ff);
    EntityLocation loc;
    loc.line = -1;
    int ok = pos_entity_details_at({0, 0, ff, g_def_search.found_token, &loc});
    if (ok == 0 && (next || loc.line < 0)) return false;
    if (gtd_hooks().goto_position == nullptr) return false;
    return gtd_hooks().goto_position(ctx, loc.line, ok != 0 ? loc.column : 0) != 0;
}

bool is_local_token(FileRecord* f, int token) {
    int li = pos_token_list(f, token);
    if (li < 0 || li >= f->list_count) return false;
    int k = f->object_lists[li].kind;
    return k == FunLclLst || k == LocalObjLst || k == ParameterLst || li == 5;
}

// Prepares the file list for a search from the file (step 6 of go to definition).
void prepare_list(FileRecord* f) {
    WCHAR* name = nullptr;
    WCHAR* folder = nullptr;
    pos_split_file_path(f, &name, &folder);
    std::uint16_t kind = (f->state & FRS_PSEUDO_CODE) != 0 ? 3 : 2;
    bool rebuild = g_def_search.count == 0 || g_def_search.folder_kind != kind || folder == nullptr ||
                   g_def_search.folder < 0 || db_wcsicmp(folder, pos_defs_name(g_def_search.folder)) != 0;
    g_def_search.folder_kind = kind;
    if (rebuild) {
        pos_defs_reset();
        if (!err_raised() && folder != nullptr) g_def_search.folder = pos_defs_add_name(folder);
        if (!err_raised()) pos_defs_collect_folder_files();
        if (g_def_search.count == 0) status(GTD_ST_NO_FILES);
    } else {
        pos_defs_rewind();
    }
    g_def_search.flags &= ~0x1u;
    if (!err_raised()) pos_defs_register_loaded_files();
    if (!err_raised() && name != nullptr) pos_defs_order_files(name);
    db_free(name);
    db_free(folder);
}

std::uint16_t end_on_error(int saved, std::uint16_t result) {
    db_set_current_file_index(saved);
    if (err_raised()) status(GTD_ST_SYSTEM_ERROR);
    err_reset();
    g_error_in_id = 0;
    return result;
}

void found_becomes_current(void* found_ctx) {
    db_set_current_file_index(g_def_search.found_file);
    if (gtd_hooks().install_line_image != nullptr && found_ctx != nullptr) gtd_hooks().install_line_image(found_ctx);
}

}  // namespace

std::uint16_t pos_goto_definition(void* ctx, int line, int column, int file, int token) {
    VC_TRACE(0x60, 1);
    int saved = db_current_file_index();
    int doc_file = context_file(ctx);
    if (!usable_index(doc_file)) return end_on_error(saved, 0);
    int from_caret = (file == -1 || token == -1) ? 1 : 0;
    bool was_current = file == -1 ? doc_file == saved : file == saved;
    if (file == -1) file = doc_file;
    if (!usable_index(file)) return end_on_error(saved, 0);
    db_set_current_file_index(file);
    if (gtd_hooks().install_line_image != nullptr) gtd_hooks().install_line_image(ctx);
    if (token == -1) {
        EntityAt at;
        pos_find_entity_at(line, column, &at, 0);
        if (err_raised()) return end_on_error(saved, 0);
        token = at.token;
        if (at.file > 0) file = at.file;
    }
    db_free(g_def_search.key);
    g_def_search.key = nullptr;
    g_def_search.key_kind = 0;
    FileRecord* f = &g_file_records[file];
    TokenRecord* t = token != -1 ? tkn_get_record(f, token) : nullptr;
    if (was_current && t != nullptr && (t->attributes & 0x80) != 0 && pos_token_list(f, token) != 0) {
        jump_to_declaration(ctx, file, token, from_caret);
        return 1;
    }
    if (token == -1) {
        status(GTD_ST_PLACE_CURSOR);
        db_set_current_file_index(saved);
        return 0;
    }
    if (t == nullptr || t->name == nullptr) {
        status(GTD_ST_UNIDENTIFIED);
        db_set_current_file_index(saved);
        return 0;
    }
    std::u16string name = t->name;
    if (pos_defs_set_key(f, token) == 0) {
        status(GTD_ST_UNIDENTIFIED);
        return end_on_error(saved, 0);
    }
    g_def_search.mode = DEFMODE_DEFINITIONS;
    g_def_search.start_file = file;
    g_def_search.start_token = token;
    prepare_list(&g_file_records[file]);
    if (err_raised()) return end_on_error(saved, 0);
    status(GTD_ST_FINDING_DEFS);
    void* found_ctx = nullptr;
    int found = pos_defs_search_files(&found_ctx, nullptr);
    if (err_raised()) return end_on_error(saved, 0);
    status(GTD_ST_CLEAR);
    if (found != 0) {
        g_def_search.flags |= 0x1;
        if (found_ctx == nullptr) found_ctx = ctx;
        if (gtd_hooks().active_context != nullptr && gtd_hooks().active_context() == nullptr &&
            gtd_hooks().activate_window != nullptr)
            gtd_hooks().activate_window(found_ctx);
        if (!place_on_match(found_ctx, false)) {
            status(GTD_ST_CANNOT_GO);
            return 0;
        }
        found_becomes_current(found_ctx);
        FileRecord* ff = &g_file_records[g_def_search.found_file];
        TokenRecord* ft = tkn_get_record(ff, g_def_search.found_token);
        if (ft != nullptr && ft->data_type == DT_FN_RETNG && gtd_hooks().function_history_add != nullptr)
            gtd_hooks().function_history_add(ft->name, ff->source_path);
        return 1;
    }
    db_set_current_file_index(file);
    f = &g_file_records[file];
    std::uint16_t result = 0;
    if (is_local_token(f, token) || pos_token_list(f, token) == 4) {
        jump_to_declaration(ctx, file, token, from_caret);
        result = 1;
    } else if (ask_show_declaration(name.c_str())) {
        jump_to_declaration(ctx, file, token, from_caret);
        result = 1;
    } else {
        status(GTD_ST_NO_DEFINITION);
    }
    db_set_current_file_index(saved);
    return result;
}

std::uint16_t pos_goto_next_definition() {
    VC_TRACE(0x60, 2);
    int saved = db_current_file_index();
    void* ctx = gtd_hooks().active_context != nullptr ? gtd_hooks().active_context() : nullptr;
    int line = 0, column = 0;
    if (ctx == nullptr || gtd_hooks().caret == nullptr || gtd_hooks().caret(ctx, &line, &column) == 0) return 0;
    int doc_file = context_file(ctx);
    if (!usable_index(doc_file)) return 0;
    db_set_current_file_index(doc_file);
    EntityAt at;
    if (pos_find_entity_at(line, column, &at, 0) == 0) return end_on_error(saved, 0);
    g_def_search.start_file = at.file;
    g_def_search.start_token = at.token;
    FileRecord* f = usable_index(at.file) ? &g_file_records[at.file] : nullptr;
    if (f == nullptr || !fr_usable(f)) return end_on_error(saved, 0);
    TokenRecord* t = tkn_get_record(f, at.token);
    if (t == nullptr || t->data_type != DT_FN_RETNG) {
        status(GTD_ST_NOTHING_MORE);
        g_def_search.key_kind = DEFKEY_OTHER;
        db_set_current_file_index(saved);
        return 0;
    }
    std::uint16_t last_kind = g_def_search.key_kind;
    bool last_found = (g_def_search.flags & 0x1) != 0;
    if ((last_kind != DEFKEY_FUNCTION_DEFINED && last_kind != DEFKEY_FUNCTION_DECLARED) ||
        g_def_search.key == nullptr || g_def_search.count == 0 || !last_found) {
        status(GTD_ST_NOTHING_MORE);
        db_set_current_file_index(saved);
        return 1;
    }
    WCHAR* key = db_wcsdup(t->name);
    if (key == nullptr) {
        db_raise_alloc(DFS_OP_KEY);
        return end_on_error(saved, 0);
    }
    db_free(g_def_search.key);
    g_def_search.key = key;
    status(g_def_search.mode == DEFMODE_DEFINITIONS ? GTD_ST_FINDING_DEFS : GTD_ST_FINDING_PROTOS);
    void* found_ctx = nullptr;
    int found = pos_defs_search_files(&found_ctx, nullptr);
    if (err_raised()) return end_on_error(saved, 0);
    status(GTD_ST_CLEAR);
    if (found == 0) {
        status(g_def_search.mode == DEFMODE_DEFINITIONS  ? GTD_ST_NO_MORE_DEFS
               : g_def_search.mode == DEFMODE_PROTOTYPES ? GTD_ST_NO_MORE_PROTOS
                                                         : GTD_ST_NO_MORE_OCCURRENCES);
        db_set_current_file_index(saved);
        return 1;
    }
    if (found_ctx == nullptr) found_ctx = ctx;
    if (place_on_match(found_ctx, true)) found_becomes_current(found_ctx);
    return 1;
}

std::uint16_t pos_goto_prototype(void* ctx, int line, int column) {
    VC_TRACE(0x60, 3);
    int saved = db_current_file_index();
    int doc_file = context_file(ctx);
    std::uint32_t flags = (ctx != nullptr && gtd_hooks().document_flags != nullptr) ? gtd_hooks().document_flags(ctx) : 0;
    if ((flags & 0x2) == 0 || !usable_index(doc_file)) return end_on_error(saved, 0);
    db_set_current_file_index(doc_file);
    if (gtd_hooks().install_line_image != nullptr) gtd_hooks().install_line_image(ctx);
    EntityAt at;
    pos_find_entity_at(line, column, &at, 0);
    db_free(g_def_search.key);
    g_def_search.key = nullptr;
    g_def_search.key_kind = 0;
    if (at.token == -1) {
        status(GTD_ST_PLACE_CURSOR);
        db_set_current_file_index(saved);
        return 0;
    }
    FileRecord* f = &g_file_records[doc_file];
    if (pos_defs_set_key(f, at.token) == 0) {
        status(GTD_ST_UNIDENTIFIED);
        return end_on_error(saved, 0);
    }
    if (g_def_search.key_kind != DEFKEY_FUNCTION_DEFINED && g_def_search.key_kind != DEFKEY_FUNCTION_DECLARED) {
        status(GTD_ST_NO_PROTOTYPE_FOR);
        db_set_current_file_index(saved);
        return 0;
    }
    g_def_search.mode = DEFMODE_PROTOTYPES;
    g_def_search.start_file = doc_file;
    g_def_search.start_token = at.token;
    prepare_list(f);
    if (err_raised()) return end_on_error(saved, 0);
    status(GTD_ST_FINDING_PROTOS);
    void* found_ctx = nullptr;
    int found = pos_defs_search_files(&found_ctx, nullptr);
    if (err_raised()) return end_on_error(saved, 0);
    status(GTD_ST_CLEAR);
    if (found != 0) {
        g_def_search.flags |= 0x1;
        if (found_ctx == nullptr) found_ctx = ctx;
        if (place_on_match(found_ctx, false)) {
            found_becomes_current(found_ctx);
            return 1;
        }
    } else {
        status(GTD_ST_NO_PROTOTYPE);
    }
    db_set_current_file_index(saved);
    return 0;
}
