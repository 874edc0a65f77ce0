// Start-state table: the LR states in which a statement parse begins for each
// context (file level, block, structure body, enumerator list, do-while).
#pragma once

#include <cstdint>

enum GramStartSlot : int {
    GRAM_SLOT_DECLARATION = 0,      // file level, after an external declaration
    GRAM_SLOT_STATEMENT = 1,        // a statement inside a block, after its declarations
    GRAM_SLOT_BLOCK_FIRST = 2,      // the first item of a block, after its brace
    GRAM_SLOT_STRUCT_MEMBER = 3,    // a member declaration of a structure or union
    GRAM_SLOT_ENUM_LIST = 4,        // an enumerator list
    GRAM_SLOT_WHILE_OF_DO = 5,      // the while that closes a do-while
};
constexpr int GRAM_START_SLOTS = 10;

// The ten slots; slots 6..9 are unused and hold 0.
extern std::int32_t g_start_state_table[GRAM_START_SLOTS];

// Sets the slots to the values the compiled tables were generated with.
void gram_use_compiled_start_states();

// Reads "zuro.cfg" from the misc folder (a UTF-8 path) and checks it against
// the compiled tables. The slots always end up holding the compiled values.
// Returns 1 when the file matched, 0 when it was missing, unreadable or did
// not match (the compiled values are used), -1 after error 1257 (the path
// would have 260 characters or more).
int par_read_zuro_cfg(const char* misc_folder);
