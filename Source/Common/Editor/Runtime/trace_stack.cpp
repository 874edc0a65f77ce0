#include "trace_stack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
thread_local TraceStack g_trace;
}

TraceStack& trc_current() { return g_trace; }

void trc_push(std::int32_t file_id, std::int32_t line, std::int32_t func_id) {
    TraceStack& t = g_trace;
    if (t.count >= t.capacity) {
        trc_grow();
        if (t.count >= t.capacity) return;
    }
    t.stack[t.count] = {file_id, line, func_id};
    ++t.count;
}

void trc_pop() {
    if (g_trace.count > 0) --g_trace.count;
}

std::int32_t trc_depth() { return g_trace.count; }

void trc_restore_depth(std::int32_t depth) {
    if (depth >= 0 && depth <= g_trace.capacity) g_trace.count = depth;
}

TraceStack::~TraceStack() {
    std::free(stack);
    stack = nullptr;
    count = capacity = 0;
}

void trc_init() {
    TraceStack& t = g_trace;
    if (t.stack != nullptr) return;
    auto* s = static_cast<TraceEntry*>(std::calloc(TRC_INITIAL_CAPACITY + 1, sizeof(TraceEntry)));
    if (s == nullptr) return;
    t.stack = s;
    t.count = 0;
    t.capacity = TRC_INITIAL_CAPACITY;
}

void trc_grow() {
    TraceStack& t = g_trace;
    long long entries = static_cast<long long>(t.capacity) + TRC_GROWTH;
    long long bytes = entries * static_cast<long long>(sizeof(TraceEntry));
    if (bytes > 0x7FFFFFFFLL) return;
    auto* s = static_cast<TraceEntry*>(std::realloc(t.stack, static_cast<size_t>(bytes)));
    if (s == nullptr) return;
    std::memset(s + t.capacity, 0, TRC_GROWTH * sizeof(TraceEntry));
    t.stack = s;
    t.capacity = static_cast<std::int32_t>(entries);
}

std::u16string trc_format_recent_text() {
    std::u16string out;
    const TraceStack& t = g_trace;
    int written = 0;
    for (int i = t.count - 1; i >= 0 && written < 8; --i, ++written) {
        const TraceEntry& e = t.stack[i];
        char buf[96];
        if (written % 2 == 0)
            std::snprintf(buf, sizeof buf, " ( $%d::@%d::#%d )", e.func_id, e.file_id, e.line);
        else
            std::snprintf(buf, sizeof buf, "  ( $%d::@%d::#%d )\n", e.func_id, e.file_id, e.line);
        for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    }
    return out;
}
