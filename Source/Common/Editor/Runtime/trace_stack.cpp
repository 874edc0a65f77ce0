#include "trace_stack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

thread_local TraceStack g_trace;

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
