// Sizes of the objects of a file's database: variables and members from their
// type, structures and unions from their members (with the padding C puts
// between and after them), functions from their parameters and locals. The
// type sizes are settings; the packing is 4.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "layout_sizes.h"


// Token flag: the object's size is being computed (recursion guard).
constexpr std::uint32_t PLAY_TKF_SIZING = 0x1000;

void lay_init_type_sizes();
// Whole packing units that hold x bytes, in bytes.
std::int32_t lay_round_to_packing(std::int32_t bytes);
// Padding before a member of `size` bytes at `offset`.
std::int32_t lay_padding(std::int32_t offset, std::int32_t size);

// One member of a layout: its size in bytes (-1 unknown), or a bit-field of
// `bits` bits (consecutive bit-fields share their storage).
struct PlayMember {
    std::int32_t size;
    std::int32_t bits;
    bool bit_field;
};
// Size of a structure of the members, with the padding before each member and
// after the last one (to the largest member alignment); 0 when empty.
std::int32_t play_struct_size(const PlayMember* members, int count);
// Size of a union: its largest member, rounded up to its alignment.
std::int32_t play_union_size(const PlayMember* members, int count);

std::int32_t lay_basic_type_size(int code);
// Bytes of the object, or -1 when unknown. clear_all 1 clears the recursion
// marks of all files first.
std::int32_t lay_compute_object_size(FileRecord* file, TokenRecord* token, std::uint16_t clear_all);
std::int32_t lay_type_chain_size(FileRecord* file, std::int32_t entry);
// Storage total of a laid-out list (0 when not laid out).
std::int32_t lay_list_total(const FileRecord* file, int list);
// The layout pass over the lists of one file (end of a whole-file parse).
void lay_layout_file_objects(FileRecord* file);
