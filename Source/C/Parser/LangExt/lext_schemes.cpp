#include "lext_schemes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "db_enums.h"
#include "err_record.h"
#include "lex_lexer.h"

LextScheme* g_lext_schemes = nullptr;
std::int32_t g_lext_scheme_count = 0;
std::int32_t g_lext_scheme_capacity = 0;

namespace {

constexpr std::int32_t k_def1 = 43, k_def2 = 44;

struct Pool {
    char16_t* chars = nullptr;
    std::int32_t used = 0;
    std::int32_t capacity = 0;
};
Pool g_word_pool;  // words of user schemes: 1000 at start, grown by 500
Pool g_name_pool;  // scheme names: 200 at start, grown by 100
LextDbHooks g_db_hooks;
std::int32_t g_applied_scheme_count = -1;

std::size_t wlen(const char16_t* s) {
    std::size_t n = 0;
    while (s && s[n]) ++n;
    return n;
}
int wcmp(const char16_t* a, const char16_t* b) {
    if (a == nullptr) a = u"";
    if (b == nullptr) b = u"";
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}
void no_memory() { err_fail(LEXT_ERR_NO_MEMORY); }

// ---- built-in schemes ----

struct Builtin {
    const char16_t* text;
    const char16_t* replacement;
    std::int32_t code;
    std::uint32_t kind;
};

bool function_like(const char16_t* t) {
    static const char16_t* const names[] = {u"__based", u"_based", u"_declspec", u"__declspec", u"__except",
                                            u"_except", u"interrupt", u"__align", u"__alignof__", u"__ALIGNOF",
                                            u"__global_reg", u"__smc", u"__svc", u"__svc_indirect",
                                            u"__svc_indirect_r7", u"__attribute__"};
    for (const char16_t* n : names)
        if (wcmp(n, t) == 0) return true;
    return false;
}

constexpr std::uint32_t T = LEXT_K_TYPES, M = LEXT_K_MODIFIERS, O = LEXT_K_OTHERS;

const Builtin k_ms_types[] = {{u"__int8", u"int", KY_INT, T}, {u"__int16", u"int", KY_INT, T},
                              {u"__int32", u"int", KY_INT, T}, {u"__int64", u"int", KY_INT, T}};
const Builtin k_ms_mods[] = {{u"__asm", nullptr, KY_CDECL, M},       {u"__based", u"cdecl", KY_CDECL, M},
                             {u"__cdecl", u"cdecl", KY_CDECL, M},    {u"__fastcall", u"cdecl", KY_CDECL, M},
                             {u"__stdcall", u"cdecl", KY_CDECL, M},  {u"_fastcall", u"cdecl", KY_CDECL, M},
                             {u"_asm", nullptr, KY_CDECL, M},        {u"_based", u"cdecl", KY_CDECL, M},
                             {u"_declspec", u"cdecl", KY_CDECL, M}};
const Builtin k_ms_others[] = {{u"__declspec", nullptr, IDFR, O}, {u"__except", u"cdecl", IDFR, O},
                               {u"__finally", nullptr, IDFR, O},  {u"__try", nullptr, IDFR, O},
                               {u"_except", u"cdecl", IDFR, O},   {u"_try", nullptr, IDFR, O},
                               {u"dllexport", u"1", INT_CONST, O}, {u"dllimport", u"1", INT_CONST, O},
                               {u"naked", u"1", INT_CONST, O},    {u"thread", u"1", INT_CONST, O}};
const Builtin k_inline_others[] = {{u"inline", nullptr, IDFR, O}, {u"interrupt", nullptr, IDFR, O}};
const Builtin k_cext_types[] = {{u"sbit", u"int", KY_INT, T}, {u"sfr", u"int", KY_INT, T}};
const Builtin k_cext_others[] = {{u"code", nullptr, IDFR, O}};
const Builtin k_cext_macros[] = {{u"xdata", u"const", KY_CONST, O}};
const Builtin k_keil_types[] = {{u"bit", u"int", KY_INT, T}, {u"sbit", u"int", KY_INT, T},
                                {u"sfr", u"int", KY_INT, T}, {u"sf16", u"int", KY_INT, T}};
const Builtin k_keil_mods[] = {{u"code", u"cdecl", KY_CDECL, M}, {u"data", u"cdecl", KY_CDECL, M},
                               {u"pdata", u"cdecl", KY_CDECL, M}, {u"xdata", u"cdecl", KY_CDECL, M}};
const Builtin k_keil_others[] = {{u"alien", nullptr, IDFR, O},       {u"bdata", nullptr, IDFR, O},
                                 {u"compact", nullptr, IDFR, O},     {u"idata", nullptr, IDFR, O},
                                 {u"large", nullptr, IDFR, O},       {u"small", nullptr, IDFR, O},
                                 {u"_at_", u"=", EQLS, O},           {u"_priority_", u"using", KY_USING, O},
                                 {u"_task_", u"interrupt", KY_INTERRUPT, O}};
const Builtin k_arm_others[] = {
    {u"restrict", nullptr, IDFR, O},         {u"_restrict", nullptr, IDFR, O},
    {u"__restrict", nullptr, IDFR, O},       {u"__align", nullptr, IDFR, O},
    {u"__alignof__", u"sizeof", IDFR, O},    {u"__ALIGNOF", u"sizeof", IDFR, O},
    {u"__forceinline", nullptr, IDFR, O},    {u"__global_reg", nullptr, IDFR, O},
    {u"__inline", nullptr, IDFR, O},         {u"__packed", nullptr, IDFR, O},
    {u"__pure", nullptr, IDFR, O},           {u"__smc", nullptr, IDFR, O},
    {u"__svc", nullptr, IDFR, O},            {u"__svc_indirect", nullptr, IDFR, O},
    {u"__svc_indirect_r7", nullptr, IDFR, O}, {u"__value_in_regs", nullptr, IDFR, O},
    {u"__weak", nullptr, IDFR, O},           {u"__writeonly", nullptr, IDFR, O},
    {u"__attribute__", nullptr, IDFR, O}};

struct BuiltinList {
    const Builtin* items;
    int count;
};
template <std::size_t N>
BuiltinList bl(const Builtin (&a)[N]) {
    return {a, static_cast<int>(N)};
}
struct BuiltinScheme {
    const char16_t* name;
    BuiltinList lists[4];
};
const BuiltinScheme k_builtins[LEXT_BUILTIN_COUNT] = {
    {u"Microsoft Specific", {bl(k_ms_types), bl(k_ms_mods), bl(k_ms_others), {nullptr, 0}}},
    {u"inline , etc.", {{nullptr, 0}, {nullptr, 0}, bl(k_inline_others), {nullptr, 0}}},
    {u"C-Extensions", {bl(k_cext_types), {nullptr, 0}, bl(k_cext_others), bl(k_cext_macros)}},
    {u"Keil Cx51 Compiler", {bl(k_keil_types), bl(k_keil_mods), bl(k_keil_others), {nullptr, 0}}},
    {u"Keil and ARM Compiler", {{nullptr, 0}, {nullptr, 0}, bl(k_arm_others), {nullptr, 0}}},
};

// The constant entry tables of the built-in schemes, made once.
LextKeyword* builtin_entries(int scheme, int kind) {
    static LextKeyword* tables[LEXT_BUILTIN_COUNT][4] = {};
    static bool made = false;
    if (!made) {
        for (int s = 0; s < LEXT_BUILTIN_COUNT; ++s)
            for (int k = 0; k < 4; ++k) {
                const BuiltinList& l = k_builtins[s].lists[k];
                if (l.count == 0) continue;
                static std::vector<std::vector<LextKeyword>> storage;
                storage.emplace_back();
                for (int i = 0; i < l.count; ++i) {
                    const Builtin& b = l.items[i];
                    bool fn = function_like(b.text);
                    storage.back().push_back(
                        {b.text, b.code, fn ? k_def2 : k_def1, b.replacement, fn ? 1 : -1, b.kind, 0, 0});
                }
                tables[s][k] = storage.back().data();
            }
        made = true;
    }
    return tables[scheme][kind];
}

// ---- pools ----

// Pointers into a pool become offsets before it moves and pointers again after.
void rebase_words(char16_t* old_base, char16_t* new_base) {
    for (int s = LEXT_BUILTIN_COUNT; s < g_lext_scheme_count; ++s)
        for (int k = 1; k <= 4; ++k) {
            LextKeywordList* l = lext_list(s, k);
            for (int i = 0; i < l->count; ++i) {
                l->entries[i].text_offset = static_cast<std::int32_t>(l->entries[i].text - old_base);
                l->entries[i].text = new_base + l->entries[i].text_offset;
            }
        }
}

void rebase_names(char16_t* old_base, char16_t* new_base) {
    for (int s = 0; s < g_lext_scheme_count; ++s) {
        LextScheme& sc = g_lext_schemes[s];
        if (sc.name == nullptr) continue;
        sc.name_offset = static_cast<std::int32_t>(sc.name - old_base);
        sc.name = new_base + sc.name_offset;
        if (sc.saved_name) sc.saved_name = new_base + (sc.saved_name - old_base);
    }
}

const char16_t* pool_add(Pool& p, std::int32_t initial, std::int32_t step, const char16_t* text, bool words) {
    std::int32_t n = static_cast<std::int32_t>(wlen(text));
    if (p.chars == nullptr) {
        p.chars = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * static_cast<std::size_t>(initial)));
        if (p.chars == nullptr) return nullptr;
        std::fill(p.chars, p.chars + initial, u' ');
        p.capacity = initial;
        p.used = 0;
    }
    std::int32_t cap = p.capacity;
    while (p.used + n + 1 >= cap) cap += step;
    if (cap != p.capacity) {
        auto* q = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * static_cast<std::size_t>(cap)));
        if (q == nullptr) return nullptr;
        std::memcpy(q, p.chars, sizeof(char16_t) * static_cast<std::size_t>(p.capacity));
        std::fill(q + p.capacity, q + cap, u' ');
        if (words)
            rebase_words(p.chars, q);
        else
            rebase_names(p.chars, q);
        std::free(p.chars);
        p.chars = q;
        p.capacity = cap;
    }
    char16_t* at = p.chars + p.used;
    std::memcpy(at, text, sizeof(char16_t) * static_cast<std::size_t>(n));
    at[n] = 0;
    p.used += n + 1;
    return at;
}

void blank(char16_t* text) {
    for (; text && *text; ++text) *text = u' ';
}

// Rebuilds both pools with the live texts only (the space of removed
// words and old names comes back here).
bool compact_pools() {
    std::size_t names = 0, words = 0;
    for (int s = 0; s < g_lext_scheme_count; ++s) {
        names += wlen(g_lext_schemes[s].name) + 1;
        if (s < LEXT_BUILTIN_COUNT) continue;
        for (int k = 1; k <= 4; ++k) {
            const LextKeywordList* l = lext_list(s, k);
            for (int i = 0; i < l->count; ++i) words += wlen(l->entries[i].text) + 1;
        }
    }
    auto cap_of = [](std::size_t need, std::int32_t initial, std::int32_t step) {
        std::size_t cap = static_cast<std::size_t>(initial);
        while (need + 1 >= cap) cap += static_cast<std::size_t>(step);
        return static_cast<std::int32_t>(cap);
    };
    Pool np, wp;
    np.capacity = cap_of(names, 200, 100);
    wp.capacity = cap_of(words, 1000, 500);
    np.chars = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * static_cast<std::size_t>(np.capacity)));
    wp.chars = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * static_cast<std::size_t>(wp.capacity)));
    if (np.chars == nullptr || wp.chars == nullptr) {
        std::free(np.chars);
        std::free(wp.chars);
        return false;
    }
    std::fill(np.chars, np.chars + np.capacity, u' ');
    std::fill(wp.chars, wp.chars + wp.capacity, u' ');
    auto put = [](Pool& p, const char16_t* t) {
        std::int32_t n = static_cast<std::int32_t>(wlen(t));
        char16_t* at = p.chars + p.used;
        if (n) std::memcpy(at, t, sizeof(char16_t) * static_cast<std::size_t>(n));
        at[n] = 0;
        p.used += n + 1;
        return at;
    };
    for (int s = 0; s < g_lext_scheme_count; ++s) {
        LextScheme& sc = g_lext_schemes[s];
        sc.name = put(np, sc.name ? sc.name : u"");
        sc.name_offset = static_cast<std::int32_t>(sc.name - np.chars);
        sc.saved_name = nullptr;
        if (s < LEXT_BUILTIN_COUNT) continue;
        for (int k = 1; k <= 4; ++k) {
            LextKeywordList* l = lext_list(s, k);
            for (int i = 0; i < l->count; ++i) {
                l->entries[i].text = put(wp, l->entries[i].text);
                l->entries[i].text_offset = static_cast<std::int32_t>(l->entries[i].text - wp.chars);
            }
        }
    }
    std::free(g_name_pool.chars);
    std::free(g_word_pool.chars);
    g_name_pool = np;
    g_word_pool = wp;
    return true;
}

bool grow_table() {
    if (g_lext_scheme_count < g_lext_scheme_capacity) return true;
    std::int32_t cap = g_lext_scheme_capacity + 10;
    auto* p = static_cast<LextScheme*>(std::realloc(g_lext_schemes, sizeof(LextScheme) * static_cast<std::size_t>(cap)));
    if (p == nullptr) return false;
    std::memset(p + g_lext_scheme_capacity, 0, sizeof(LextScheme) * 10);
    g_lext_schemes = p;
    g_lext_scheme_capacity = cap;
    return true;
}

void free_scheme_lists(LextScheme& s, int index) {
    if (index < LEXT_BUILTIN_COUNT) return;
    for (int k = 1; k <= 4; ++k) {
        LextKeywordList* l = lext_list(index, k);
        std::free(l->entries);
        *l = LextKeywordList{nullptr, 0, 0};
    }
    (void)s;
}

void remove_scheme_now(int s) {
    LextScheme& sc = g_lext_schemes[s];
    blank(const_cast<char16_t*>(sc.name));
    free_scheme_lists(sc, s);
    std::memmove(&g_lext_schemes[s], &g_lext_schemes[s + 1],
                 sizeof(LextScheme) * static_cast<std::size_t>(g_lext_scheme_count - 1 - s));
    --g_lext_scheme_count;
    std::memset(&g_lext_schemes[g_lext_scheme_count], 0, sizeof(LextScheme));
}

void remove_entry_now(LextKeywordList* l, int i) {
    blank(const_cast<char16_t*>(l->entries[i].text));
    std::memmove(l->entries + i, l->entries + i + 1, sizeof(LextKeyword) * static_cast<std::size_t>(l->count - 1 - i));
    --l->count;
}

std::uint32_t kind_bit(int kind) {
    switch (kind) {
        case LEXT_TYPES: return LEXT_K_TYPES;
        case LEXT_MODIFIERS: return LEXT_K_MODIFIERS;
        case LEXT_OTHERS: return LEXT_K_OTHERS;
        default: return LEXT_K_MACROS;
    }
}

int find_entry(const LextKeywordList* l, const char16_t* text, bool live_only) {
    for (int i = 0; l && i < l->count; ++i) {
        if (live_only && (l->entries[i].flags & LEXT_K_REMOVE_PENDING)) continue;
        if (wcmp(l->entries[i].text, text) == 0) return i;
    }
    return -1;
}

bool is_c_word(const char16_t* text) {
    for (const LexWordEntry& e : k_lex_keywords)
        if (wcmp(e.spelling, text) == 0) return true;
    for (const LexWordEntry& e : k_lex_directives)
        if (wcmp(e.spelling, text) == 0) return true;
    return false;
}

void save_scheme_flags(LextScheme& s) {
    if (!(s.flags & LEXT_S_SAVED)) {
        s.saved_flags = s.flags;
        s.flags |= LEXT_S_SAVED;
    }
}

void save_keyword_flags(LextKeyword& k) {
    if (!(k.flags & LEXT_K_SAVED)) {
        k.saved_flags = k.flags;
        k.flags |= LEXT_K_SAVED;
    }
}

}  // namespace

LextDbHooks& lext_db_hooks() { return g_db_hooks; }

LextKeywordList* lext_list(int scheme, int kind) {
    if (scheme < 0 || scheme >= g_lext_scheme_count) return nullptr;
    LextScheme& s = g_lext_schemes[scheme];
    switch (kind) {
        case LEXT_TYPES: return &s.types;
        case LEXT_MODIFIERS: return &s.modifiers;
        case LEXT_OTHERS: return &s.others;
        case LEXT_MACROS: return &s.macros;
        default: return nullptr;
    }
}

void lext_init_keyword_table() {
    lext_free_table();
    if (!grow_table()) {
        no_memory();
        return;
    }
    for (int s = 0; s < LEXT_BUILTIN_COUNT; ++s) {
        LextScheme& sc = g_lext_schemes[s];
        std::memset(&sc, 0, sizeof sc);
        ++g_lext_scheme_count;
        const char16_t* name = pool_add(g_name_pool, 200, 100, k_builtins[s].name, false);
        if (name == nullptr) {
            no_memory();
            return;
        }
        sc.name = name;
        for (int k = 0; k < 4; ++k) {
            LextKeywordList* l = lext_list(s, k + 1);
            l->entries = builtin_entries(s, k);
            l->count = l->capacity = k_builtins[s].lists[k].count;
        }
        if (s < 2) sc.flags |= LEXT_S_SELECTED;
    }
    g_applied_scheme_count = g_lext_scheme_count;
}

void lext_free_table() {
    for (int s = 0; s < g_lext_scheme_count; ++s) free_scheme_lists(g_lext_schemes[s], s);
    std::free(g_lext_schemes);
    g_lext_schemes = nullptr;
    g_lext_scheme_count = g_lext_scheme_capacity = 0;
    std::free(g_word_pool.chars);
    std::free(g_name_pool.chars);
    g_word_pool = Pool{};
    g_name_pool = Pool{};
}

int lext_add_scheme(const char16_t* name, int quiet) {
    if (!grow_table()) {
        no_memory();
        return -1;
    }
    const char16_t* n = pool_add(g_name_pool, 200, 100, name ? name : u"", false);
    if (n == nullptr) {
        no_memory();
        return -1;
    }
    int index = g_lext_scheme_count;
    LextScheme& s = g_lext_schemes[index];
    std::memset(&s, 0, sizeof s);
    s.name = n;
    s.name_offset = static_cast<std::int32_t>(n - g_name_pool.chars);
    for (int k = 1; k <= 4; ++k) {
        LextKeywordList* l = &(&s.types)[k - 1];
        l->entries = static_cast<LextKeyword*>(std::calloc(100, sizeof(LextKeyword)));
        if (l->entries == nullptr) {
            for (int j = 1; j < k; ++j) std::free((&s.types)[j - 1].entries);
            std::memset(&s, 0, sizeof s);
            no_memory();
            return -1;
        }
        l->capacity = 100;
    }
    ++g_lext_scheme_count;
    save_scheme_flags(s);
    s.flags |= LEXT_S_SELECTED;
    if (!quiet) s.flags |= LEXT_S_MODIFIED | LEXT_S_ADDED;
    return index;
}

int lext_add_word(const char16_t* text, int kind, int scheme, int quiet) {
    if (text == nullptr || *text == 0) return -7;
    if (!((*text >= u'A' && *text <= u'Z') || (*text >= u'a' && *text <= u'z') || lex_is_letter(*text) ||
          *text == u'_'))
        return -1;
    for (const char16_t* p = text + 1; *p; ++p)
        if (!(lex_is_letter(*p) || lex_is_digit(*p) || (*p >= u'A' && *p <= u'Z') || (*p >= u'a' && *p <= u'z') ||
              (*p >= u'0' && *p <= u'9') || *p == u'_' || *p == u'='))
            return -1;
    if (is_c_word(text)) return -6;
    for (int k = 1; k <= 4; ++k)
        if (find_entry(lext_list(scheme, k), text, true) >= 0) return -1 - k;
    // Built-in schemes take no words; nor does a kind or scheme that does not exist.
    LextKeywordList* l = lext_list(scheme, kind);
    if (l == nullptr || scheme < LEXT_BUILTIN_COUNT) return -7;
    if (l->count >= l->capacity) {
        auto* p = static_cast<LextKeyword*>(
            std::realloc(l->entries, sizeof(LextKeyword) * static_cast<std::size_t>(l->capacity + 50)));
        if (p == nullptr) {
            no_memory();
            return -7;
        }
        std::memset(p + l->capacity, 0, sizeof(LextKeyword) * 50);
        l->entries = p;
        l->capacity += 50;
    }
    const char16_t* t = pool_add(g_word_pool, 1000, 500, text, true);
    if (t == nullptr) {
        no_memory();
        return -7;
    }
    LextKeyword e{};
    e.text = t;
    e.text_offset = static_cast<std::int32_t>(t - g_word_pool.chars);
    e.macro_kind = k_def1;
    e.param_count = -1;
    e.flags = LEXT_K_SAVED | kind_bit(kind);
    switch (kind) {
        case LEXT_TYPES: e.replacement = u"int", e.replacement_code = KY_INT; break;
        case LEXT_MODIFIERS: e.replacement = u"cdecl", e.replacement_code = KY_CDECL; break;
        case LEXT_OTHERS: e.replacement = nullptr, e.replacement_code = IDFR; break;
        default: e.replacement = u"1", e.replacement_code = INT_CONST; break;
    }
    l->entries[l->count++] = e;
    if (!quiet) g_lext_schemes[scheme].flags |= LEXT_S_MODIFIED;
    std::stable_sort(l->entries, l->entries + l->count,
                     [](const LextKeyword& a, const LextKeyword& b) { return wcmp(a.text, b.text) < 0; });
    for (int i = 0; i < l->count; ++i)
        if (l->entries[i].text == t) return i;
    return -7;
}

int lext_mark_keyword(const char16_t* text, int kind, int scheme, int operation) {
    if (scheme < LEXT_BUILTIN_COUNT) return 0;
    LextKeywordList* l = lext_list(scheme, kind);
    int i = find_entry(l, text, false);
    if (i < 0) return 0;
    LextKeyword& k = l->entries[i];
    switch (operation) {
        case 2: save_keyword_flags(k); break;
        case 3:
            save_keyword_flags(k);
            k.flags |= LEXT_K_REMOVE_PENDING;
            break;
        case 4: remove_entry_now(l, i); break;
        default: return 0;
    }
    g_lext_schemes[scheme].flags |= LEXT_S_MODIFIED;
    return 1;
}

int lext_mark_scheme(int scheme, int operation) {
    if (scheme < 0 || scheme >= g_lext_scheme_count) return 0;
    LextScheme& s = g_lext_schemes[scheme];
    switch (operation) {
        case 2:
            save_scheme_flags(s);
            s.flags &= ~LEXT_S_SELECTED;
            break;
        case 3:
            if (scheme < LEXT_BUILTIN_COUNT) return 0;
            save_scheme_flags(s);
            s.flags &= ~LEXT_S_SELECTED;
            s.flags |= LEXT_S_REMOVE_PENDING;
            break;
        case 4:
            if (scheme < LEXT_BUILTIN_COUNT) return 0;
            remove_scheme_now(scheme);
            return 1;
        default: return 0;
    }
    s.flags |= LEXT_S_MODIFIED;
    return 1;
}

void lext_set_scheme_selected(int scheme, int on) {
    if (scheme < 0 || scheme >= g_lext_scheme_count) return;
    LextScheme& s = g_lext_schemes[scheme];
    save_scheme_flags(s);
    s.flags |= LEXT_S_SAVED | LEXT_S_MODIFIED;
    if (on)
        s.flags |= LEXT_S_SELECTED;
    else
        s.flags &= ~LEXT_S_SELECTED;
}

int lext_rename_scheme(int scheme, const char16_t* name) {
    if (scheme < LEXT_BUILTIN_COUNT || scheme >= g_lext_scheme_count || name == nullptr) return 0;
    // The old name stays in the pool until the next commit.
    std::int32_t old_offset = static_cast<std::int32_t>(g_lext_schemes[scheme].name - g_name_pool.chars);
    bool had_saved = g_lext_schemes[scheme].saved_name != nullptr;
    const char16_t* n = pool_add(g_name_pool, 200, 100, name, false);
    if (n == nullptr) {
        no_memory();
        return 0;
    }
    LextScheme& s = g_lext_schemes[scheme];
    if (!had_saved) s.saved_name = g_name_pool.chars + old_offset;
    s.name = n;
    s.name_offset = static_cast<std::int32_t>(n - g_name_pool.chars);
    save_scheme_flags(s);
    return 1;
}

void lext_commit() {
    for (int s = g_lext_scheme_count - 1; s >= 0; --s) {
        LextScheme& sc = g_lext_schemes[s];
        sc.flags &= ~(LEXT_S_SAVED | LEXT_S_ADDED);
        sc.saved_name = nullptr;
        if ((sc.flags & LEXT_S_REMOVE_PENDING) && s >= LEXT_BUILTIN_COUNT) {
            remove_scheme_now(s);
            continue;
        }
        if (s < LEXT_BUILTIN_COUNT) continue;
        for (int k = 1; k <= 4; ++k) {
            LextKeywordList* l = lext_list(s, k);
            for (int i = l->count - 1; i >= 0; --i) {
                if (l->entries[i].flags & LEXT_K_REMOVE_PENDING)
                    remove_entry_now(l, i);
                else
                    l->entries[i].flags &= ~LEXT_K_SAVED;
            }
        }
    }
    if (!compact_pools()) no_memory();
}

void lext_cancel() {
    for (int s = g_lext_scheme_count - 1; s >= 0; --s) {
        LextScheme& sc = g_lext_schemes[s];
        if ((sc.flags & LEXT_S_ADDED) && s >= LEXT_BUILTIN_COUNT) {
            remove_scheme_now(s);
            continue;
        }
        if (sc.flags & LEXT_S_SAVED) sc.flags = sc.saved_flags & ~LEXT_S_SAVED;
        if (sc.saved_name) {
            sc.name = sc.saved_name;
            sc.name_offset = static_cast<std::int32_t>(sc.name - g_name_pool.chars);
            sc.saved_name = nullptr;
        }
        if (s < LEXT_BUILTIN_COUNT) continue;
        for (int k = 1; k <= 4; ++k) {
            LextKeywordList* l = lext_list(s, k);
            for (int i = l->count - 1; i >= 0; --i) {
                LextKeyword& e = l->entries[i];
                if (!(e.flags & LEXT_K_SAVED)) continue;
                // Added since the last commit: the cancel takes it away again.
                if (e.saved_flags == 0)
                    remove_entry_now(l, i);
                else
                    e.flags = e.saved_flags;
            }
        }
    }
}

void lext_import_predefined_macros(const char16_t* ppd_list) {
    for (int s = g_lext_scheme_count - 1; s >= LEXT_BUILTIN_COUNT; --s)
        if (g_lext_schemes[s].flags & LEXT_S_IMPLICIT) remove_scheme_now(s);
    std::vector<std::u16string> items;
    std::u16string cur;
    auto flush = [&] {
        std::size_t a = cur.find_first_not_of(u" \t"), b = cur.find_last_not_of(u" \t");
        if (a != std::u16string::npos) items.push_back(cur.substr(a, b - a + 1));
        cur.clear();
    };
    for (const char16_t* p = ppd_list; p && *p; ++p) {
        if (*p == u';' || *p == u',')
            flush();
        else
            cur += *p;
    }
    flush();
    if (items.empty()) return;
    int s = lext_add_scheme(u"ImplicitForPredefinedMacros", 0);
    if (s < 0) return;
    g_lext_schemes[s].flags |= LEXT_S_IMPLICIT;
    for (const std::u16string& d : items) lext_add_word(d.c_str(), LEXT_MACROS, s, 0);
}

std::vector<LextMacro> lext_predefined_macros() {
    std::vector<LextMacro> out;
    for (int s = 0; s < g_lext_scheme_count; ++s) {
        const LextScheme& sc = g_lext_schemes[s];
        if (!(sc.flags & LEXT_S_SELECTED)) continue;
        for (int k = 1; k <= 4; ++k) {
            const LextKeywordList* l = lext_list(s, k);
            for (int i = 0; i < l->count; ++i) {
                const LextKeyword& e = l->entries[i];
                if (e.flags & LEXT_K_REMOVE_PENDING) continue;
                LextMacro m{e.text, e.replacement ? e.replacement : u"", e.macro_kind, e.param_count,
                            e.replacement_code, e.flags & LEXT_K_KIND_MASK};
                std::size_t eq = m.name.find(u'=');
                if (eq != std::u16string::npos) {
                    m.body = m.name.substr(eq + 1);
                    m.name.resize(eq);
                }
                out.push_back(std::move(m));
            }
        }
    }
    return out;
}

void lext_install_keywords(int mode) {
    LextDbHooks& h = g_db_hooks;
    if (!h.find_name || !h.install || !h.get_marks || !h.set_marks) return;
    const int n = h.name_count ? h.name_count() : 0;
    if (mode == 0)
        for (int i = 0; i < n; ++i) h.set_marks(i, h.get_marks(i) & ~LEXT_MARK_SEEN);
    for (const LextMacro& m : lext_predefined_macros()) {
        int found = h.find_name(m.name.c_str());
        if (found < 0) {
            int nn = h.install(m);
            if (nn >= 0 && h.update_scope) h.update_scope(nn);
            continue;
        }
        bool same = h.name_macro_kind && h.name_kind_bits && h.name_macro_kind(found) == m.macro_kind &&
                    (h.name_kind_bits(found) & m.kind_bits) != 0;
        if (same) {
            if (mode == 1)
                h.set_marks(found, h.get_marks(found) & ~LEXT_MARK_STALE);
            else if (mode == 0)
                h.set_marks(found, h.get_marks(found) | LEXT_MARK_SEEN);
            continue;
        }
        int nn = h.install(m);
        if (nn >= 0 && h.update_scope) h.update_scope(nn);
        if (mode == 0) {
            h.set_marks(found, h.get_marks(found) | LEXT_MARK_SEEN | LEXT_MARK_STALE);
            if (h.update_scope) h.update_scope(found);
        }
    }
    if (mode == 0) {
        for (int i = 0; i < n; ++i) {
            if (h.get_marks(i) & LEXT_MARK_SEEN) continue;
            h.set_marks(i, h.get_marks(i) | LEXT_MARK_STALE);
            if (h.update_scope) h.update_scope(i);
        }
    }
}

void lext_apply_to_project(int force) {
    lext_commit();
    bool changed = g_lext_scheme_count != g_applied_scheme_count;
    for (int s = 0; s < g_lext_scheme_count; ++s) {
        if (g_lext_schemes[s].flags & LEXT_S_MODIFIED) changed = true;
        g_lext_schemes[s].flags &= ~LEXT_S_MODIFIED;
    }
    g_applied_scheme_count = g_lext_scheme_count;
    LextDbHooks& h = g_db_hooks;
    if (!(h.active_project_document && h.active_project_document())) return;
    if (h.sync_project_db) h.sync_project_db();
    if (!force && !changed) return;
    if (h.resync_current_file) h.resync_current_file();
}
