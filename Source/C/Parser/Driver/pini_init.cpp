#include "pini_init.h"

#include <string>
#include <string_view>
#include "pdrv_driver.h"

#include <vector>

#include "cons_state.h"
#include "dbm_tables.h"
#include "decl_process.h"
#include "dmh_install.h"
#include "ref_install.h"
#include "sst2_collect.h"
#include "ech_macro.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "gram_start_states.h"
#include "lex_hooks.h"
#include "lex_lexer.h"
#include "lt_navigation.h"
#include "lta_append.h"
#include "mx_feed.h"
#include "obj_lists.h"
#include "plb_line_buffer.h"
#include "play_layout.h"
#include "ptkn_arrays.h"
#include "par_state_words.h"
#include "sscan_statement_scan.h"
#include "sst_start.h"
#include "stc_commit.h"
#include "sth_heads.h"
#include "use_counting.h"

int g_pini_fail_table = 0;

namespace {

struct Owner {
    int group;
    int (*create)();
    void (*release)();
};
std::vector<Owner>& owners() {
    static std::vector<Owner> list;
    return list;
}

bool s_ready = false;

// The database tables, in their order; the first failure pushes 12079 (first
// table) or 12080 (any later one).
bool init_database_tables() {
    using Step = bool (*)();
    static const Step steps[] = {
        [] { db_alloc_file_table(); return !err_raised(); },
        [] { db_alloc_macro_token_list(); return !err_raised(); },
        [] { db_alloc_macro_text_pool(); return !err_raised(); },
        [] { db_alloc_ref_list(); return !err_raised(); },
        [] { return mx_alloc_state() == 0 && !err_raised(); },
    };
    int n = 0;
    for (Step s : steps) {
        ++n;
        bool ok = (g_pini_fail_table == n) ? false : s();
        if (!ok) {
            err_fail(n == 1 ? PINI_ERR_FIRST_TABLE : PINI_ERR_LATER_TABLE);
            return false;
        }
    }
    return true;
}

bool run_group(int group) {
    for (const Owner& o : owners())
        if (o.group == group && o.create && !o.create()) return false;
    return true;
}

bool init_parser_buffers() {
    if (!lex_init_buffers()) {
        err_fail(PINI_ERR_LEXER_BUFFERS);
        return false;
    }
    expr_init_node_pool();
    if (err_raised()) {
        err_fail(PINI_ERR_NODE_POOL);
        return false;
    }
    if (!lex_alloc_token_text() || !lex_reset_comments()) {
        err_fail(PINI_ERR_NODE_POOL);
        return false;
    }
    return true;
}

// A macro expansion still being fed keeps the token array: its tokens are
// appended behind the call.
int expansion_left_over() {
    return g_pending_expansion != nullptr && g_expansion_feeding && g_expansion_fed < g_pending_expansion->count
               ? 1
               : 0;
}

// A token array reset while an expansion is pending drops the expansion: its
// call is gone with the array.
void (*s_next_on_reset)(int) = nullptr;
void release_expansion_on_reset(int quiet) {
    if (g_pending_expansion != nullptr) mx_release_pending();
    // The entered macro calls are positions in the array just emptied.
    lt_entity_forget_entered_calls();
    if (s_next_on_reset) s_next_on_reset(quiet);
}

// The identifier-type query of the grammar asks the database, which changes
// only when a statement is committed: within one statement (and its retries)
// the answer for a name is kept.
struct TypeAnswer {
    std::u16string name;
    int type;
};
std::vector<TypeAnswer> s_type_answers;
std::uint64_t s_type_answers_epoch = ~0ull;
int (*s_identifier_type)(const ExprNode*) = nullptr;

int cached_identifier_type(const ExprNode* token) {
    if (s_type_answers_epoch != pdrv_statement_epoch()) {
        s_type_answers.clear();
        s_type_answers_epoch = pdrv_statement_epoch();
    }
    const char16_t* text = token != nullptr ? gram_text(token) : nullptr;
    if (text == nullptr || s_identifier_type == nullptr) return s_identifier_type ? s_identifier_type(token) : -1;
    const std::u16string_view key(text);
    for (const TypeAnswer& a : s_type_answers)
        if (a.name == key) return a.type;
    int t = s_identifier_type(token);
    if (s_type_answers.size() < 256) s_type_answers.push_back({std::u16string(key), t});
    return t;
}

// The construction's operations and feeds into the parser's hooks: the
// commit's consumer, the macro-expanding feed with the resume reading in
// front of it, the macro search and the typedef query.
void install_hooks() {
    cons_install_hooks();
    // Whether a line lies outside every function: the function body lists
    // that the parse opens know.
    lt_nav_hooks().find_enclosing_function = obj_enclosing_function_index;
    refs_install_hooks();
    sscan_install_hooks();
    use_install_append_hooks();
    ech_install_macro_steps();
    stc_install();
    sth_install();
    lta_install_commit_hook();
    mx_feed_install();
    sst_install();
    decl_install_identifier_type(&s_identifier_type);
    gram_hooks().identifier_type = cached_identifier_type;
    // Declarations and #define / #undef recording; the cached type query
    // above is kept.
    decl_macro_install_hooks();
    // Statement positions re-lex lines; they must not do so during a parse.
    sst2_set_parse_busy_query(&pdrv_parse_running);
    sst_hooks().tokens_left_over = expansion_left_over;
    if (lex_hooks().on_reset_tokens != release_expansion_on_reset) {
        s_next_on_reset = lex_hooks().on_reset_tokens;
        lex_hooks().on_reset_tokens = release_expansion_on_reset;
    }
}

}  // namespace

void pini_register_owner(int group, int (*create)(), void (*release)()) {
    owners().push_back({group, create, release});
}

void pini_clear_owners() { owners().clear(); }

int pini_ready() { return s_ready ? 1 : 0; }

int par_init_all() {
    s_ready = false;
    gram_use_compiled_start_states();
    if (err_raised()) {
        err_fail(PINI_ERR_CONFIG);
        return 0;
    }
    if (!init_database_tables()) {
        err_fail(PINI_ERR_DATABASE);
        return 0;
    }
    if (!run_group(PINI_GROUP_FORMATTER)) {
        err_fail(PINI_ERR_FORMATTER);
        return 0;
    }
    if (!run_group(PINI_GROUP_PANEL)) {
        err_fail(PINI_ERR_PANEL);
        return 0;
    }
    if (!init_parser_buffers()) {
        err_fail(PINI_ERR_BUFFERS);
        return 0;
    }
    g_construction_mode &= ~0x2;
    lex_init_line_buffer();
    if (err_raised()) return 0;
    install_hooks();
    lay_init_type_sizes();
    gram_typedef_names_clear();
    s_ready = true;
    return 1;
}

void par_free_all() {
    s_ready = false;
    for (auto it = owners().rbegin(); it != owners().rend(); ++it)
        if (it->release) it->release();
    db_free_file_table();
    db_free_work_tables();
    mx_free_state();
    mx_feed_uninstall();
    lex_free_line_buffer();
    lex_free_buffers();
    expr_free_node_pool();
    lex_free_token_text();
    gram_typedef_names_clear();
}
