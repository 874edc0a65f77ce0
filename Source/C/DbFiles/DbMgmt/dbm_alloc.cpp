// Allocation helpers and the services table of the database libraries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <malloc.h>

#include "dbm_alloc.h"

#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"

int g_db_fail_alloc_countdown = 0;

// The most a growth takes beyond the size asked for.
static constexpr std::size_t kMaxSlack = std::size_t{1} << 20;

static bool injected_failure() {
    if (g_db_fail_alloc_countdown <= 0) return false;
    return --g_db_fail_alloc_countdown == 0;
}

void db_raise_alloc(int operation_code) {
    g_error_in_id = operation_code;
    err_fail(DB_ERR_ALLOC, ERR_SEV_FAIL, 0);
}

void* db_zalloc(std::size_t bytes) {
    if (injected_failure()) return nullptr;
    if (bytes == 0) bytes = 1;
    return std::calloc(1, bytes);
}

void* db_zrealloc(void* block, std::size_t old_bytes, std::size_t new_bytes) {
    if (injected_failure()) return nullptr;
    if (new_bytes == 0) new_bytes = 1;
    // The tables grow by small steps: a growth takes half as much again as
    // the old size (up to kMaxSlack more), and a later growth that fits what
    // the allocator holds for the block stays where it is and only clears
    // its new bytes. No caller reads past the size it asked for.
    std::size_t alloc_bytes = new_bytes;
    if (block != nullptr && new_bytes > old_bytes) {
        if (new_bytes <= malloc_usable_size(block)) {
            std::memset(static_cast<char*>(block) + old_bytes, 0, new_bytes - old_bytes);
            return block;
        }
        const std::size_t roomy = old_bytes + std::min(old_bytes / 2, kMaxSlack);
        if (roomy > alloc_bytes) alloc_bytes = roomy;
    }
    void* p = std::realloc(block, alloc_bytes);
    if (p == nullptr && alloc_bytes > new_bytes) p = std::realloc(block, alloc_bytes = new_bytes);
    if (p == nullptr) return nullptr;
    if (new_bytes > old_bytes) std::memset(static_cast<char*>(p) + old_bytes, 0, new_bytes - old_bytes);
    return p;
}

namespace {

// The watched addresses as bits of a filter: a block whose bit is set is
// shown to the watcher.
constexpr int kWatchBits = 1 << 16;
std::uint64_t g_watch_filter[kWatchBits / 64] = {};
DbFreeWatcher g_free_watcher = nullptr;

std::uint32_t watch_bit(const void* block) {
    auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    return static_cast<std::uint32_t>(((a >> 4) * 0x9E3779B97F4A7C15ull) >> 48);
}

}  // namespace

void db_set_free_watcher(DbFreeWatcher watcher) { g_free_watcher = watcher; }

void db_watch_free(const void* block) {
    if (block == nullptr) return;
    std::uint32_t b = watch_bit(block);
    g_watch_filter[b / 64] |= std::uint64_t{1} << (b % 64);
}

void db_free(void* block) {
    if (block != nullptr && g_free_watcher != nullptr) {
        std::uint32_t b = watch_bit(block);
        if (g_watch_filter[b / 64] & (std::uint64_t{1} << (b % 64))) g_free_watcher(block);
    }
    std::free(block);
}

int db_wcslen(const WCHAR* text) {
    if (text == nullptr) return 0;
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
}

WCHAR* db_wcsdup(const WCHAR* text) {
    if (text == nullptr) return nullptr;
    int n = db_wcslen(text);
    auto* copy = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * (static_cast<std::size_t>(n) + 1)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, sizeof(WCHAR) * static_cast<std::size_t>(n));
    return copy;
}

static WCHAR fold(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

int db_wcsicmp(const WCHAR* a, const WCHAR* b) {
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    while (*a != 0 && fold(*a) == fold(*b)) {
        ++a;
        ++b;
    }
    return static_cast<int>(fold(*a)) - static_cast<int>(fold(*b));
}

DbServices& db_services() {
    static DbServices services;
    return services;
}

bool db_update_mode() {
    auto* f = db_services().update.update_mode;
    return f != nullptr && f() != 0;
}

bool db_undo_update_active() {
    auto* f = db_services().update.undo_update_active;
    return f != nullptr && f() != 0;
}

bool db_ppd_reparse_active() {
    auto* f = db_services().ppd.reparse_active;
    return f != nullptr && f() != 0;
}

bool db_recollecting() { return db_update_mode() || db_undo_update_active() || db_ppd_reparse_active(); }

bool db_edit_region(std::int32_t* old_first, std::int32_t* old_last, std::int32_t* new_first,
                    std::int32_t* new_last) {
    auto* f = db_services().update.edit_region;
    if (f == nullptr) return false;
    return f(old_first, old_last, new_first, new_last) != 0;
}

const char16_t* lt_conditional_block_state_name(int value) {
    switch (value) {
    case ENCLSNG_CCD: return u"ENCLSNG_CCD";
    case OMTD_BLK: return u"OMTD_BLK";
    case NON_OMTD_BLK: return u"NON_OMTD_BLK";
    case NOT_SET_BLK: return u"NOT_SET_BLK";
    default: return nullptr;
    }
}
