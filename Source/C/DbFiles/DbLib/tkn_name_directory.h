// The name directory of a file: 2 x 55 buckets of token numbers sorted by
// name, the first half for macro names, the second for all other names.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Bucket of a name's first character: 0 below 'A'; 1..26 'A'..'Z' (and the
// codes 91..94); 27 '_' and '`'; 28..53 'a'..'z'; 54 from '{' up. In line:
// the searches ask it for every name.
struct FirstCharBuckets {
    std::uint8_t of[128];
    constexpr FirstCharBuckets() : of() {
        for (int c = 0; c < 128; ++c)
            of[c] = static_cast<std::uint8_t>(c < 65 ? 0 : c <= 90 ? c - 64 : c <= 94 ? 26 : c <= 96 ? 27 : c <= 122 ? c - 69 : 54);
    }
};
inline constexpr FirstCharBuckets kFirstCharBuckets{};
inline int tp_first_char_bucket(WCHAR c) { return c < 128 ? kFirstCharBuckets.of[c] : 54; }

// The bucket of a name: among the macro buckets (flag 0) or the others
// (flag 1); null for a null or empty name or a file without buckets.
NameBucket* tkn_name_bucket(FileRecord* f, const WCHAR* name, int flag);
// Binary search of the key's name: 0 and its position when present, else 1
// and the insertion position. Answers are remembered while the bucket keeps
// its entries (db_name_bucket_changed) and no token number changes its list
// or is freed (db_token_list_numbers_changed); a numbered record keeps its
// name, so code that renames one in place must announce it the same way.
int tkn_bucket_search(FileRecord* f, const TokenRecord* key, const NameBucket* bucket, int* position);
// The same-name group around a position.
void tkn_bucket_group_bounds(const NameBucket* bucket, int position, int* first, int* last);
// 1 and the position when the token's own number is in the bucket.
int tkn_bucket_find_token(FileRecord* f, const TokenRecord* token, const NameBucket* bucket, int* position);
// Makes the entries' list hints current: afterwards each entry whose token
// number has an index entry with a list in 0..list_count-1 carries that
// list, every other entry -1. Cheap while nothing renumbered lists.
void tkn_bucket_refresh_list_hints(const FileRecord* f, NameBucket* bucket);

constexpr std::uint16_t NB_GROUP_FIRST = 0x1;
constexpr std::uint16_t NB_GROUP_LAST = 0x2;
constexpr std::uint16_t NB_GROUP_INNER = 0xFFFC;
