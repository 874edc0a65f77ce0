// Trace stack: which traced functions are running, newest last. One stack per
// thread, so a fault report shows the entries of the thread that failed.
#pragma once

#include <cstdint>
#include <string>

struct TraceEntry {
    std::int32_t file_id;  // number of the source file of the function
    std::int32_t line;     // source line of the function
    std::int32_t func_id;  // number of the function
};

constexpr int TRC_INITIAL_CAPACITY = 1000;
constexpr int TRC_GROWTH = 500;

struct TraceStack {
    TraceEntry* stack = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    ~TraceStack();
};

// The calling thread's stack. Reached through out-of-line calls: an inline
// access to an extern thread_local from other files trips a false "null
// pointer" report of the undefined-behaviour sanitizer with g++ 12.
TraceStack& trc_current();

void trc_init();
void trc_grow();
void trc_push(std::int32_t file_id, std::int32_t line, std::int32_t func_id);
void trc_pop();

// Depth save and restore for fault guards.
std::int32_t trc_depth();
void trc_restore_depth(std::int32_t depth);

// The newest entries, newest first, at most 8, two to a text line:
// " ( $func::@file::#line )" then "  ( $func::@file::#line )\n".
std::u16string trc_format_recent_text();

// Pushes at construction and pops at destruction: one entry per traced call.
class TraceScope {
public:
    TraceScope(std::int32_t file_id, std::int32_t line, std::int32_t func_id) { trc_push(file_id, line, func_id); }
    ~TraceScope() { trc_pop(); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
};

#define VC_TRC_CAT2(a, b) a##b
#define VC_TRC_CAT(a, b) VC_TRC_CAT2(a, b)
// VC_TRACE(file_id, func_id): traces the enclosing function.
#define VC_TRACE(file_id, func_id) TraceScope VC_TRC_CAT(trc_scope_, __LINE__)((file_id), __LINE__, (func_id))
