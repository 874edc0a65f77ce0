// The entity chain list of the statement being appended: the entries that a
// statement's walkers collect before the line-table writers store them. The
// list is g_ref_list: entry 0 is never used, the count includes it, and an
// appended entry's `next` names the entry after it, so consecutive appends
// form one chain; 0 ends a chain.
#pragma once

#include <cstdint>

#include "dbm_tables.h"

struct ExprNode;

// A pending object entry: the writer chooses its line-table kind.
constexpr int ENTITY_PENDING = 254;

// Entity flag bits.
enum : std::uint32_t {
    ECF_FROM_MACRO = 0x1,
    ECF_ARG_FIRST = 0x2,
    ECF_ARG_NEXT = 0x4,
    ECF_ARG_LAST = 0x8,
    ECF_VALUE = 0x10,
    ECF_TARGET = 0x20,
    ECF_MADE_HERE = 0x40,
    ECF_MODIFIED = 0x100,
    ECF_THEN_PART = 0x400,
    ECF_MEMBER_OWNER = 0x800,
    ECF_DEFINED_NAME = 0x1000,
};

struct EntityChainEntry {
    std::uint16_t kind;
    std::int32_t flags;
    std::int32_t value;
    std::int32_t next;
};

// Entries in the list, entry 0 included (1 when empty).
inline int ech_count() { return g_ref_list.entries == nullptr ? 1 : g_ref_list.count; }
// An entry; all zero outside 1 .. count - 1. The walkers read the chain
// entry by entry: these stay inline.
inline EntityChainEntry ech_get(int index) {
    if (g_ref_list.entries == nullptr || index < 1 || index >= g_ref_list.count) return EntityChainEntry{0, 0, 0, 0};
    const std::int32_t* w = g_ref_list.entries[index].words;
    return EntityChainEntry{static_cast<std::uint16_t>(w[0]), w[1], w[2], w[3]};
}
// Stores an entry (nothing outside 1 .. count - 1).
inline void ech_put(int index, const EntityChainEntry& e) {
    if (g_ref_list.entries == nullptr || index < 1 || index >= g_ref_list.count) return;
    std::int32_t* w = g_ref_list.entries[index].words;
    w[0] = e.kind;
    w[1] = e.flags;
    w[2] = e.value;
    w[3] = e.next;
}
// Sets the `next` of an entry.
void ech_set_next(int index, int next);

// Appends {kind, flags, value, next = index + 1}; flags gain 0x1 when the
// node's tokens come from a macro expansion, and 0x10 when a statement-start
// entry (0x80) is appended while the lines lie in an omitted block. The new
// index, or -1 while text around the caret is parsed for analysis or when the
// list could not grow (error raised).
int lt_entity_append(int kind, std::uint32_t flags, std::int32_t value, const ExprNode* node);
// Every pending entry from the index to the chain's end gets the kind.
void lt_entity_name_pending(int index, int kind);
// The first entry, and every later entry that is not a correlation entry,
// get the bits.
void lt_entity_flag_chain(int index, std::uint32_t bits);
// The first entry that is not a correlation entry gets the bits.
void lt_entity_flag_first_object(int index, std::uint32_t bits);
// Ends the chain at its last entry (next = 0).
void ech_close_chain();
// Empties the list: back to 200 entries when it grew, all zeroed, count 1.
void db_reset_ref_list();
