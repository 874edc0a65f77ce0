#include "stw_writers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cons_state.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "ech_chain.h"
#include "err_record.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "lt_cursor.h"
#include "obj_lists.h"
#include "snav_struct_nav.h"
#include "cond_eval.h"
#include "tkn_access.h"

StwWritten g_stw_last_written = {-1, 0, -1};

namespace {

constexpr int kJoinOperation = 534;
constexpr int kBrokenOperation = 551;

bool is_statement_kind(int k) { return k >= 1 && k <= 54; }
bool is_correlation(int k) { return k >= LT_IF_CRLN && k <= LT_CRLN_OWNER_ID; }
bool is_macro_entry(int k) { return k == LT_MACRO_CALL_TOKEN || k == LT_MACRO_ARGMNT || k == LT_MACRO_ARGMNT_COMP; }
bool is_conditional(int k) { return k >= LT_CC_IF && k <= LT_CC_ENDIF; }

LineIndex* lindex() { return g_current_file != nullptr ? g_current_file->line_index : nullptr; }

int lv(int line) {
    LineIndex* li = lindex();
    if (li == nullptr || line < 0 || line > li->capacity) return 0;
    return li->lines[line];
}

void set_lv(int line, int value) {
    LineIndex* li = lindex();
    if (li != nullptr && line >= 0 && line <= li->capacity) {
        lt_note_line_value(li->lines[line], value);
        li->lines[line] = value;
    }
}

int owner_line(int line) {
    while (line > 0 && lv(line) == LT_CONT_ENTITY) --line;
    return line;
}

LtEntry* entry_at(int block, int index) {
    LtBlock* b = lt_block_at(block);
    return (b != nullptr && index >= 0 && index <= b->capacity) ? &b->entries[index] : nullptr;
}

bool replay_for_formatter() {
    auto* f = lta_hooks().replay_active;
    return f != nullptr && f() != 0;
}

void raise_broken() {
    g_error_in_id = kBrokenOperation;
    err_fail(LT_ERR_BROKEN_CHAIN);
}

// The n entries from index `at` of a block become one hole.
void make_hole(int block, int at, int n) {
    LtBlock* b = lt_block_at(block);
    if (b == nullptr || n <= 0 || at < 1 || at + n > b->used) return;
    lt_chain_touched(b, at);
    for (int i = 0; i < n; ++i) b->entries[at + i] = {LINE_TKN_HOLE, 0, 0};
    b->entries[at].value = n;
    add_merge_holes(at, block, at + n - 1, block);
}

// Number of entries of the chain from `head` (at most count - 1).
int chain_length(int head) {
    int n = 0;
    int limit = ech_count() - 1;
    for (int i = head; i >= 1 && i < ech_count() && n < limit; i = ech_get(i).next) ++n;
    return n;
}

// Reserves n entries for a statement at first..last; a null slot always comes
// with an error raised.
LtSlot reserve(int first, int last, int n, int grow_mode) {
    LtSlot s = lt_reserve_entries(first, last, n, grow_mode);
    if (s.entry == nullptr && !err_raised()) raise_broken();
    if (err_raised()) return LtSlot{nullptr, -1, -1};
    return s;
}

// Writes the entries of the slot, one at a time; the slot's block and index
// stay valid while nothing else reserves room.
struct SlotWriter {
    int block;
    int start;
    int written = 0;
    LtEntry* put(const LtEntry& e) {
        lt_chain_touched(lt_block_at(block), start + written);
        LtEntry* p = entry_at(block, start + written);
        *p = e;
        ++written;
        return p;
    }
};

void run_entry_hooks(LtEntry* e, bool settle, bool count) {
    if (replay_for_formatter()) return;
    if (settle && lta_hooks().settle_entry_token != nullptr) lta_hooks().settle_entry_token(e);
    if (count && lta_hooks().count_entry_use != nullptr) lta_hooks().count_entry_use(e);
}

// After a failure past the reservation: the whole room becomes one hole.
void fail_room(int block, int start, int reserved) {
    LtBlock* b = lt_block_at(block);
    if (b == nullptr || start < 1 || start + reserved > b->used) return;
    lt_chain_touched(b, start);
    for (int i = 0; i < reserved; ++i) b->entries[start + i] = {LINE_TKN_HOLE, 0, 0};
    b->entries[start].value = reserved;
}

// Drops d entries at the end of a statement's room: the start's value drops
// by d and the last d entries become a hole.
void release_dropped(int block, int start, int reserved, int stmt_index, int dropped, int dropped_after) {
    if (dropped <= 0) return;
    LtEntry* s = entry_at(block, stmt_index);
    lt_chain_touched(lt_block_at(block), stmt_index);
    if (s != nullptr && (s->flags & LTF_START) != 0) s->value -= dropped_after;
    make_hole(block, start + reserved - dropped, dropped);
}

// The lines of a written statement; on a failure the room becomes a hole and
// the first line no longer points into it.
void set_lines_or_release(int block, int start, int reserved, int stmt_index, int first, int last) {
    int before = lt_line_value(first);
    lt_set_statement_lines(stmt_index, first, last, block);
    if (!err_raised()) return;
    fail_room(block, start, reserved);
    LineIndex* li = lindex();
    if (li != nullptr && first >= 0 && first <= li->capacity && li->lines[first] == stmt_index) {
        lt_note_line_value(stmt_index, before);
        li->lines[first] = before;
    }
}

bool entry_has_flag(int chain_index, std::int32_t bits) {
    return chain_index >= 1 && chain_index < ech_count() && (ech_get(chain_index).flags & bits) != 0;
}

// Writes a macro call and its arguments from the chain, recursing for nested
// calls; stops after the last argument. Returns the next chain index.
int write_macro_call_entries(int index, SlotWriter* w, int* remaining) {
    int guard = 0;
    while (index != 0 && index < ech_count() && guard++ < ech_count()) {
        EntityChainEntry c = ech_get(index);
        LtEntry* e = w->put({static_cast<std::uint8_t>(c.kind), static_cast<std::uint32_t>(c.flags) & ~0x40u, c.value});
        run_entry_hooks(e, true, true);
        --*remaining;
        int next = c.next;
        if (c.kind == LT_MACRO_CALL_TOKEN && entry_has_flag(next, ECF_ARG_FIRST))
            next = write_macro_call_entries(next, w, remaining);
        index = next;
        if ((c.flags & ECF_ARG_LAST) != 0) break;
    }
    return index;
}

void note_written(int block, int index, int line) { g_stw_last_written = {block, index, line}; }

}  // namespace

// ---------------------------------------------------------------------------
// Statement flags
// ---------------------------------------------------------------------------

std::uint32_t lt_statement_flags(int incomplete) {
    LtaParserWords& w = lta_parser_words();
    std::uint32_t pf = *w.parse_flags;
    std::uint32_t po = *w.parse_options;
    std::uint32_t flags = LTF_START;
    if ((pf & LTA_PF_KEEP) != 0) flags |= 0x20000;
    if ((pf & LTA_PF_CONTINUED) != 0) {
        flags |= 0x20;
        if ((po & LTA_PO_CONTINUED) != 0) flags |= 0x40000000;
    }
    if ((pf & LTA_PF_BRACE) != 0) flags |= 0x40000;
    std::uint16_t marks = g_lt_append_state.checker_marks;
    if ((marks & (0x1 | 0x8)) != 0) flags |= 0x100;
    if ((marks & (0x2 | 0x80)) != 0) flags |= 0x4000;
    if ((marks & (0x4 | 0x40)) != 0) flags |= 0x2000;
    if ((marks & (0x10 | 0x20)) != 0) flags |= 0x1000;
    if (lta_hooks().asm_line_flags != nullptr) flags |= lta_hooks().asm_line_flags();
    if (incomplete != 0) {
        if ((po & LTA_PO_SI_4000) != 0)
            flags |= 0x4000;
        else if ((po & LTA_PO_SI_2000) != 0)
            flags |= 0x2000;
        if ((po & LTA_PO_SI_1000) != 0) flags |= 0x1000;
    } else if (g_in_omitted_block != 0) {
        flags |= LTF_OMITTED;
    }
    bool affected = db_ppd_reparse_active() ||
                    (lta_hooks().rescan_marks_affected != nullptr && lta_hooks().rescan_marks_affected() != 0);
    if (affected) flags |= (*w.ae_mode == 1) ? (LTF_AE_STATEMENT | LTF_AE_MODE) : LTF_AE_STATEMENT;
    return flags;
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

void lt_write_statement_chain(int head, int first, int last) {
    int n = chain_length(head);
    if (n <= 0) {
        raise_broken();
        return;
    }
    LtSlot s = reserve(first, last, n, 0);
    if (s.entry == nullptr) return;
    SlotWriter w{s.block, s.index};
    bool macro_statement = ech_get(head).kind == LT_MACRO_CALL_TOKEN;
    int r = n + 1;
    int dropped = 0;
    int dropped_after = 0;
    int stmt_index = -1;
    const LtEntry* previous = nullptr;
    for (int i = head, k = 0; i >= 1 && k < n; i = ech_get(i).next, ++k) {
        EntityChainEntry c = ech_get(i);
        --r;
        int kind = c.kind;
        bool drop = (is_correlation(kind) && c.value == -1) || (kind == ENTITY_PENDING && c.value == -1) ||
                    (kind == LT_CRLN_OWNER_ID && previous != nullptr && (previous->flags & LTF_START) == 0 &&
                     !is_correlation(previous->kind) && previous->value == c.value);
        if (drop) {
            ++dropped;
            if (stmt_index >= 0) ++dropped_after;
            continue;
        }
        if (kind == ENTITY_PENDING) kind = LT_DECLARED_OBJ;
        LtEntry e = {static_cast<std::uint8_t>(kind), static_cast<std::uint32_t>(c.flags) & ~0x40u, c.value};
        if (is_statement_kind(kind)) {
            e.flags |= lt_statement_flags(0);
            if (macro_statement) e.flags |= 0x8;
            e.value = r;
            stmt_index = s.index + w.written;
        } else {
            e.flags &= ~LTF_START;
        }
        LtEntry* p = w.put(e);
        previous = p;
        run_entry_hooks(p, true, true);
    }
    if (stmt_index < 0) stmt_index = s.index;
    release_dropped(s.block, s.index, n, stmt_index, dropped, dropped_after);
    note_written(s.block, stmt_index, first);
    set_lines_or_release(s.block, s.index, n - dropped, stmt_index, first, last);
}

void lt_write_statement(int head, int kind, int first, int last, int macro_flag) {
    if (head < 2) head = 1;
    int chain = (ech_count() > 1) ? chain_length(head) : 0;
    int n = chain + 1;
    LtSlot s = reserve(first, last, n, 0);
    if (s.entry == nullptr) return;
    SlotWriter w{s.block, s.index};
    int r = n + 1;
    int i = (chain > 0) ? head : 0;
    bool after_macro = false;
    if (macro_flag == 1) {
        int guard = 0;
        while (i >= 1 && i < ech_count() && ech_get(i).kind == LT_MACRO_CALL_TOKEN && guard++ < n) {
            int before = w.written;
            int next = ech_get(i).next;
            EntityChainEntry c = ech_get(i);
            LtEntry* e = w.put({LT_MACRO_CALL_TOKEN, static_cast<std::uint32_t>(c.flags) & ~0x40u, c.value});
            run_entry_hooks(e, true, true);
            if (entry_has_flag(next, ECF_ARG_FIRST)) {
                int rem = r - 1;
                next = write_macro_call_entries(next, &w, &rem);
            }
            r -= w.written - before;
            i = next;
            after_macro = true;
        }
    }
    int stmt_index = s.index + w.written;
    std::uint32_t sflags = lt_statement_flags(0) | (after_macro ? 0x8u : 0u);
    --r;
    w.put({static_cast<std::uint8_t>(kind), sflags, r});
    int dropped = 0;
    const LtEntry* previous = entry_at(s.block, stmt_index);
    bool label = kind == LT_LABEL_STMT;
    bool go_to = kind == LT_GOTO_STMT;
    for (int guard = 0; i >= 1 && i < ech_count() && w.written + dropped < n && guard < n; ++guard) {
        EntityChainEntry c = ech_get(i);
        i = c.next;
        int k = c.kind;
        if (is_correlation(k) && c.value == -1) {
            ++dropped;
            continue;
        }
        if (k == LT_CRLN_OWNER_ID && previous != nullptr && (previous->flags & LTF_START) == 0 &&
            !is_correlation(previous->kind) && previous->value == c.value) {
            ++dropped;
            continue;
        }
        if (k == ENTITY_PENDING) k = LT_OBJ;
        LtEntry e = {static_cast<std::uint8_t>(k), static_cast<std::uint32_t>(c.flags) & ~(0x40u | LTF_START), c.value};
        LtEntry* p = w.put(e);
        previous = p;
        bool macro = is_macro_entry(k);
        if (label)
            run_entry_hooks(p, macro, macro);
        else if (go_to)
            run_entry_hooks(p, macro, true);
        else
            run_entry_hooks(p, true, true);
    }
    // Room the chain did not fill (a shorter chain than counted) is dropped too.
    int unfilled = n - w.written - dropped;
    if (unfilled > 0) dropped += unfilled;
    release_dropped(s.block, s.index, n, stmt_index, dropped, dropped);
    note_written(s.block, stmt_index, first);
    set_lines_or_release(s.block, s.index, n - dropped, stmt_index, first, last);
}

void lt_write_single_statement(int kind, int first, int last) {
    LtSlot s = reserve(first, last, 1, 0);
    if (s.entry == nullptr) return;
    lt_chain_touched(lt_block_at(s.block), s.index);
    *entry_at(s.block, s.index) = {static_cast<std::uint8_t>(kind), lt_statement_flags(0), 1};
    note_written(s.block, s.index, first);
    set_lines_or_release(s.block, s.index, 1, s.index, first, last);
}

void lt_chain_declares_function(int head) {
    g_lt_append_state.declares_function = 0;
    int limit = ech_count();
    for (int i = head, k = 0; i >= 1 && i < ech_count() && k < limit; i = ech_get(i).next, ++k) {
        EntityChainEntry c = ech_get(i);
        if (c.kind != LT_DECLARED_OBJ) continue;
        TokenRecord* t = tkn_get_record(g_current_file, c.value);
        if (t != nullptr && t->data_type == DT_FN_RETNG) {
            g_lt_append_state.declares_function = 1;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Lines of a written statement
// ---------------------------------------------------------------------------

void lt_set_statement_lines(int e, int first, int last, int block) {
    LineIndex* li = lindex();
    if (li == nullptr || first < 0) {
        raise_broken();
        return;
    }
    if (last < first) last = first;
    while (last >= li->capacity) {
        int before = li->capacity;
        db_grow_line_index(li);
        if (err_raised()) return;
        if (li->capacity <= before) {
            db_raise_alloc(466);
            return;
        }
    }
    int v = lv(first);
    if (v == LPA_BLANK_LINE) {
        set_lv(first, e);
    } else if (v != LPA_COMMENT_LINE && e > 0) {
        int o = owner_line(first);
        int f = lv(o);
        if (f > 0) {
            int a = lt_block_index(lt_find_block_of_line(o));
            int b = (block >= 0) ? block : lt_block_index(lt_find_block_of_line(last));
            lt_join_owner_line(o, a, b, f, e);
            if (err_raised()) return;
        } else if (f == LPA_BLANK_LINE) {
            set_lv(o, e);
        }
    }
    lt_extend_lists_to_line(first, last);
    if (err_raised()) return;
    for (int l = first + 1; l <= last; ++l) set_lv(l, LT_CONT_ENTITY);
    if (li->line_count < last) li->line_count = last;
    LtBlock* b = (block >= 0) ? lt_block_at(block) : lt_find_block_of_line(first);
    if (b != nullptr && b->first_line > first) b = lt_find_block_of_line(first);
    if (b != nullptr) lt_absorb_blocks_within(lt_block_index(b), last);
}

namespace {

// The walk along the owner line's chain from entry `first` up to the entry
// `e` of the joined statement: the last statement start before it goes to
// *last_start. Returns the index the walk resumed at (`first` when it walked
// from the start).
int last_start_before(LtBlock* a, int first, int e, int* last_start, bool use_memo = true) {
    int i = first;
    int from = first;
    if (use_memo) {
        int word = -1;
        int at = lt_chain_resume(LT_CHAIN_JOIN, a, first, &word);
        // A statement start at or past `e` could be one the walk stops at.
        if (at > first && at <= e) {
            i = from = at;
            *last_start = word;
        }
    }
    int passed = -1;
    int passed_start = -1;
    while (i > 0 && i < a->used) {
        const LtEntry& x = a->entries[i];
        if ((x.flags & LTF_START) == 0) {
            if (x.kind == LINE_TKN_HOLE || is_macro_entry(x.kind)) {
                i += (x.kind == LINE_TKN_HOLE && x.value > 0) ? x.value : 1;
                continue;
            }
            break;
        }
        if (i == e) break;
        *last_start = i;
        if ((x.flags & LTF_MORE_ON_LINE) == 0) break;
        i += std::max(x.value, 1);
        while (i < a->used && (a->entries[i].flags & LTF_START) == 0 && is_macro_entry(a->entries[i].kind)) ++i;
        passed = i;
        passed_start = *last_start;
    }
    if (use_memo && passed > 0) lt_chain_note(LT_CHAIN_JOIN, a, first, passed, passed_start);
    return from;
}

}  // namespace

void lt_join_owner_line(int o, int A, int B, int f, int e) {
    LtBlock* a = lt_block_at(A);
    LtBlock* bb = lt_block_at(B);
    if (a == nullptr || bb == nullptr) {
        raise_broken();
        return;
    }
    if (A != B) {
        // The run of the new statement (its chained statements included).
        int i = e;
        while (i < bb->used) {
            const LtEntry& x = bb->entries[i];
            if ((x.flags & LTF_START) == 0) {
                ++i;
                continue;
            }
            i += std::max(x.value, 1);
            if ((x.flags & LTF_MORE_ON_LINE) == 0) break;
        }
        int run = std::min(i, bb->used) - e;
        int end_of_owner = lt_statement_end_index(o, a);
        if (run > 0 && a->capacity - a->used >= run && end_of_owner == a->used) {
            lt_chain_touched(a, a->used);
            std::memcpy(&a->entries[a->used], &bb->entries[e], sizeof(LtEntry) * static_cast<std::size_t>(run));
            int new_e = a->used;
            a->used += run;
            add_hole_out_entries(B, e, B, e + run - 1);
            e = new_e;
            B = A;
            note_written(A, new_e, o);
        } else {
            // The owner line's statements and the new run move together.
            int own = (end_of_owner > f) ? end_of_owner - f : 0;
            int total = own + run;
            if (total <= 0) {
                g_error_in_id = kJoinOperation;
                err_fail(DB_ERR_ALLOC);
                return;
            }
            std::vector<LtEntry> scratch;
            try {
                scratch.resize(static_cast<std::size_t>(total));
            } catch (...) {
                g_error_in_id = kJoinOperation;
                err_fail(DB_ERR_ALLOC);
                return;
            }
            if (own > 0) std::memcpy(scratch.data(), &a->entries[f], sizeof(LtEntry) * static_cast<std::size_t>(own));
            std::memcpy(scratch.data() + own, &bb->entries[e], sizeof(LtEntry) * static_cast<std::size_t>(run));
            int new_line = lt_line_of_entry(B, e);
            add_hole_out_entries(A, f, B, e + run - 1);
            for (int l = o; l <= std::max(o, new_line); ++l)
                if (lv(l) > 0) set_lv(l, 0);
            LtSlot s = lt_reserve_entries(o, o, total, 1);
            if (s.entry == nullptr) {
                if (!err_raised()) raise_broken();
                return;
            }
            if (lv(o) == 0) set_lv(o, s.index);
            lt_chain_touched(lt_block_at(s.block), s.index);
            std::memcpy(entry_at(s.block, s.index), scratch.data(), sizeof(LtEntry) * static_cast<std::size_t>(total));
            A = B = s.block;
            a = lt_block_at(A);
            f = s.index;
            e = s.index + own;
            note_written(A, e, o);
        }
    }
    a = lt_block_at(A);
    // The statement that ends the owner line's chain is followed by another.
    int first = lv(o);
    int last_start = -1;
    int i = last_start_before(a, first, e, &last_start);
    if (lt_chain_checking() && i != first) {
        int full_last = -1;
        last_start_before(a, first, e, &full_last, false);
        lt_chain_count_check(full_last == last_start);
    }
    if (last_start < 0) return;
    lt_chain_touched(a, last_start);
    a->entries[last_start].flags |= LTF_MORE_ON_LINE;
    // Declarations of the joined statements now belong to the owner line.
    FileRecord* file = g_current_file;
    TokenIndex* ti = file->token_index;
    int end = lt_statement_end_index(o, a);
    bool update = db_update_mode() || db_undo_update_active();
    for (int k = last_start; k < end && k < a->used; ++k) {
        const LtEntry& x = a->entries[k];
        if ((x.flags & LTF_START) != 0 || x.kind == LINE_TKN_HOLE) continue;
        if ((x.kind >= LT_IN_DBL_QUTS && x.kind <= LT_DEF_2_ARG) || (x.kind >= LT_IF_CRLN && x.kind < LT_CRLN_OWNER_ID))
            continue;
        int number = x.value;
        if (ti == nullptr || number <= 0 || number >= ti->count) continue;
        TokenIndexEntry& te = ti->entries[number];
        if (te.list < 0) continue;
        bool declares = x.kind == LT_DECLARED_OBJ || x.kind == LT_DEFINED_TAG || x.kind == LT_COMPONENT ||
                        x.kind == LT_PPD_IDFR || x.kind == LT_PARAMETER;
        if (declares) {
            int old = te.line;
            te.line = o;
            if (o < old && te.list < file->list_count && file->object_lists[te.list].first_line == old) {
                file->object_lists[te.list].first_line = o;
                olx_lines_changed(file, te.list);
            }
        } else if (update) {
            TokenRecord* t = tkn_get_record(file, number);
            if (t != nullptr && t->data_type != DT_LABEL && lta_hooks().fix_list_token_line != nullptr)
                lta_hooks().fix_list_token_line(number, o);
        } else if (o < te.line) {
            te.line = o;
        }
    }
}

void lt_extend_lists_to_line(int first, int last) {
    FileRecord* file = g_current_file;
    if (file == nullptr || file->object_lists == nullptr) return;
    static std::int32_t collected[OBJ_COLLECT_MAX + 1];
    std::int32_t count = 0;
    bool update = db_update_mode() || db_undo_update_active();
    // The lists whose last line moved are reported to the line index
    // together (the order of the reports does not matter to it), before
    // anything else may read it.
    static std::int32_t moved[OBJ_COLLECT_MAX + 1];
    int moved_count = 0;
    // Outside an update the lists from 13 up are moved as they are taken
    // (in any order; the walk below does the same in an update, where the
    // function-extent service may change the array on the way).
    if (update)
        obj_collect_lists_in_range(file, g_stmt_ordinal, first, collected, &count);
    else
        obj_collect_and_move_lists(file, g_stmt_ordinal, first, last, collected, &count, moved, &moved_count);
    {
        static constexpr int kFixed[] = {0, 1, 2, 3, 6, 7, 11, 12};
        ObjectList* lists = file->object_lists;
        const int list_count = file->list_count;
        for (int fixed : kFixed) {
            if (fixed >= list_count) break;
            ObjectList& l = lists[fixed];
            if (last >= l.last_line) {
                l.last_line = last + 1;
                // The line index keeps no span for the lists below 11.
                if (fixed >= 11) olx_lines_changed(file, fixed);
            }
        }
    }
    const LtEntry* own = entry_at(g_stw_last_written.block, g_stw_last_written.index);
    bool ends_omitted =
        own != nullptr && is_conditional(own->kind) && (own->flags & LTF_CLOSES_OMITTED) != 0;
    ObjectList* lists = file->object_lists;
    int list_count = file->list_count;
    const std::int16_t end_ordinal = static_cast<std::int16_t>(g_stmt_ordinal);
    for (int k = update ? count - 1 : -1; k >= 0; --k) {
        int index = collected[k];
        if (index < 0 || index >= list_count) continue;
        ObjectList& l = lists[index];
        if ((l.flags & OLF_NOT_COLLECTED) != 0) continue;
        // An open-ended list moves when the statement reaches its last line,
        // any other when its last line lies within the statement. A list
        // taken holds `first` (or is list 11 or 12, moved above), so the
        // kind only matters for a last line before `first`.
        if (l.last_line > last) continue;
        if (l.last_line < first) {
            if (!obj_list_open_ended(l)) continue;
        } else if (l.kind == FunLclLst && (l.flags & OLF_OLD_STYLE) != 0) {
            olx_lines_changed_many(file, moved, moved_count);
            moved_count = 0;
            if (db_services().update.function_extent != nullptr) db_services().update.function_extent(index, 1);
            // The service may have grown (moved) the array: `l` is not used
            // after it.
            lists = file->object_lists;
            list_count = file->list_count;
            if (index < list_count) lists[index].end_ordinal = end_ordinal;
            continue;
        }
        l.last_line = last + 1;
        moved[moved_count++] = index;
        l.end_ordinal = end_ordinal;
    }
    olx_lists_grown_to(file, moved, moved_count, last + 1);
    if (!ends_omitted) return;
    for (int k = count - 1; k >= 0; --k) {
        int index = collected[k];
        if (index < 0 || index >= file->list_count) continue;
        ObjectList& l = file->object_lists[index];
        if ((l.flags & OLF_IN_OMITTED) == 0) continue;
        if ((l.kind == PRPObjLst || l.kind == IncldFlDbLst || l.kind == DummyObjLst) && lta_hooks().use_name_tables &&
            lta_hooks().use_name_tables() != 0 && db_services().name_tables.reset_all != nullptr)
            db_services().name_tables.reset_all();
        l.last_line = last;
        olx_lines_changed(file, index);
        l.end_ordinal = static_cast<std::int16_t>(g_stmt_ordinal);
    }
}

// ---------------------------------------------------------------------------
// Directive lines
// ---------------------------------------------------------------------------

namespace {

// Index of the first token after the directive word.
int operand_start(const LtDirectiveTokens* t) {
    if (t == nullptr || t->tokens == nullptr || t->count <= 0) return 0;
    int i = 0;
    if (t->tokens[0].data_type == POUND_SGN && t->count > 1) i = 1;
    return i + 1;
}

bool push_entry(int state, int line) {
    if (g_cond_stack.top + 1 >= g_cond_stack.capacity && mx_grow_state() != 0) return false;
    CondStackEntry& e = g_cond_stack.entries[++g_cond_stack.top];
    e.words[0] = 0;
    e.words[1] = state;
    e.words[2] = line;
    e.words[3] = 0;
    return true;
}

bool push_endif(int line) {
    CondValueStack& v = g_cond_value_stack;
    if (v.top + 1 >= v.capacity) {
        int cap = v.capacity + MX_COND_STACK_STEP;
        void* p = std::realloc(v.lines, sizeof(std::int32_t) * (static_cast<std::size_t>(cap) + 1));
        if (p == nullptr) {
            db_raise_alloc(536);
            return false;
        }
        v.lines = static_cast<std::int32_t*>(p);
        v.capacity = cap;
    }
    v.lines[++v.top] = line;
    return true;
}

int cond_state(int k) { return g_cond_stack.entries[k].words[1]; }

// Flags of the conditional directive on a line (its first statement).
LtEntry* directive_entry_of_line(int line) {
    int b = -1;
    int i = lt_first_statement_of_line(line, &b);
    if (i < 0) return nullptr;
    LtEntry* e = entry_at(b, i);
    return (e != nullptr && is_conditional(e->kind)) ? e : nullptr;
}

void clear_recoverable() {
    err_reset();
    g_error_in_id = 0;
}

// Evaluates the condition; false when it cannot be decided.
bool evaluate(const LtDirectiveTokens* tokens, double* value) {
    auto* eval = lta_hooks().eval_condition;
    if (eval != nullptr) {
        if (eval(tokens, value) != 1 || err_raised()) {
            clear_recoverable();
            return false;
        }
        return true;
    }
    if (tokens == nullptr || tokens->tokens == nullptr || tokens->count < 2) return false;
    // The directive word comes first; a separate "#" before it is dropped.
    const TokenRecord* t = tokens->tokens;
    int n = tokens->count;
    if (t[0].data_type == POUND_SGN) {
        ++t;
        --n;
    }
    bool ok = false;
    bool taken = ppd_condition_is_true(t, n, &ok, value);
    if (!ok || err_raised()) {
        clear_recoverable();
        return false;
    }
    // Only whether the branch is taken matters from here on.
    *value = taken ? 1.0 : 0.0;
    return true;
}

bool is_defined(const TokenRecord* name) {
    auto* f = lta_hooks().is_defined_name;
    if (f == nullptr) f = ppd_is_defined_name;
    return name != nullptr && f(name) != 0;
}

}  // namespace

void lt_append_directive(const LtDirectiveTokens* tokens, int kind, int first, int last) {
    if (kind < LT_LINE_1 || kind > LT_CC_ENDIF) return;
    if (g_cond_stack.entries == nullptr || g_cond_value_stack.lines == nullptr) {
        if (mx_alloc_state() != 0) return;
    }
    // 1. The enclosing state: from the conditional stack in a plain parse,
    // from the line table while the update re-collects lines.
    std::int32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    bool update = db_update_mode() || db_undo_update_active() || db_edit_region(&r0, &r1, &r2, &r3);
    bool omitted = false;
    int branch = -2;  // none
    int mark = -1;
    bool open_group = false;
    bool has_if = false;
    std::uint32_t enclosing_if_flags = 0;
    if (update) {
        LtCursor at = g_empty_lt_cursor;
        at.line = first;
        at.kind = static_cast<std::uint16_t>(kind);
        omitted = lt_directive_in_omitted_block(&at) != 0;
        g_cond_state_word = 0;
        g_cond_entry_flags = 0;
        LtCursor walk = at;
        has_if = lt_enclosing_condition_flags(&walk) != 0;
        if (has_if) {
            branch = (g_cond_state_word & 0x800) != 0 ? NOT_SET_BLK
                     : g_cond_state_word == 1         ? NON_OMTD_BLK
                                                      : OMTD_BLK;
            enclosing_if_flags = g_cond_entry_flags;
        } else if (kind < LT_CC_IF || kind > LT_CC_IFNDEF) {
            branch = NOT_SET_BLK;
        }
        open_group = has_if;
    } else if (kind == LT_CC_ELIF || kind == LT_CC_ELSE || kind == LT_CC_ENDIF) {
        mark = g_cond_stack.top;
        while (mark >= 0 && cond_state(mark) != ENCLSNG_CCD) --mark;
        open_group = mark >= 0;
        for (int k = g_cond_stack.top; k > mark && k >= 0; --k) {
            int s = cond_state(k);
            if (s == NON_OMTD_BLK || s == NOT_SET_BLK) {
                branch = s;
                break;
            }
        }
        if (branch == -2 && g_cond_stack.top >= 0) branch = OMTD_BLK;
        omitted = mark >= 1 && cond_state(mark - 1) == OMTD_BLK;
    } else {
        omitted = g_cond_stack.top >= 0 && cond_state(g_cond_stack.top) == OMTD_BLK;
    }
    // The block before this directive was omitted.
    bool top_omitted = update ? (enclosing_if_flags & STW_OPENS_OMITTED) != 0
                              : g_cond_stack.top >= 0 && cond_state(g_cond_stack.top) == OMTD_BLK;
    // 2. The flags, by kind.
    std::uint32_t flags = 0;
    int start = operand_start(tokens);
    switch (kind) {
    case LT_CC_IF:
    case LT_CC_IFDEF:
    case LT_CC_IFNDEF: {
        bool mark_below = false;
        if (!update) {
            for (int k = g_cond_stack.top; k >= 0; --k)
                if (cond_state(k) == ENCLSNG_CCD) {
                    mark_below = true;
                    break;
                }
            if (!push_entry(ENCLSNG_CCD, first)) return;
        }
        bool undecided = false;
        if (!omitted) {
            if (kind == LT_CC_IF) {
                double value = 0;
                if (!evaluate(tokens, &value)) {
                    flags = STW_UNDECIDED;
                    undecided = true;
                } else if (value == 0.0) {
                    // Any value but 0 selects the branch, as in C.
                    flags |= STW_OPENS_OMITTED;
                }
            } else if (tokens != nullptr && start < tokens->count && tokens->tokens[start].data_type == IDFR) {
                bool defined = is_defined(&tokens->tokens[start]);
                if ((kind == LT_CC_IFDEF) ? !defined : defined) flags |= STW_OPENS_OMITTED;
            }
        }
        if (undecided) break;
        if (update) {
            flags |= STW_GROUP_OPEN;
            if (!has_if) flags |= STW_OUTERMOST;
            break;
        }
        if (g_cond_value_stack.top >= 0) --g_cond_value_stack.top;
        flags |= STW_OUTERMOST | STW_GROUP_OPEN;
        if (mark_below) flags &= ~STW_OUTERMOST;
        break;
    }
    case LT_CC_ELIF: {
        if (omitted) break;
        double value = 0;
        bool ok = evaluate(tokens, &value);
        if (!ok) {
            flags = (branch == NON_OMTD_BLK)
                        ? (STW_OPENS_OMITTED | (top_omitted ? STW_CLOSES_OMITTED : 0u))
                        : STW_UNDECIDED;
            break;
        }
        if (!open_group) {
            flags = STW_UNDECIDED;
            break;
        }
        if (top_omitted) flags |= STW_CLOSES_OMITTED;
        if (branch == NON_OMTD_BLK) {
            flags |= STW_OPENS_OMITTED;
        } else if (branch == NOT_SET_BLK) {
            flags |= STW_UNDECIDED;
        } else {
            // No branch taken yet: this condition decides.
            if (value == 0.0) flags |= STW_OPENS_OMITTED;
            flags |= STW_CLOSES_OMITTED;
        }
        break;
    }
    case LT_CC_ELSE:
        if (omitted) break;
        if (!open_group)
            flags = STW_UNDECIDED;
        else if (branch == NON_OMTD_BLK)
            flags = (top_omitted && !update) ? (STW_OPENS_OMITTED | STW_CLOSES_OMITTED) : STW_OPENS_OMITTED;
        else if (branch == NOT_SET_BLK)
            flags = STW_UNDECIDED;
        else
            flags = STW_CLOSES_OMITTED;
        break;
    case LT_CC_ENDIF:
        if (omitted) {
            if (update) flags = STW_GROUP_OPEN;
            break;
        }
        if (!open_group) {
            flags = STW_UNDECIDED;
            break;
        }
        if (top_omitted) flags |= STW_CLOSES_OMITTED;
        if (branch == NOT_SET_BLK) flags |= STW_UNDECIDED;
        break;
    default:
        break;
    }
    // The omitted-block state of the directive's own line decides its 0x10.
    g_in_omitted_block = omitted ? 1 : 0;
    // 3. The line's chain: its own entry, then the entities of the condition.
    db_reset_ref_list();
    int head = lt_entity_append(kind, LTF_START, 0, nullptr);
    if (head < 0) {
        if (!err_raised()) raise_broken();
        return;
    }
    if (kind <= LT_CC_ELIF && kind >= LT_CC_IF && lta_hooks().condition_line_entities != nullptr) {
        lta_hooks().condition_line_entities(kind, first);
        if (err_raised()) return;
    }
    ech_close_chain();
    // 4. Flags into the statement entry, and the stacks.
    EntityChainEntry own = ech_get(head);
    if (kind < LT_CC_IF) {
        if (branch == OMTD_BLK || omitted) {
            own.flags |= LTF_OMITTED;
            g_in_omitted_block = 1;
        }
    } else {
        own.flags |= static_cast<std::int32_t>(flags);
        if (update) {
            // The stacks belong to the plain parse.
        } else if (kind == LT_CC_ENDIF) {
            std::vector<int> pending(g_cond_value_stack.lines, g_cond_value_stack.lines + (g_cond_value_stack.top + 1));
            int opening_line = -1;
            if (!open_group) {
                g_cond_stack.top = -1;
                own.flags |= STW_OUTERMOST | STW_GROUP_OPEN;
                if (!pending.empty()) {
                    for (int line : pending)
                        if (LtEntry* e = directive_entry_of_line(line)) e->flags &= ~STW_OUTERMOST;
                    g_cond_value_stack.top = -1;
                    if (!push_endif(first)) return;
                }
            } else {
                g_cond_stack.top = (mark >= 0) ? mark : -1;
                own.flags |= STW_OUTERMOST;
                for (int line : pending)
                    if (LtEntry* e = directive_entry_of_line(line)) e->flags &= ~STW_OUTERMOST;
                g_cond_value_stack.top = -1;
                if (!push_endif(first)) return;
                if (mark >= 0) {
                    opening_line = g_cond_stack.entries[mark].words[2];
                    --g_cond_stack.top;
                }
            }
            if (opening_line >= 0)
                if (LtEntry* e = directive_entry_of_line(opening_line)) e->flags &= ~STW_GROUP_OPEN;
        } else {
            int state = omitted                            ? OMTD_BLK
                        : (flags & STW_UNDECIDED) != 0     ? NOT_SET_BLK
                        : (flags & STW_OPENS_OMITTED) != 0 ? OMTD_BLK
                                                           : NON_OMTD_BLK;
            if (!push_entry(state, first)) return;
        }
    }
    ech_put(head, own);
    // 5. Write the line.
    lt_write_statement_chain(head, first, last);
    if (err_raised()) return;
    g_in_omitted_block = ((flags & STW_OPENS_OMITTED) != 0 || omitted) ? 1 : 0;
}

void lt_si_flag_check(int line) {
    std::int32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    if (db_edit_region(&r0, &r1, &r2, &r3)) return;
    int b = -1;
    int i = lt_first_statement_of_line(owner_line(line), &b);
    if (i < 0) return;
    LtBlock* blk = lt_block_at(b);
    // The statement at the line: the last one written there.
    if (g_stw_last_written.block == b && g_stw_last_written.line == owner_line(line)) i = g_stw_last_written.index;
    const LtEntry& s = blk->entries[i];
    if (s.kind != LT_SI_STMT) return;
    int first_obj = -1;
    for (int k = i + 1; k < i + s.value && k < blk->used; ++k)
        if (blk->entries[k].kind == LT_SI_OBJ) {
            first_obj = k;
            break;
        }
    if (first_obj < 0) return;
    TokenRecord* t = tkn_get_record(g_current_file, blk->entries[first_obj].value);
    TokenIndex* ti = g_current_file->token_index;
    int number = blk->entries[first_obj].value;
    if (t == nullptr || (t->flags & 0x8000) == 0) return;
    bool once = t->use_count == 1;
    bool declared_before = ti != nullptr && number > 0 && number < ti->count && ti->entries[number].line <= line;
    if (!once && !declared_before) return;
    LtCursor c = g_empty_lt_cursor;
    lt_cursor_place(&c, owner_line(line), lt_statement_last_line(owner_line(line)),
                    lt_entity_ordinal(owner_line(line), i, b), b, i);
    for (int guard = 0; guard < 100000; ++guard) {
        lt_cursor_walk(&c, LT_WALK_BACKWARD, true);
        int k = c.kind;
        if (k == SE_BOF) return;
        if (k == LT_LABEL_STMT || (k >= LT_NULL_PPD && k <= LT_CC_ENDIF) || k == LT_NULL_MACRO_LINE) continue;
        break;
    }
    if (c.kind != LT_SI_STMT) return;
    LtBlock* pb = lt_block_at(c.block);
    if (pb == nullptr) return;
    const LtEntry& ps = pb->entries[c.entry_index];
    int last_obj = -1;
    for (int k = c.entry_index + 1; k < c.entry_index + ps.value && k < pb->used; ++k)
        if (pb->entries[k].kind == LT_SI_OBJ) last_obj = k;
    if (last_obj < 0) return;
    TokenRecord* pt = tkn_get_record(g_current_file, pb->entries[last_obj].value);
    if (pt != nullptr && (pt->flags & 0x8000) != 0) {
        t = tkn_get_record(g_current_file, number);
        if (t != nullptr) t->flags &= ~0x8000u;
    }
}
