// Runs of records entered in the file's global list (the component list, or
// the guesser list in the redirected construction mode), the enumeration
// constants of an enum tag, and the merge of a re-collected declaration into
// its stale record so that it keeps its token number and references.
//
// A run is read from its first record to the one whose attributes carry bit
// 7. Records of chain types in a run refer to their chain by its index in the
// work type chain (g_work_type_chain).
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "expr_pool.h"

// A run entered after an entity of omitted code (an entry of an omitted
// block, or a conditional directive that opens one) is marked with this
// token flag.
constexpr std::uint32_t GLIST_TKF_AFTER_OMITTED = 0x10000;
constexpr std::uint32_t GLIST_ENTRY_IN_OMITTED = 0x10;
constexpr std::uint32_t GLIST_ENTRY_OPENS_OMITTED = 0x4000;
// Whether the entity before `line` (the statement being collected goes
// behind the line's written statements) is such an entity.
bool glist_follows_omitted_entity(FileRecord* file, int line);

// Index of the global list in the current construction mode.
int tkn_global_list_index();

// Enters the run at `position` of the global list, or appends it when
// position is -1; the record at the first position used, null on failure.
TokenRecord* tkn_add_to_global_list(FileRecord* file, const TokenRecord* run, int position, int line);
// 1 when the record was merged into the stale record at `position`, 0 when
// the records from `position` on were moved up one place.
int tkn_make_room_in_global_list(int position, FileRecord* file, const TokenRecord* record);
// 1 when the types agree and `stale` took over the fresh type, 2 when not.
int tkn_merge_declaration_type(const TokenRecord* fresh, TokenRecord* stale);
int tkn_same_declaration(const TokenRecord* a, const TokenRecord* b);
// Enters the run as the enumeration constants of tag `owner` (list of the
// owner); the index of the first member-table entry used, or -1.
int obj_add_member_tokens(FileRecord* file, int owner, TokenRecord* run, int line);

// What these operations need of the update and the re-collection.
struct GlistHooks {
    // Binds an enumerator's placeholder entity to its new token number.
    void (*set_component_entity)(int entity, int number, int mode) = nullptr;
    // Merge of a re-collected enumerator into a stale record: 1 merged.
    int (*merge_source_type)(const TokenRecord* fresh, TokenRecord* stale) = nullptr;
    // g_parse_pass_active: 1 from the start of a whole-file parse in
    // name-table mode until its follow-up passes end. Unset: 0.
    int (*parse_pass_active)() = nullptr;
    // Binds an enumerator's value to the constant with token number
    // `number`: the value's names and operators become a group of the
    // constant's initializer reference record and the value's crossing pair
    // (owner entity, -1 none) names the constant and the group. Unset: the
    // values stay unbound.
    void (*bind_value)(const ExprNode* value, int owner_entity, int number) = nullptr;
};
GlistHooks& glist_hooks();
