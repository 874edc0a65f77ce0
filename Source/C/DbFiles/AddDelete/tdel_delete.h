// Token deletion: a token is never removed from its store while the file's
// database lives; deleting it flags it deleted, takes its name out of the
// name directory and the name index, and releases what it held on other
// tokens (the tag or typedef its type uses, the members of a tag, the
// parameters of a function). Also the removal of a whole object list.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Token flags used by deletion.
enum : std::uint32_t {
    TDF_UNDECLARED = 0x1,
    TDF_DEGRADES_USERS = 0x2,
    TDF_HIDDEN_TAG = 0x4000000,
};

void rc_mark_token_deleted(TokenRecord* token);
std::uint16_t rc_drop_if_unreferenced(TokenRecord* token);
void tkn_unregister_name(TokenRecord* token);
void rc_release_type_use(TokenRecord* token, TokenRecord** referred);
std::uint16_t rc_find_type_use(const TokenRecord* referred, std::int32_t user);
void rc_close_type_uses(const TokenRecord* referred, const TokenRecord* user);
void rc_forget_indexed_token(std::int32_t number);
void rc_forget_enumerator(std::int32_t number);
void rc_drop_owner_if_unreferenced(TokenRecord* owner);
std::uint16_t rc_tag_is_unreferenced(TokenRecord* tag);
void rc_delete_unreferenced_tag(TokenRecord* tag);
// Keeps the indexes of lists flagged 0x2000; the new count. `indexes` holds
// `*count` entries.
int tkn_filter_flagged_lists(std::int32_t* indexes, std::int32_t* count, const ObjectList* lists);
void rc_remove_object_list(int index);

struct TdelHooks {
    // The pending-deletion mark of the update's re-scan (add_mark_token).
    void (*mark_pending)(TokenRecord* token, int mode) = nullptr;
    // Tags to re-check after re-collection.
    void (*remember_tag)(TokenRecord* tag) = nullptr;
    // A whole-file parse is running.
    int (*whole_file_parse)() = nullptr;
    // The token layer re-marks the declaration head of a member run.
    void (*mark_declaration_head)(TokenRecord* token) = nullptr;
};
TdelHooks& tdel_hooks();
