#include "mx_macro.h"

#include <algorithm>
#include <map>
#include <memory>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lex_lexer.h"
#include "mx_parse_words.h"
#include "tkn_records.h"

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

namespace {

constexpr int kPooledLists = 5;
MacroTokenList s_pool[kPooledLists];
bool s_pool_used[kPooledLists];

void raise_alloc(int operation) {
    g_error_in_id = operation;
    if (err_current() && err_current()->pending_code != 0)
        err_raise_pending(MX_ERR_ALLOC, 0, 0);
    else
        err_raise(MX_ERR_ALLOC, 0, 0);
}

void raise_parse(int operation) {
    g_error_in_id = operation;
    if (err_current() && err_current()->pending_code != 0)
        err_raise_pending(MX_ERR_PARSE, 0, 0);
    else
        err_raise(MX_ERR_PARSE, 0, 0);
}

// The stored text (code unit, then the text) of a macro-body use that names
// an entry of the store's macro table; null, with the error raised, when the
// use or the table is damaged.
const WCHAR* body_text_of_use(const ReferenceStore* rs, const UseEntry& u) {
    const MacroTable* mt = rs->macros;
    if (mt == nullptr || u.value < 0 || u.value >= mt->index_count) {
        raise_parse(MX_OP_NESTED);
        return nullptr;
    }
    std::int32_t off = mt->index[u.value];
    if (off < 0 || off >= mt->text_used) {
        raise_parse(MX_OP_NESTED);
        return nullptr;
    }
    return mt->text + off;
}

// The body record of a definition and its store, checked against the use
// table: 0 when the file has no reference store (no body to read), -1 after
// raising the nested-parse error when the record's range lies outside the
// table, 1 with both set.
int body_record(const MxDefinition& def, const ReferenceStore** store, const RefRecord** record) {
    const ReferenceStore* rs = def.file ? def.file->ref_store : nullptr;
    if (rs == nullptr || rs->records == nullptr || rs->uses == nullptr) return 0;
    const RefRecord& r = rs->records->entries[def.record];
    if (r.first_use < 0 || r.first_use + r.count > rs->uses->count) {
        raise_parse(MX_OP_NESTED);
        return -1;
    }
    *store = rs;
    *record = &r;
    return 1;
}

// The texts of a list live in chunks of the list's own (a list holds many
// short texts, appended one by one and all dropped together), chained through
// a header at each chunk's start: pool_begin is the newest chunk, pool_end
// its first free unit, pool_limit its end.
struct TextChunk {
    WCHAR* prev;
    std::size_t units;
};
constexpr std::size_t kChunkHeaderUnits = (sizeof(TextChunk) + sizeof(WCHAR) - 1) / sizeof(WCHAR);
constexpr std::size_t kChunkUnits = 2048;

TextChunk chunk_header(const WCHAR* chunk) {
    TextChunk h;
    std::memcpy(&h, chunk, sizeof h);
    return h;
}

// Room for n units in the list's chunks; null when memory fails.
WCHAR* take_text(MacroTokenList* list, std::size_t n) {
    if (list->pool_end == nullptr || static_cast<std::size_t>(list->pool_limit - list->pool_end) < n) {
        std::size_t units = n + kChunkHeaderUnits > kChunkUnits ? n + kChunkHeaderUnits : kChunkUnits;
        auto* c = static_cast<WCHAR*>(db_zalloc(units * sizeof(WCHAR)));
        if (c == nullptr) return nullptr;
        const TextChunk h{list->pool_begin, units};
        std::memcpy(c, &h, sizeof h);
        list->pool_begin = c;
        list->pool_end = c + kChunkHeaderUnits;
        list->pool_limit = c + units;
    }
    WCHAR* p = list->pool_end;
    list->pool_end += n;
    return p;
}

// Drops every text of the list; a pooled list keeps one chunk of the usual
// size for its next use.
void release_text_chunks(MacroTokenList* list, bool keep_one) {
    WCHAR* c = list->pool_begin;
    WCHAR* kept = nullptr;
    while (c != nullptr) {
        const TextChunk h = chunk_header(c);
        if (keep_one && kept == nullptr && h.units == kChunkUnits)
            kept = c;
        else
            db_free(c);
        c = h.prev;
    }
    list->pool_begin = kept;
    list->pool_end = kept ? kept + kChunkHeaderUnits : nullptr;
    list->pool_limit = kept ? kept + kChunkUnits : nullptr;
    if (kept != nullptr) {
        const TextChunk h{nullptr, kChunkUnits};
        std::memcpy(kept, &h, sizeof h);
    }
}

WCHAR* dup_text(MacroTokenList* list, const WCHAR* text) {
    const WCHAR* t = text ? text : u"";
    std::size_t n = std::char_traits<char16_t>::length(t);
    WCHAR* copy = take_text(list, n + 1);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, t, sizeof(WCHAR) * (n + 1));
    return copy;
}

// The texts themselves stay in the list's chunks until the list is freed.
void free_texts(MacroTokenList* list, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) list->tokens[i] = TokenRecord{};
}

}  // namespace

MacroTokenList* mx_list_new(std::int32_t count) {
    if (count < 0) count = 0;
    for (int i = 0; i < kPooledLists; ++i) {
        if (s_pool_used[i]) continue;
        MacroTokenList* l = &s_pool[i];
        if (l->tokens == nullptr || l->capacity < count) {
            if (l->tokens == nullptr) {
                l->capacity = 0;
                l->pool_slot = static_cast<std::int16_t>(i);
            }
            if (!mx_list_reserve(l, count)) return nullptr;
        }
        s_pool_used[i] = true;
        l->count = 0;
        return l;
    }
    auto* l = static_cast<MacroTokenList*>(db_zalloc(sizeof(MacroTokenList)));
    if (l == nullptr) {
        raise_alloc(MX_OP_LIST);
        return nullptr;
    }
    l->pool_slot = -1;
    if (!mx_list_reserve(l, count)) {
        db_free(l);
        return nullptr;
    }
    return l;
}

void mx_list_free(MacroTokenList* list) {
    if (list == nullptr) return;
    free_texts(list, 0, list->count);
    list->count = 0;
    if (list->pool_slot >= 0 && list->pool_slot < kPooledLists && list == &s_pool[list->pool_slot]) {
        release_text_chunks(list, true);
        s_pool_used[list->pool_slot] = false;
        return;
    }
    release_text_chunks(list, false);
    db_free(list->tokens);
    db_free(list);
}

void mx_list_pool_release() {
    for (int i = 0; i < kPooledLists; ++i) {
        free_texts(&s_pool[i], 0, s_pool[i].count);
        release_text_chunks(&s_pool[i], false);
        db_free(s_pool[i].tokens);
        s_pool[i] = MacroTokenList{};
        s_pool_used[i] = false;
    }
}

bool mx_list_reserve(MacroTokenList* list, std::int32_t n) {
    if (n <= 0 && list->tokens != nullptr) return true;
    if (list->tokens != nullptr && list->count + n < list->capacity) return true;
    std::int64_t cap = static_cast<std::int64_t>(list->capacity) + (n > 0 ? n : 0);
    std::int64_t bytes = (cap + 1) * static_cast<std::int64_t>(sizeof(TokenRecord));
    if (bytes >= 0x7FFFFFFF) {
        g_parse_options |= 0x400000;
        raise_parse(MX_OP_LIST);
        return false;
    }
    std::size_t old_bytes = list->tokens ? (static_cast<std::size_t>(list->capacity) + 1) * sizeof(TokenRecord) : 0;
    void* p = list->tokens ? db_zrealloc(list->tokens, old_bytes, static_cast<std::size_t>(bytes))
                           : db_zalloc(static_cast<std::size_t>(bytes));
    if (p == nullptr) {
        raise_alloc(MX_OP_LIST);
        return false;
    }
    list->tokens = static_cast<TokenRecord*>(p);
    list->capacity = static_cast<std::int32_t>(cap);
    return true;
}

bool mx_list_append(MacroTokenList* list, int code, const WCHAR* text, std::uint32_t flags) {
    if (!mx_list_reserve(list, 1)) return false;
    WCHAR* copy = dup_text(list, text);
    if (copy == nullptr) {
        raise_alloc(MX_OP_TEXT);
        return false;
    }
    TokenRecord& r = list->tokens[list->count++];
    r = TokenRecord{};
    r.data_type = static_cast<std::uint8_t>(code);
    r.name = copy;
    r.flags = flags | MXF_OWNED;
    r.number = -1;
    return true;
}

void mx_list_delete(MacroTokenList* list, std::int32_t at, std::int32_t n) {
    if (at < 0 || n <= 0 || at >= list->count) return;
    if (at + n > list->count) n = list->count - at;
    free_texts(list, at, at + n);
    std::memmove(&list->tokens[at], &list->tokens[at + n],
                 sizeof(TokenRecord) * static_cast<std::size_t>(list->count - at - n));
    list->count -= n;
    for (std::int32_t i = list->count; i < list->count + n; ++i) list->tokens[i] = TokenRecord{};
}

MacroTokenList* mx_new_zero_list() {
    MacroTokenList* l = mx_list_new(1);
    if (l == nullptr) return nullptr;
    if (!mx_list_append(l, INT_CONST, u"0", MXF_ONLY)) {
        mx_list_free(l);
        return nullptr;
    }
    return l;
}

// ---------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------

MxHooks& mx_hooks() {
    static MxHooks h;
    return h;
}

const RefRecord* tkn_find_macro_definition(FileRecord* file, const TokenRecord* token, std::int32_t* body_count,
                                           std::int32_t* record_index, std::uint16_t* kind) {
    if (file == nullptr || token == nullptr || file->ref_store == nullptr) return nullptr;
    const ReferenceStore* rs = file->ref_store;
    if (rs->links == nullptr || rs->records == nullptr) return nullptr;
    std::int32_t link = token->first_ref;
    for (int guard = 0; link > 0 && link < rs->links->count && guard < rs->links->count; ++guard) {
        const RefLink& l = rs->links->entries[link];
        if (l.record >= 0 && l.record < rs->records->count) {
            const RefRecord& r = rs->records->entries[l.record];
            if (r.kind == 8 || r.kind == 9) {
                if (body_count) *body_count = r.count;
                if (record_index) *record_index = l.record;
                if (kind) *kind = static_cast<std::uint16_t>(r.kind);
                return &r;
            }
        }
        link = l.next;
    }
    return nullptr;
}

bool mx_lookup_definition(const WCHAR* name, MxDefinition* out) {
    if (name == nullptr || *name == 0) return false;
    FileRecord* file = nullptr;
    auto find = mx_hooks().find_definition ? mx_hooks().find_definition : tkn_find_definition_standin;
    TokenRecord* tok = find(name, &file);
    if (tok == nullptr || file == nullptr) return false;
    if (tok->data_type != DT_DEF1_NAME && tok->data_type != DT_DEF2_NAME) return false;
    MxDefinition d{};
    if (!tkn_find_macro_definition(file, tok, &d.body_count, &d.record, &d.kind)) return false;
    d.file = file;
    d.name = tok;
    d.file_index = db_file_index(file);
    d.param_count = d.kind == 9 ? tok->type_name_ref : 0;
    if (d.param_count < 0) d.param_count = 0;
    d.variadic = d.kind == 9 && (tok->flags & MXF_VARIADIC) != 0;
    *out = d;
    return true;
}

bool mx_load_macro_body(MacroTokenList* list, const MxDefinition& def) {
    const ReferenceStore* rs = nullptr;
    const RefRecord* rp = nullptr;
    if (int found = body_record(def, &rs, &rp); found <= 0) return found == 0;
    const RefRecord& r = *rp;
    if (!mx_list_reserve(list, r.count)) return false;
    for (std::int32_t i = 0; i < r.count; ++i) {
        const UseEntry& u = rs->uses->entries[r.first_use + i];
        if (u.kind & 0x80) {
            const WCHAR* p = body_text_of_use(rs, u);
            if (p == nullptr) return false;
            int code = p[0];
            if (!mx_list_append(list, code, p + 1, 0)) return false;
        } else {
            if (!mx_list_append(list, DT_MACRO_PARAM_NUM, u"", 0)) return false;
            list->tokens[list->count - 1].attributes = static_cast<std::uint8_t>(u.value & 0xFF);
        }
    }
    return true;
}

// The stand-in search: every list of the current file.
TokenRecord* tkn_find_definition_standin(const WCHAR* name, FileRecord** file) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr) return nullptr;
    // The macro-name bitmap rules most names out at once.
    TokenRecord probe{};
    probe.name = const_cast<WCHAR*>(name);
    if (f->name_prefix_bits[FR_PREFIX_MACRO] != nullptr && !tkn_name_prefix_may_exist(f, &probe, 0)) return nullptr;
    TokenRecord* best = nullptr;
    std::int32_t best_line = -1;
    for (std::int32_t li = 0; li < f->list_count; ++li) {
        const ObjectList& l = f->object_lists[li];
        if (l.kind == IncldFlDbLst || l.tokens == nullptr) continue;
        TokenBlock* b = l.tokens;
        for (std::int32_t i = 0; i < b->count; ++i) {
            TokenRecord* t = &b->tokens[i];
            if (t->data_type != DT_DEF1_NAME && t->data_type != DT_DEF2_NAME && t->data_type != DT_UNDEF_NAME) continue;
            if ((t->flags & TKF_DELETED) || t->name == nullptr || db_wcscmp(t->name, name) != 0) continue;
            std::int32_t line = 0;
            if (f->token_index && t->number > 0 && t->number < f->token_index->count)
                line = f->token_index->entries[t->number].line;
            if (line >= best_line) {
                best_line = line;
                best = t;
            }
        }
    }
    if (best == nullptr || best->data_type == DT_UNDEF_NAME) return nullptr;
    if (file) *file = f;
    return best;
}

// ---------------------------------------------------------------------------
// Classifying a text
// ---------------------------------------------------------------------------

namespace {

bool is_ident_start(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$'; }
bool is_ident_char(WCHAR c) { return is_ident_start(c) || (c >= u'0' && c <= u'9'); }

struct OpSpelling {
    const char16_t* text;
    int code;
};
const OpSpelling kOps[] = {
    {u"...", ELLIPSIS}, {u"<<=", LF_SH_ASGN}, {u">>=", RT_SH_ASGN}, {u"->", STRUCT_PTR_OP}, {u"++", INCR_BY_ONE},
    {u"--", DECR_BY_ONE}, {u"<<", LF_SH}, {u">>", RT_SH}, {u"<=", L_OR_E}, {u">=", GR_OR_E}, {u"==", EQLITY},
    {u"!=", UN_EQUAL}, {u"&&", LOGI_AND}, {u"||", LOGI_OR}, {u"*=", MULT_ASGN}, {u"/=", DIV_ASGN},
    {u"%=", MODULO_ASGN}, {u"+=", INCR_ASGN}, {u"-=", DECR_ASGN}, {u"&=", BTW_AND_ASGN}, {u"^=", BTW_XOR_ASGN},
    {u"|=", BTW_OR_ASGN}, {u"##", DBL_HASH}, {u"!", LOGI_NEG}, {u"#", POUND_SGN}, {u"%", MODULUS},
    {u"&", AMPER}, {u"(", L_PAR}, {u")", R_PAR}, {u"*", ASTER}, {u"+", PLUS}, {u",", COMMA}, {u"-", MINUS},
    {u".", PERIOD}, {u"/", DIVISION}, {u":", COLON}, {u";", SEMI_COL}, {u"<", L_ANG_BRKT}, {u"=", EQLS},
    {u">", R_ANG_BRKT}, {u"?", QUESTN_MARK}, {u"[", L_BRKT}, {u"]", R_BRKT}, {u"^", BTW_XOR}, {u"{", L_BRACE},
    {u"|", BTW_OR}, {u"}", R_BRACE}, {u"~", ONES_COMPL},
};

}  // namespace

int mx_classify_text(const WCHAR* text) {
    if (text == nullptr || *text == 0) return UNIDENTFD;
    std::u16string s(text);
    if (is_ident_start(s[0]) && !(s.size() > 1 && s[0] == u'L' && (s[1] == u'\'' || s[1] == u'"'))) {
        for (WCHAR c : s)
            if (!is_ident_char(c)) return UNIDENTFD;
        for (const LexWordEntry& k : k_lex_keywords)
            if (k.spelling && s == k.spelling) return k.code;
        return IDFR;
    }
    std::size_t q = (s[0] == u'L') ? 1 : 0;
    if (s[q] == u'"') return (s.size() > q + 1 && s.back() == u'"') ? STRING : UNF_STR;
    if (s[q] == u'\'') return (s.size() > q + 2 && s.back() == u'\'') ? CHAR_CONST : UNIDENTFD;
    if ((s[0] >= u'0' && s[0] <= u'9') || (s[0] == u'.' && s.size() > 1 && s[1] >= u'0' && s[1] <= u'9')) {
        bool hex = s.size() > 1 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X');
        bool floating = false, u = false, l = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            WCHAR c = s[i];
            if (c == u'.') floating = true;
            if (!hex && (c == u'e' || c == u'E')) floating = true;
            if (hex && (c == u'p' || c == u'P')) floating = true;
        }
        for (std::size_t i = s.size(); i-- > 0;) {
            WCHAR c = s[i];
            if (c == u'u' || c == u'U') u = true;
            else if (c == u'l' || c == u'L') l = true;
            else break;
        }
        if (floating) return FLOAT_CONST;
        return u && l ? INT_CONST_L_U : u ? INT_CONST_U : l ? INT_CONST_L : INT_CONST;
    }
    for (const OpSpelling& o : kOps)
        if (s == o.text) return o.code;
    return UNIDENTFD;
}

// ---------------------------------------------------------------------------
// Expansion
// ---------------------------------------------------------------------------

namespace {

struct MacroId {
    std::int32_t file;
    std::int32_t record;
    bool operator==(const MacroId& o) const { return file == o.file && record == o.record; }
};

constexpr int kPlacemarker = 0;  // an empty argument beside ##

// A token of an expansion. Tokens are copied, moved and reordered many times
// per call, so they hold no storage of their own: the text is a NUL-ended
// string that stays put for the whole expansion (in the expansion's text
// arena, or a literal), the hide set a number in the expansion's table of
// hide sets (0: none).
struct Tok {
    int code = 0;
    std::uint32_t flags = 0;
    int param = 0;                 // parameter number of a reference
    std::int32_t hide = 0;         // macros this token may not expand again
    const char16_t* text = u"";
    std::size_t len = 0;
    std::u16string_view view() const { return std::u16string_view(text, len); }
};
// The vectors and tables of an expansion are short-lived and many (a few per
// macro call): their blocks are kept per thread for the next expansion
// instead of going back to the heap. Blocks of up to kLargest bytes, a few of
// each power-of-two size, are kept; larger ones come from the heap as usual.
class BlockRecycler {
public:
    BlockRecycler() = default;
    BlockRecycler(const BlockRecycler&) = delete;
    BlockRecycler& operator=(const BlockRecycler&) = delete;
    ~BlockRecycler() {
        for (std::size_t c = 0; c < kClasses; ++c)
            for (int i = 0; i < count_[c]; ++i) ::operator delete(kept_[c][i]);
    }

    void* take(std::size_t bytes) {
        const int c = size_class(bytes);
        if (c < 0) return ::operator new(bytes);
        if (count_[c] > 0) return kept_[c][--count_[c]];
        return ::operator new(kSmallest << c);
    }
    void give(void* p, std::size_t bytes) {
        const int c = size_class(bytes);
        if (c < 0 || count_[c] == kKeep) {
            ::operator delete(p);
            return;
        }
        kept_[c][count_[c]++] = p;
    }

private:
    static constexpr std::size_t kClasses = 10;
    static constexpr std::size_t kSmallest = 64;
    static constexpr std::size_t kLargest = kSmallest << (kClasses - 1);
    static constexpr int kKeep = 8;
    // The size class of a request (its block holds kSmallest << class bytes);
    // -1 above kLargest.
    static int size_class(std::size_t bytes) {
        if (bytes > kLargest) return -1;
        int c = 0;
        for (std::size_t size = kSmallest; size < bytes; size <<= 1) ++c;
        return c;
    }
    void* kept_[kClasses][kKeep] = {};
    int count_[kClasses] = {};
};

thread_local BlockRecycler t_block_recycler;

template <class T>
struct Recycled {
    using value_type = T;
    Recycled() = default;
    template <class U>
    Recycled(const Recycled<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(t_block_recycler.take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { t_block_recycler.give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Recycled<U>&) const {
        return true;
    }
};

template <class T>
using RecycledVector = std::vector<T, Recycled<T>>;
using Toks = RecycledVector<Tok>;

bool is_name_code(int code) { return code == IDFR || (code >= CD_UNDEF && code <= KY_WHILE); }

// NUL-ended texts that live as long as the expansion; the first ones in the
// arena's own buffer.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    const char16_t* copy(const char16_t* s, std::size_t n) { return concat(s, n, nullptr, 0); }
    const char16_t* concat(const char16_t* a, std::size_t an, const char16_t* b, std::size_t bn) {
        char16_t* p = take(an + bn + 1);
        if (an) std::memcpy(p, a, an * sizeof(char16_t));
        if (bn) std::memcpy(p + an, b, bn * sizeof(char16_t));
        p[an + bn] = 0;
        return p;
    }

private:
    static constexpr std::size_t kChunk = 4096;
    char16_t first_[512];
    char16_t* top_ = first_;
    std::size_t left_ = sizeof(first_) / sizeof(first_[0]);
    std::vector<std::unique_ptr<char16_t[]>> chunks_;

    char16_t* take(std::size_t n) {
        if (n > left_) {
            std::size_t size = n > kChunk ? n : kChunk;
            chunks_.emplace_back(new char16_t[size]);
            top_ = chunks_.back().get();
            left_ = size;
        }
        char16_t* p = top_;
        top_ += n;
        left_ -= n;
        return p;
    }
};

// Limits that keep a hostile text from exhausting the stack or the memory:
// nested argument expansions, and tokens produced by one expansion.
constexpr int kMaxNesting = 200;
constexpr std::size_t kMaxTokens = 250000;

class Expander {
public:
    explicit Expander(int mode) : mode_(mode) {}
    // `def` answers the expansion's first question when it is about `name`:
    // the caller has just looked the name up with nothing changed since.
    Expander(int mode, const WCHAR* name, const MxDefinition* def) : mode_(mode), seed_name_(name), seed_def_(def) {}

    // Expands `ts` into `out`; false after raising an error.
    bool expand(Toks ts, Toks* out, bool from_source) {
        if (++depth_ > kMaxNesting) {
            --depth_;
            raise_parse(MX_OP_NESTED);
            return false;
        }
        bool ok = expand_level(std::move(ts), out, from_source);
        --depth_;
        return ok;
    }

    // The tokens of `list` from `from` on, their texts copied into the arena.
    Toks from_list(const MacroTokenList* list, std::int32_t from = 0) {
        Toks out;
        out.reserve(static_cast<std::size_t>(list->count > from ? list->count - from : 0));
        for (std::int32_t i = from; i < list->count; ++i) {
            const TokenRecord& r = list->tokens[i];
            Tok t;
            t.code = r.data_type;
            if (r.name != nullptr) {
                std::size_t n = std::char_traits<char16_t>::length(r.name);
                t.text = arena_.copy(r.name, n);
                t.len = n;
            }
            t.flags = r.flags & ~(MXF_OWNED | MXF_POSITION_MASK);
            t.param = r.data_type == DT_MACRO_PARAM_NUM ? r.attributes : 0;
            out.push_back(t);
        }
        return out;
    }

private:
    int mode_;
    int depth_ = 0;
    const WCHAR* seed_name_ = nullptr;
    const MxDefinition* seed_def_ = nullptr;  // for the first question only
    TextArena arena_;

    // Hide sets: runs of ids in one pool; set 0 is the empty one. A token's
    // set only ever grows into a new set, so sets are never changed in place.
    struct HideSet {
        std::uint32_t from;
        std::uint32_t count;
    };
    RecycledVector<HideSet> hide_sets_;  // set 0 is added with the first other one
    RecycledVector<MacroId> hide_ids_;
    // The unions made (the sets united, then the union): an open-addressing
    // table; an entry's first set is never 0.
    struct Union {
        std::int32_t a = 0, hs = 0, r = 0;
    };
    RecycledVector<Union> unions_;
    std::size_t union_count_ = 0;
    static std::size_t union_slot(std::int32_t a, std::int32_t hs, std::size_t mask) {
        std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(hs);
        return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    // The union of a and hs when made before, else -1.
    std::int32_t find_union(std::int32_t a, std::int32_t hs) const {
        if (unions_.empty()) return -1;
        const std::size_t mask = unions_.size() - 1;
        for (std::size_t i = union_slot(a, hs, mask);; i = (i + 1) & mask) {
            const Union& u = unions_[i];
            if (u.a == 0) return -1;
            if (u.a == a && u.hs == hs) return u.r;
        }
    }
    void note_union(std::int32_t a, std::int32_t hs, std::int32_t r) {
        if ((union_count_ + 1) * 2 > unions_.size()) {
            RecycledVector<Union> old;
            old.swap(unions_);
            unions_.assign(old.empty() ? 64 : old.size() * 2, Union{});
            for (const Union& u : old)
                if (u.a != 0) place_union(u);
        }
        place_union(Union{a, hs, r});
        ++union_count_;
    }
    void place_union(const Union& u) {
        const std::size_t mask = unions_.size() - 1;
        std::size_t i = union_slot(u.a, u.hs, mask);
        while (unions_[i].a != 0) i = (i + 1) & mask;
        unions_[i] = u;
    }
    std::int32_t last_union_[3] = {0, 0, 0};  // the union asked last: sets a, hs and the answer

    bool hidden(std::int32_t set, const MacroId& id) const {
        if (set == 0) return false;
        const HideSet& h = hide_sets_[static_cast<std::size_t>(set)];
        const MacroId* p = hide_ids_.data() + h.from;
        return std::find(p, p + h.count, id) != p + h.count;
    }
    bool hidden(const Tok& t, const MacroId& id) const { return hidden(t.hide, id); }

    // A new set of the ids of `set` that `keep` lets through, then `id`.
    template <class Keep>
    std::int32_t derive(std::int32_t set, Keep keep, const MacroId& id) {
        if (hide_sets_.empty()) {
            hide_sets_.reserve(32);
            hide_ids_.reserve(64);
            hide_sets_.push_back(HideSet{0, 0});
        }
        const HideSet h = hide_sets_[static_cast<std::size_t>(set)];
        HideSet n{static_cast<std::uint32_t>(hide_ids_.size()), 0};
        for (std::uint32_t i = 0; i < h.count; ++i) {
            MacroId m = hide_ids_[h.from + i];
            if (keep(m)) {
                hide_ids_.push_back(m);
                ++n.count;
            }
        }
        hide_ids_.push_back(id);
        ++n.count;
        hide_sets_.push_back(n);
        return static_cast<std::int32_t>(hide_sets_.size() - 1);
    }

    // The set of token set `a` with the ids of `hs` it lacks added.
    std::int32_t add_hide(std::int32_t a, std::int32_t hs) {
        if (a == hs || hs == 0 || hide_sets_[static_cast<std::size_t>(hs)].count == 0) return a;
        if (a == 0) return hs;
        // The tokens of one substitution mostly ask the same union.
        if (a == last_union_[0] && hs == last_union_[1]) return last_union_[2];
        std::int32_t made = find_union(a, hs);
        if (made >= 0) {
            last_union_[0] = a;
            last_union_[1] = hs;
            last_union_[2] = made;
            return made;
        }
        const HideSet ha = hide_sets_[static_cast<std::size_t>(a)];
        const HideSet hb = hide_sets_[static_cast<std::size_t>(hs)];
        HideSet n{static_cast<std::uint32_t>(hide_ids_.size()), ha.count};
        for (std::uint32_t i = 0; i < ha.count; ++i) {
            MacroId m = hide_ids_[ha.from + i];
            hide_ids_.push_back(m);
        }
        for (std::uint32_t i = 0; i < hb.count; ++i) {
            MacroId m = hide_ids_[hb.from + i];
            if (!hidden(a, m)) {
                hide_ids_.push_back(m);
                ++n.count;
            }
        }
        hide_sets_.push_back(n);
        std::int32_t r = static_cast<std::int32_t>(hide_sets_.size() - 1);
        note_union(a, hs, r);
        last_union_[0] = a;
        last_union_[1] = hs;
        last_union_[2] = r;
        return r;
    }

    // Definitions do not change during one expansion: each name is looked
    // up and its body loaded once. The keys point into the arena.
    struct Known {
        bool defined = false;
        MxDefinition def;
        Toks body;
    };
    std::map<std::u16string_view, Known, std::less<std::u16string_view>,
             Recycled<std::pair<const std::u16string_view, Known>>>
        known_;

    // *out is null for a name without a definition; false after an error.
    bool lookup(const Tok& name, const Known** out) {
        auto it = known_.find(name.view());
        if (it == known_.end()) {
            Known k;
            MxDefinition def;
            bool seeded = seed_def_ != nullptr && seed_name_ != nullptr && name.view() == std::u16string_view(seed_name_);
            if (seeded) def = *seed_def_;
            seed_def_ = nullptr;
            if (seeded || mx_lookup_definition(name.text, &def)) {
                k.defined = true;
                k.def = def;
                if (!load_body(def, &k.body)) return false;
            }
            it = known_.emplace(name.view(), std::move(k)).first;
        }
        *out = it->second.defined ? &it->second : nullptr;
        return true;
    }

    bool too_large(std::size_t n) {
        if (n <= kMaxTokens) return false;
        g_parse_options |= 0x400000;
        raise_parse(MX_OP_LIST);
        return true;
    }

    // The tokens still to scan are kept reversed (the next one last), so that
    // an expansion goes back in front of them in the time of its own length.
    bool expand_level(Toks ts, Toks* out, bool from_source) {
        Toks& rs = ts;
        std::reverse(rs.begin(), rs.end());
        Toks sub;  // one expansion's tokens; its storage serves them all
        while (!rs.empty()) {
            if (too_large(rs.size() + out->size())) return false;
            Tok t = rs.back();
            rs.pop_back();
            if (!is_name_code(t.code) || t.code == kPlacemarker) {
                out->push_back(t);
                continue;
            }
            const Known* known = nullptr;
            if (!lookup(t, &known)) return false;
            if (known == nullptr) {
                emit_name(t, out);
                continue;
            }
            const MxDefinition& def = known->def;
            const Toks& body = known->body;
            MacroId id{def.file_index, def.record};
            if (hidden(t, id)) {
                emit_name(t, out);
                continue;
            }
            sub.clear();
            if (def.kind == 8) {
                if (body.empty() && (mode_ & MX_CONDITION)) {
                    Tok one;
                    one.code = INT_CONST;
                    one.text = u"1";
                    one.len = 1;
                    one.flags = t.flags & MXF_SPACE_BEFORE;
                    out->push_back(one);
                    continue;
                }
                std::int32_t hs = derive(t.hide, [](const MacroId&) { return true; }, id);
                if (!substitute(body, {}, hs, &sub)) return false;
            } else {
                // Function-like: a call only when '(' follows.
                if (rs.empty() && from_source && source_has_paren()) {
                    if (!read_source(&rs)) return false;
                }
                if (rs.empty() || rs.back().code != L_PAR) {
                    emit_name(t, out);
                    continue;
                }
                RecycledVector<Toks> args;
                std::size_t taken = 0;
                if (!collect_arguments(&rs, def, from_source, &args, &taken)) return false;
                const std::int32_t close_hide = rs[rs.size() - taken].hide;
                std::int32_t hs = derive(t.hide, [&](const MacroId& h) { return hidden(close_hide, h); }, id);
                rs.resize(rs.size() - taken);
                if (!substitute(body, args, hs, &sub)) return false;
            }
            if (!sub.empty()) sub.front().flags = (sub.front().flags & ~MXF_SPACE_BEFORE) | (t.flags & MXF_SPACE_BEFORE);
            rs.insert(rs.end(), sub.rbegin(), sub.rend());
        }
        return true;
    }

    void emit_name(Tok t, Toks* out) {
        if (mode_ & MX_CONDITION) {
            t.code = INT_CONST;
            t.text = u"0";
            t.len = 1;
        }
        out->push_back(t);
    }

    static bool source_has_paren() {
        auto f = mx_hooks().source_continues_with_paren;
        return f != nullptr && f() == 1;
    }

    // Appends one source token to `ts`; false after an error or at the end
    // of input (30001 raised).
    bool read_source(Toks* ts) {
        auto f = mx_hooks().read_source_token;
        MacroTokenList* tmp = mx_list_new(1);
        if (tmp == nullptr) return false;
        int r = f ? f(tmp) : 0;
        if (r == 1) {
            // The reversed stack: a token read now comes after all others.
            Toks t = from_list(tmp);
            for (Tok& x : t) ts->insert(ts->begin(), x);
        }
        mx_list_free(tmp);
        if (r == 1) return true;
        if (r == 0) raise_parse(MX_OP_TOP_CALL_EOF);
        return false;
    }

    // The tokens mx_load_macro_body would list, read from the definition's
    // uses straight into `body` (the list is only sized, as there, for the
    // same checks).
    bool load_body(const MxDefinition& def, Toks* body) {
        MacroTokenList* l = mx_list_new(def.body_count);
        if (l == nullptr) return false;
        bool ok = read_body(l, def, body);
        mx_list_free(l);
        if (!ok) body->clear();
        return ok;
    }

    bool read_body(MacroTokenList* sized, const MxDefinition& def, Toks* body) {
        const ReferenceStore* rs = nullptr;
        const RefRecord* rp = nullptr;
        if (int found = body_record(def, &rs, &rp); found <= 0) return found == 0;
        const RefRecord& r = *rp;
        if (!mx_list_reserve(sized, r.count)) return false;
        body->reserve(static_cast<std::size_t>(r.count > 0 ? r.count : 0));
        for (std::int32_t i = 0; i < r.count; ++i) {
            const UseEntry& u = rs->uses->entries[r.first_use + i];
            Tok t;
            if (u.kind & 0x80) {
                const WCHAR* p = body_text_of_use(rs, u);
                if (p == nullptr) return false;
                t.code = static_cast<std::uint8_t>(p[0]);
                std::size_t n = std::char_traits<char16_t>::length(p + 1);
                t.text = arena_.copy(p + 1, n);
                t.len = n;
            } else {
                t.code = static_cast<std::uint8_t>(DT_MACRO_PARAM_NUM);
                t.param = static_cast<std::uint8_t>(u.value & 0xFF);
            }
            body->push_back(t);
        }
        return true;
    }

    // Collects the arguments of the call whose '(' is the next token of the
    // reversed stack `rs`; *taken is the number of tokens from '(' to ')'.
    // The variadic parameter takes every remaining argument, commas included.
    bool collect_arguments(Toks* rs, const MxDefinition& def, bool from_source, RecycledVector<Toks>* args,
                           std::size_t* taken) {
        int depth = 0;
        std::size_t k = 0;  // tokens scanned
        Toks current;
        bool any = false;   // a token or a comma stood inside the parentheses
        int pc = def.param_count;
        for (;;) {
            if (k >= rs->size()) {
                if (!from_source) {
                    raise_parse(MX_OP_NESTED);
                    return false;
                }
                if (!read_source(rs)) return false;
                continue;
            }
            const Tok& t = (*rs)[rs->size() - 1 - k];
            ++k;
            if (t.code == L_PAR) {
                if (depth++ > 0) current.push_back(t);
            } else if (t.code == R_PAR) {
                if (--depth == 0) {
                    if (any || pc > 0) args->push_back(std::move(current));
                    *taken = k;
                    break;
                }
                current.push_back(t);
            } else if (t.code == COMMA && depth == 1 &&
                       !(def.variadic && static_cast<int>(args->size()) >= pc - 1)) {
                args->push_back(std::move(current));
                current.clear();
                any = true;
            } else {
                current.push_back(t);
                any = true;
            }
        }
        int n = static_cast<int>(args->size());
        bool ok = def.variadic ? (n >= pc - 1) : (n == pc);
        if (def.variadic && n == pc - 1) args->push_back(Toks{});
        if (!ok) {
            g_parse_options |= MX_PO_ARGUMENT_MISMATCH;
            raise_parse(MX_OP_ARGUMENTS);
            return false;
        }
        return true;
    }

    Tok stringize(const Toks& arg) {
        std::u16string s = u"\"";
        bool first = true;
        for (const Tok& t : arg) {
            if (t.code == kPlacemarker) continue;
            if (!first && (t.flags & MXF_SPACE_BEFORE)) s += u' ';
            first = false;
            bool literal = t.code == STRING || t.code == CHAR_CONST || t.code == UNF_STR;
            for (char16_t c : t.view()) {
                if (literal && (c == u'"' || c == u'\\')) s += u'\\';
                s += c;
            }
        }
        s += u'"';
        Tok out;
        out.code = STRING;
        out.text = arena_.copy(s.data(), s.size());
        out.len = s.size();
        return out;
    }

    static bool forms_comment(const Tok& l, const Tok& r) {
        if (l.len == 0 || r.len == 0) return false;
        char16_t a = l.text[l.len - 1], b = r.text[0];
        return (a == u'/' && (b == u'*' || b == u'/')) || (a == u'*' && b == u'/');
    }

    const Toks* arg_of(const RecycledVector<Toks>& args, int param) {
        if (param < 1 || param > static_cast<int>(args.size())) return nullptr;
        return &args[static_cast<std::size_t>(param - 1)];
    }

    // The body with its parameters replaced: `#` stringizes the argument as
    // written, `##` pastes the two adjacent tokens (arguments beside it are
    // taken as written), every other parameter takes its fully expanded
    // argument. The hide set `hs` is added to every resulting token.
    bool substitute(const Toks& body, const RecycledVector<Toks>& args, std::int32_t hs, Toks* out) {
        bool function_like = !args.empty() || std::any_of(body.begin(), body.end(), [](const Tok& t) {
                                 return t.code == DT_MACRO_PARAM_NUM;
                             });
        std::size_t n = body.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Tok& t = body[k];
            bool next_is_paste = k + 1 < n && body[k + 1].code == DBL_HASH;
            if (t.code == POUND_SGN && function_like) {
                if (k + 1 >= n || body[k + 1].code != DT_MACRO_PARAM_NUM) {
                    raise_parse(MX_OP_NESTED);
                    return false;
                }
                const Toks* a = arg_of(args, body[k + 1].param);
                Tok s = stringize(a ? *a : Toks{});
                s.flags = t.flags & MXF_SPACE_BEFORE;
                out->push_back(s);
                ++k;
                continue;
            }
            if (t.code == DBL_HASH && n > 2) {
                if (k == 0 || k + 1 >= n) {
                    raise_parse(MX_OP_NESTED);
                    return false;
                }
                const Tok& rt = body[k + 1];
                const Tok* right = &rt;
                std::size_t right_count = 1;
                if (rt.code == DT_MACRO_PARAM_NUM) {
                    const Toks* a = arg_of(args, rt.param);
                    right = a != nullptr ? a->data() : nullptr;
                    right_count = a != nullptr ? a->size() : 0;
                }
                ++k;
                bool left_empty = out->empty() || out->back().code == kPlacemarker;
                if (left_empty) {
                    if (!out->empty()) out->pop_back();
                    if (right_count == 0) {
                        Tok pm;
                        pm.code = kPlacemarker;
                        out->push_back(pm);
                    }
                    out->insert(out->end(), right, right + right_count);
                    continue;
                }
                if (right_count == 0) continue;
                Tok& left = out->back();
                if (forms_comment(left, right[0])) {
                    // Pasting would open or close a comment: the operator stays.
                    out->push_back(t);
                    out->insert(out->end(), right, right + right_count);
                    continue;
                }
                left.text = arena_.concat(left.text, left.len, right[0].text, right[0].len);
                left.len += right[0].len;
                left.code = mx_classify_text(left.text);
                left.hide = 0;
                out->insert(out->end(), right + 1, right + right_count);
                continue;
            }
            if (t.code == DT_MACRO_PARAM_NUM) {
                const Toks* a = arg_of(args, t.param);
                std::size_t at = out->size();
                if (a != nullptr) {
                    if (next_is_paste) {
                        out->insert(out->end(), a->begin(), a->end());
                    } else {
                        Toks value;
                        if (!expand(*a, &value, false)) return false;
                        out->insert(out->end(), value.begin(), value.end());
                    }
                }
                if (out->size() == at) {
                    if (next_is_paste) {
                        Tok pm;
                        pm.code = kPlacemarker;
                        out->push_back(pm);
                    }
                    continue;
                }
                Tok& front = (*out)[at];
                front.flags = (front.flags & ~MXF_SPACE_BEFORE) | (t.flags & MXF_SPACE_BEFORE);
                continue;
            }
            out->push_back(t);
        }
        out->erase(std::remove_if(out->begin(), out->end(), [](const Tok& x) { return x.code == kPlacemarker; }),
                   out->end());
        for (Tok& x : *out) x.hide = add_hide(x.hide, hs);
        return true;
    }
};

bool to_list(const Toks& toks, MacroTokenList* list) {
    free_texts(list, 0, list->count);
    list->count = 0;
    if (!mx_list_reserve(list, static_cast<std::int32_t>(toks.size()))) return false;
    for (const Tok& t : toks) {
        if (!mx_list_append(list, t.code, t.text, t.flags)) return false;
        if (t.code == DT_MACRO_PARAM_NUM) list->tokens[list->count - 1].attributes = static_cast<std::uint8_t>(t.param);
    }
    return true;
}

void set_position_flags(MacroTokenList* l) {
    if (l->count == 1) {
        l->tokens[0].flags |= MXF_ONLY;
        return;
    }
    for (std::int32_t i = 0; i < l->count; ++i)
        l->tokens[i].flags |= i == 0 ? MXF_FIRST : i == l->count - 1 ? MXF_LAST : MXF_MIDDLE;
}

bool expand_list(MacroTokenList* list, int mode, const WCHAR* seed_name, const MxDefinition* seed_def) {
    if (list == nullptr) return false;
    try {
        Expander e(mode, seed_name, seed_def);
        Toks in = e.from_list(list);
        Toks out;
        if (!e.expand(std::move(in), &out, (mode & MX_FROM_SOURCE) != 0)) return false;
        return to_list(out, list);
    } catch (const std::bad_alloc&) {
        raise_alloc(MX_OP_LIST);
        return false;
    }
}

}  // namespace

bool mx_expand_list(MacroTokenList* list, int mode) { return expand_list(list, mode, nullptr, nullptr); }

MacroTokenList* mx_expand_macro_call(const TokenRecord* name, int mode) {
    if (name == nullptr || name->name == nullptr) return nullptr;
    MxDefinition def;
    if (!mx_lookup_definition(name->name, &def)) return nullptr;
    return mx_expand_found_call(name, mode, def);
}

MacroTokenList* mx_expand_found_call(const TokenRecord* name, int mode, const MxDefinition& def) {
    if (name == nullptr || name->name == nullptr) return nullptr;
    if (def.kind == 9) {
        auto f = mx_hooks().source_continues_with_paren;
        if (f == nullptr || f() != 1) return nullptr;
    }
    MacroTokenList* l = mx_list_new(1);
    if (l == nullptr) return nullptr;
    // Nothing changes between the caller's question and the expansion's
    // first, about the same name: its answer serves.
    if (!mx_list_append(l, name->data_type, name->name, name->flags & MXF_SPACE_BEFORE) ||
        !expand_list(l, (mode & ~MX_CONDITION) | MX_FROM_SOURCE, name->name, &def)) {
        mx_list_free(l);
        return nullptr;
    }
    set_position_flags(l);
    return l;
}
