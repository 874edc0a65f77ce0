// The LR driver: runs the generated automaton over the terminal supply, calls
// the reduce actions and the step hook, and keeps the parse stack.
#include <atomic>
#include <set>
#include <string>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"

std::int32_t g_gram_state_stack[GRAM_STACK_LEVELS];
ExprNode* g_parse_node_stack[GRAM_STACK_LEVELS];
GramContextRecord g_gram_context_stack[GRAM_STACK_LEVELS];
std::int32_t g_gram_stack_top = -1;
std::int32_t g_gram_stack_base;
std::int16_t g_gram_enum_tail;
std::uint16_t g_assist_initializer_brace;

namespace {

std::set<std::u16string> g_typedef_names;

int default_identifier_type(const ExprNode* token) {
    const char16_t* text = gram_text(token);
    if (text && g_typedef_names.count(text)) return DT_TD_NAME;
    return -1;
}

std::uint32_t* token_flags(int index) {
    GramHooks& h = gram_hooks();
    if (h.ptoken_flags) return h.ptoken_flags(index);
    return index >= 0 && index < g_parser_token_count ? &ptkn_at(index)->flags : nullptr;
}

const char16_t* token_text(int index) {
    GramHooks& h = gram_hooks();
    if (h.ptoken_text) return h.ptoken_text(index);
    return index >= 0 && index < g_parser_token_count ? ptkn_at(index)->text : nullptr;
}

bool is_typedef_type(int dt) {
    return dt == DT_TD_NAME_PRMTV || dt == DT_TD_NAME || dt == DT_TD_USING_SU_TAG ||
           dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG || dt == DT_TD_USING_TD_NAME;
}

bool is_shift_state(int s) { return s >= GRAM_FIRST_SHIFT_STATE && s <= GRAM_LAST_SHIFT_STATE; }
bool is_lookahead_state(int s) { return s >= GRAM_FIRST_LOOKAHEAD_STATE && s <= GRAM_LAST_LOOKAHEAD_STATE; }
bool is_reduce_state(int s) { return s >= GRAM_FIRST_REDUCE_STATE && s <= GRAM_LAST_REDUCE_STATE; }

// Answers of the two table scans, remembered in a small direct-mapped cache
// keyed by (state, key): the terminal for a shift or look-ahead state's entry
// list, the state below for a reduce state's goto list. A word holds the key
// pair (state in the high bits, never 0 here) and the entry index found. The
// tables are constant, so a remembered answer never goes stale; a key pair
// that does not fit is simply not cached. One word per slot keeps a load and
// a store untorn if two threads ever parse at once.
constexpr int SCAN_CACHE_BITS = 12;
constexpr std::uint32_t SCAN_INDEX_MASK = 0xFFFu;
static_assert(GRAM_ENTRY_COUNT <= 0xFFF && GRAM_GOTO_COUNT <= 0xFFF, "entry indexes must fit 12 bits");
static_assert(GRAM_STATE_COUNT <= 1024, "states must fit 10 bits");
std::atomic<std::uint32_t> g_scan_cache[1u << SCAN_CACHE_BITS];

template <typename Scan>
int cached_scan(int state, int key, Scan scan) {
    if (key < 0 || key >= 1024) return scan();
    const std::uint32_t tag = (static_cast<std::uint32_t>(state) << 10) | static_cast<std::uint32_t>(key);
    std::atomic<std::uint32_t>& slot = g_scan_cache[(tag * 2654435761u) >> (32 - SCAN_CACHE_BITS)];
    const std::uint32_t m = slot.load(std::memory_order_relaxed);
    if ((m >> 12) == tag) return static_cast<int>(m & SCAN_INDEX_MASK);
    const int i = scan();
    slot.store((tag << 12) | static_cast<std::uint32_t>(i), std::memory_order_relaxed);
    return i;
}

int scan_entries(int state, int terminal) {
    int i = g_gram_state_index[state];
    while (g_gram_entry_terminal[i] != 0 && g_gram_entry_terminal[i] != terminal) ++i;
    return i;
}

int scan_gotos(int state, int from) {
    int i = g_gram_state_index[state];
    while (g_gram_goto_from[i] != 0 && g_gram_goto_from[i] != from) ++i;
    return i;
}

// The answers of both scans for every pair the parse meets as a rule, made
// once from the constant tables: a shift or look-ahead state with a terminal
// code, and a reduce state with the state below, which is a shift state
// (the only states pushed). Other pairs go to the cached scans.
constexpr int kFirstEntryState = GRAM_FIRST_SHIFT_STATE;
constexpr int kEntryStates = GRAM_LAST_LOOKAHEAD_STATE - GRAM_FIRST_SHIFT_STATE + 1;
constexpr int kEntryKeys = 128;
constexpr int kGotoStates = GRAM_LAST_REDUCE_STATE + 1;
constexpr int kFirstGotoFrom = GRAM_FIRST_SHIFT_STATE;
constexpr int kGotoFroms = GRAM_LAST_SHIFT_STATE - GRAM_FIRST_SHIFT_STATE + 1;
static_assert(GRAM_LAST_SHIFT_STATE + 1 == GRAM_FIRST_LOOKAHEAD_STATE, "shift and look-ahead states adjoin");
static_assert(GRAM_ENTRY_COUNT <= 0x7FFF && GRAM_GOTO_COUNT <= 0x7FFF, "entry indexes must fit 15 bits");

struct DirectTables {
    std::int16_t entry[kEntryStates][kEntryKeys];
    std::int16_t go[kGotoStates][kGotoFroms];
};

const DirectTables& direct_tables() {
    static const DirectTables* tables = [] {
        auto* t = new DirectTables;
        for (int s = 0; s < kEntryStates; ++s)
            for (int k = 0; k < kEntryKeys; ++k)
                t->entry[s][k] = static_cast<std::int16_t>(scan_entries(kFirstEntryState + s, k));
        for (int s = 0; s < kGotoStates; ++s)
            for (int k = 0; k < kGotoFroms; ++k)
                t->go[s][k] = static_cast<std::int16_t>(
                    s >= GRAM_FIRST_REDUCE_STATE ? scan_gotos(s, kFirstGotoFrom + k) : 0);
        return t;
    }();
    return *tables;
}

// The entry of a shift or look-ahead state's list for the terminal, or the
// closing entry when none matches.
int find_entry(const DirectTables& d, int state, int terminal) {
    const unsigned row = static_cast<unsigned>(state - kFirstEntryState);
    const unsigned key = static_cast<unsigned>(terminal);
    if (row < static_cast<unsigned>(kEntryStates) && key < static_cast<unsigned>(kEntryKeys)) return d.entry[row][key];
    return cached_scan(state, terminal, [state, terminal] { return scan_entries(state, terminal); });
}

// The goto entry of a reduce state for the state below, or the closing
// (default) entry when none matches.
int find_goto(const DirectTables& d, int state, int from) {
    const unsigned col = static_cast<unsigned>(from - kFirstGotoFrom);
    if (state >= GRAM_FIRST_REDUCE_STATE && state < kGotoStates && col < static_cast<unsigned>(kGotoFroms))
        return d.go[state][col];
    return cached_scan(state, from, [state, from] { return scan_gotos(state, from); });
}

bool node_kind_is(const ExprNode* n, int kind) { return n && (n->kind == kind || n->symbol_kind == kind); }

// An identifier in a state that can take a typedef name: decide whether it is
// one. A type specifier already on the stack makes it a declared name.
void apply_typedef_rule(int state) {
    if (g_gram_terminal != LR_IDFR || g_gram_typedef_state[state] != 1) return;
    for (int level = g_gram_stack_top; level > g_gram_stack_base; --level) {
        const ExprNode* n = g_parse_node_stack[level];
        if (!n) break;
        if (n->symbol_kind == TYPE_SPCFR) return;
        if (n->symbol_kind != STORAGE_CLASS_SPCFR && n->symbol_kind != TYPE_QLFR) break;
    }
    GramHooks& h = gram_hooks();
    ExprNode* tok = g_gram_current_token;
    bool typedef_name = false;
    bool decided = false;
    if (g_parse_options & GPO_TYPEDEF_BY_MARKS) {
        const std::uint32_t* fl = token_flags(tok->first_own);
        if (fl && (*fl & GPTK_TYPEDEF_MARK)) {
            typedef_name = true;
        } else if (const char16_t* own = gram_text(tok)) {
            std::u16string name = own;
            int first = h.statement_first_ptoken ? h.statement_first_ptoken() : 0;
            for (int i = first; i >= 0 && i < tok->first_own; ++i) {
                const std::uint32_t* f = token_flags(i);
                const char16_t* t = token_text(i);
                if (f && t && (*f & GPTK_TYPEDEF_MARK) && name == t) {
                    typedef_name = true;
                    break;
                }
            }
        }
        decided = typedef_name;
    }
    if (!decided) {
        int dt = (h.identifier_type ? h.identifier_type : default_identifier_type)(tok);
        if (dt < 0) {
            if (std::uint32_t* fl = token_flags(tok->first_own)) *fl |= GPTK_UNDECLARED;
            tok->flag_word |= GPTK_UNDECLARED;
        } else if (is_typedef_type(dt)) {
            typedef_name = true;
        }
    }
    if (typedef_name) {
        g_gram_terminal = LR_TYPEDEF_TOKX;
        g_gram_slot1.terminal = LR_TYPEDEF_TOKX;
    }
}

int call_step_hook() {
    GramHooks& h = gram_hooks();
    return h.step ? h.step() : 0;
}

}  // namespace

GramHooks& gram_hooks() {
    static GramHooks hooks;
    return hooks;
}

void gram_typedef_names_add(const char16_t* name) {
    if (name) g_typedef_names.insert(name);
}

void gram_typedef_names_clear() { g_typedef_names.clear(); }

int gram_push(int state, ExprNode* node, GramContextRecord record) {
    if (g_gram_stack_top + 1 >= GRAM_STACK_LEVELS) return 1;
    ++g_gram_stack_top;
    g_gram_state_stack[g_gram_stack_top] = state;
    g_parse_node_stack[g_gram_stack_top] = node;
    g_gram_context_stack[g_gram_stack_top] = record;
    return 0;
}

int gram_parse(int start_state) {
    GramHooks& h = gram_hooks();
    g_gram_stack_top = -1;
    g_parse_options &= ~(GPO_PARAMETER_SEEN | GPO_IDENTIFIER_LIST);
    g_parse_flags &= ~(GPF_CLOSED_BY_IDENTIFIER | GPF_FUNCTION_DECLARATOR);
    gram_push(GRAM_BOTTOM_STATE, nullptr, {0, 0});
    if (g_construction_mode & GCM_ASSIST) {
        g_construction_mode &= ~GCM_STOP_AT_CARET;
        g_construction_mode |= GCM_CONTEXT_RECORDING;
        if (h.context_prefix) {
            const GramContextRecord* rec = h.context_prefix();
            for (int i = 0; rec && i < 9 && rec[i].symbol != -1; ++i) gram_push(GRAM_BOTTOM_STATE, nullptr, rec[i]);
        }
    } else {
        g_construction_mode &= ~GCM_CONTEXT_RECORDING;
    }

    // The full error check after every step, with its test of the calling
    // thread's record (attached for the thread's life) done here: err_check
    // is only called when it will push.
    ErrorRecord* const errors = err_current();
    auto failed = [errors](int site_id) {
        if (errors == nullptr) return err_check(site_id);
        return (errors->raised == 1 || errors->pending_code != 0) && err_check(site_id);
    };
    const DirectTables& direct = direct_tables();
    int state = start_state;
    while (state != 0) {
        if (state < 0 || state >= GRAM_STATE_COUNT) {
            state = 0;
            break;
        }
        if (is_reduce_state(state)) {
            ExprNode* node = gram_expression(state);
            if (failed(GRAM_ERR_REDUCE)) return -1;
            GramContextRecord rec{0, 0};
            if ((g_construction_mode & GCM_CONTEXT_RECORDING) && h.reduction_context) rec = h.reduction_context(state);
            int n = g_gram_rhs_length[state];
            g_gram_stack_top = g_gram_stack_top - n + 1;
            if (g_gram_stack_top < 0) {
                // A start state deeper than the stack: the tables cannot
                // reduce below the bottom level.
                g_gram_stack_top = 0;
                state = 0;
                break;
            }
            g_parse_node_stack[g_gram_stack_top] = node;
            if (g_construction_mode & GCM_CONTEXT_RECORDING) g_gram_context_stack[g_gram_stack_top] = rec;
            int from = g_gram_state_stack[g_gram_stack_top];
            state = g_gram_goto_to[find_goto(direct, state, from)];
        } else if (is_shift_state(state) || is_lookahead_state(state)) {
            gram_fetch_terminal();
            if (failed(GRAM_ERR_FETCH)) return -1;
            if (is_shift_state(state) && (g_parse_options & GPO_DIRECTIVE_MET)) return -1;
            apply_typedef_rule(state);
            if (g_construction_mode & GCM_STOP_AT_CARET) {
                g_construction_mode &= ~GCM_STOP_AT_CARET;
                g_parse_options |= GPO_ACCEPTED;
                break;
            }
            int e = find_entry(direct, state, g_gram_terminal);
            if (is_lookahead_state(state)) {
                state = g_gram_entry_next[e];
                continue;  // nothing pushed, no step hook
            }
            if (g_gram_entry_terminal[e] == 0) {
                // The error rule.
                if (g_gram_stack_top < g_gram_stack_base + 2) {
                    state = 0;
                    break;
                }
                const ExprNode* below = g_parse_node_stack[g_gram_stack_top - 1];
                const ExprNode* top = g_parse_node_stack[g_gram_stack_top];
                if (node_kind_is(below, ENUMRTR_LST) && top && top->kind == COMMA && g_gram_terminal == LR_R_BRACE) {
                    g_gram_enum_tail = 1;
                    call_step_hook();
                    g_gram_enum_tail = 0;
                    if (failed(GRAM_ERR_STEP)) return -1;
                    break;
                }
                state = 0;
                break;
            }
            ExprNode* leaf = expr_node_from_token(g_gram_current_token);
            if (failed(GRAM_ERR_LEAF)) return -1;
            if (!leaf) return -1;
            GramContextRecord rec{0, 0};
            if (g_construction_mode & GCM_CONTEXT_RECORDING) {
                rec = {g_gram_terminal + GRAM_CONTEXT_SYMBOL_BASE, 0};
                if (g_gram_terminal == LR_L_BRACE && !(g_assist_initializer_brace & 1) &&
                    g_gram_stack_top > g_gram_stack_base && g_parse_node_stack[g_gram_stack_top] &&
                    g_parse_node_stack[g_gram_stack_top]->kind == EQLS)
                    g_assist_initializer_brace |= 1;
            }
            if (gram_push(state, leaf, rec) != 0) {
                g_parse_options |= GPO_STACK_OVERFLOW;
                return -1;
            }
            state = g_gram_entry_next[e];
            gram_consume_terminal();
        } else {
            state = 0;  // a state number with no entries
            break;
        }
        if (g_parse_options & (GPO_ACCEPTED | GPO_STACK_OVERFLOW)) break;
        int stop = call_step_hook();
        if (failed(GRAM_ERR_STEP)) return -1;
        if (stop == 1) break;
        if (g_parse_options & (GPO_ACCEPTED | GPO_STACK_OVERFLOW)) break;
    }
    return (g_parse_options & GPO_ACCEPTED) ? 1 : -1;
}
