// Token-type classes: what a token stands for once typedef names and
// pointer, array and function derivations are looked through.
#pragma once

#include <cstdint>

#include "dbm_records.h"

enum TokenTypeClass : std::uint16_t {
    TTC_BASIC = 1,
    TTC_ENUM = 2,
    TTC_CONSTANT = 3,
    TTC_TAG = 4,
    TTC_STRUCT_UNION = 5,
    TTC_TYPE_NAME = 6,
    TTC_LABEL = 7,
    TTC_MACRO = 8,
};

// Typedef links followed in one answer; a longer (or cyclic) chain of typedef
// names in a damaged or half-edited database gives TTC_BASIC.
constexpr int TTC_MAX_TYPEDEF_STEPS = 64;

std::uint16_t rc_token_type_class(const TokenRecord* token, FileRecord* file);
std::uint16_t rc_typedef_type_class(FileRecord* file, std::int32_t number);

// The debug-report hook (id, kind, source name, line); no visible effect.
extern void (*g_ttc_debug_report)(int id, int kind, const char* source, int line);
