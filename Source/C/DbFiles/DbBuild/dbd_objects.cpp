#include "dbd_objects.h"

#include <map>
#include <cstring>
#include <string_view>
#include <cstdint>
#include <vector>
#include <memory>

#include "db_enums.h"
#include "dbm_tables.h"
#include "def_record.h"
#include "dir_analyse.h"
#include "err_record.h"
#include "gram_parse.h"
#include "lta_append.h"
#include "pdrv_driver.h"
#include "ptkn_arrays.h"
#include "stc_commit.h"

namespace {

std::map<int, std::unique_ptr<DbdOutline>>& outlines() {
    static std::map<int, std::unique_ptr<DbdOutline>> m;
    return m;
}

DbdOutline* s_collecting = nullptr;
// Names given a #define. Every name the expansion looks up is asked here
// first, so the set is an open-addressing table whose hash is taken in the
// same pass that finds the name's end (the views point into the deque's
// strings).
class MacroNameSet {
public:
    bool contains(const char16_t* name) const {
        std::size_t len = 0;
        std::uint32_t h = hash(name, &len);
        return find(h, std::u16string_view(name, len));
    }
    bool contains(std::u16string_view name) const { return find(hash(name), name); }
    // `name` must outlive the set's next clear().
    void insert(std::u16string_view name) {
        std::uint32_t h = hash(name);
        if (find(h, name)) return;
        if ((used_ + 1) * 2 > tags_.size()) grow();
        place(tag_of(h), name);
        ++used_;
    }
    void clear() {
        tags_.clear();
        names_.clear();
        used_ = 0;
    }

private:
    // A slot's tag is its name's hash with the low bit set (0: free). The
    // probes read the small tags only; a name is compared on equal tags.
    std::vector<std::uint32_t> tags_;
    std::vector<std::u16string_view> names_;
    std::size_t used_ = 0;

    static std::uint32_t tag_of(std::uint32_t h) { return h | 1u; }
    static std::uint32_t mix(std::uint32_t h, char16_t c) { return (h ^ c) * 16777619u; }
    static std::uint32_t hash(const char16_t* s, std::size_t* len) {
        std::uint32_t h = 2166136261u;
        const char16_t* p = s;
        for (; *p; ++p) h = mix(h, *p);
        *len = static_cast<std::size_t>(p - s);
        return h;
    }
    static std::uint32_t hash(std::u16string_view s) {
        std::uint32_t h = 2166136261u;
        for (char16_t c : s) h = mix(h, c);
        return h;
    }
    bool find(std::uint32_t h, std::u16string_view name) const {
        if (tags_.empty()) return false;
        const std::uint32_t tag = tag_of(h);
        const std::size_t mask = tags_.size() - 1;
        for (std::size_t i = (h >> 1) & mask;; i = (i + 1) & mask) {
            std::uint32_t t = tags_[i];
            if (t == 0) return false;
            if (t == tag && names_[i] == name) return true;
        }
    }
    void place(std::uint32_t tag, std::u16string_view name) {
        const std::size_t mask = tags_.size() - 1;
        std::size_t i = (tag >> 1) & mask;
        while (tags_[i] != 0) i = (i + 1) & mask;
        tags_[i] = tag;
        names_[i] = name;
    }
    void grow() {
        std::vector<std::uint32_t> old_tags;
        std::vector<std::u16string_view> old_names;
        old_tags.swap(tags_);
        old_names.swap(names_);
        std::size_t n = old_tags.empty() ? 1024 : old_tags.size() * 2;
        tags_.assign(n, 0);
        names_.assign(n, std::u16string_view());
        for (std::size_t i = 0; i < old_tags.size(); ++i)
            if (old_tags[i] != 0) place(old_tags[i], old_names[i]);
    }
};
// The texts of the set's names, copied into large chunks that stay put.
class NameTexts {
public:
    std::u16string_view keep(std::u16string_view name) {
        if (name.size() > left_) {
            std::size_t size = name.size() > kChunk ? name.size() : kChunk;
            chunks_.emplace_back(new char16_t[size]);
            top_ = chunks_.back().get();
            left_ = size;
        }
        char16_t* p = top_;
        if (!name.empty()) std::memcpy(p, name.data(), name.size() * sizeof(char16_t));
        top_ += name.size();
        left_ -= name.size();
        return std::u16string_view(p, name.size());
    }
    void clear() {
        chunks_.clear();
        top_ = nullptr;
        left_ = 0;
    }

private:
    static constexpr std::size_t kChunk = 32768;
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    char16_t* top_ = nullptr;
    std::size_t left_ = 0;
};
NameTexts s_macro_name_texts;
MacroNameSet s_macro_names;
int (*s_next_append)(int, int) = nullptr;
int (*s_next_directive)(int) = nullptr;
bool s_installed = false;

// Scope followed over the committed statements of the file being built.
struct ListFrame {
    bool is_enum;
    bool is_typedef;
    bool file_scope;
};
struct ScopeState {
    int depth = 0;                 // braces of function bodies and blocks
    bool old_style_params = false; // between an old-style header and its body
    std::vector<ListFrame> lists;  // open struct, union and enum lists
};
std::map<const DbdOutline*, ScopeState>& scopes() {
    static std::map<const DbdOutline*, ScopeState> m;
    return m;
}

struct Tok {
    int code;
    const char16_t* text;
    int line;
};

// The tokens of the statement being committed; the buffer is reused from
// one commit to the next (record_objects does not nest).
const std::vector<Tok>& statement_tokens(int stmt_line) {
    static std::vector<Tok> out;
    out.clear();
    if (g_stmt_first_token < 0) return out;
    for (int i = g_stmt_first_token; i <= g_stmt_last_token && i < g_parser_token_count; ++i) {
        const ParserToken* t = ptkn_at(i);
        if (t == nullptr || (t->flags & PTKN_HIDDEN) || t->marker >= 249) continue;
        out.push_back({t->code, t->text, t->line >= 0 ? t->line : stmt_line});
    }
    return out;
}

void add(DbdOutline* o, int kind, const Tok& t) {
    if (t.text == nullptr || *t.text == 0) return;
    o->objects.push_back({kind, std::u16string(t.text), t.line});
}

// Compiler words that take a parenthesised argument and declare nothing.
bool is_attribute_word(const char16_t* text) {
    static const std::u16string_view words[] = {u"__declspec", u"_declspec", u"__attribute__", u"__attribute",
                                                u"__asm__", u"__asm", u"asm", u"__typeof__", u"__alignof__"};
    if (text == nullptr) return false;
    std::u16string_view w(text);
    for (auto a : words)
        if (w == a) return true;
    return false;
}

bool is_open(int code) { return code == L_PAR || code == L_BRKT || code == L_BRACE; }
bool is_close(int code) { return code == R_PAR || code == R_BRKT || code == R_BRACE; }

// Index after the bracket group that opens at i.
size_t skip_group(const std::vector<Tok>& t, size_t i, size_t end) {
    int depth = 0;
    for (; i < end; ++i) {
        if (is_open(t[i].code)) ++depth;
        if (is_close(t[i].code) && --depth <= 0) return i + 1;
    }
    return end;
}

// The declarators of a declaration t[from, end): each declared name becomes a
// typedef (typedef declarations), a prototype (a name followed by its
// parameter list) or a variable.
void declarators(DbdOutline* o, const std::vector<Tok>& t, size_t from, size_t end, bool is_typedef,
                 bool functions_allowed) {
    size_t i = from;
    while (i < end) {
        int name = -1;
        bool final_name = false, function = false;
        int group = 0;  // grouping parentheses around the name
        while (i < end) {
            const Tok& k = t[i];
            if (k.code == SEMI_COL) {
                i = end;
                break;
            }
            if (k.code == L_BRACE) {  // a body: no declarators past it
                i = end;
                break;
            }
            if (k.code == COMMA && group == 0) {
                ++i;
                break;
            }
            if ((k.code == KY_STRUCT || k.code == KY_UNION || k.code == KY_ENUM) && i + 1 < end &&
                t[i + 1].code == IDFR) {
                i += 2;
                continue;
            }
            if (k.code == IDFR) {
                if (!final_name) name = static_cast<int>(i);
                ++i;
                continue;
            }
            if (k.code == L_PAR) {
                bool after_name = name >= 0 && static_cast<size_t>(name) + 1 == i && !final_name;
                if (after_name && is_attribute_word(t[static_cast<size_t>(name)].text)) {
                    // __declspec(...), __attribute__((...)): no declarator.
                    name = -1;
                    i = skip_group(t, i, end);
                } else if (after_name) {
                    function = true;  // the name's own declarator is a function
                    final_name = true;
                    i = skip_group(t, i, end);
                } else if (final_name) {
                    i = skip_group(t, i, end);
                } else {
                    ++group;
                    ++i;
                }
                continue;
            }
            if (k.code == R_PAR) {
                if (group > 0) {
                    --group;
                    if (name >= 0) final_name = true;
                }
                ++i;
                continue;
            }
            if (k.code == L_BRKT) {
                if (name >= 0) final_name = true;
                i = skip_group(t, i, end);
                continue;
            }
            if ((k.code == EQLS || k.code == COLON) && group == 0) {
                final_name = true;
                // The initializer or the width up to the next declarator.
                ++i;
                while (i < end && t[i].code != COMMA && t[i].code != SEMI_COL) {
                    if (is_open(t[i].code))
                        i = skip_group(t, i, end);
                    else
                        ++i;
                }
                continue;
            }
            ++i;
        }
        if (name >= 0) {
            int kind = is_typedef ? DBD_TYPEDEF : (function && functions_allowed) ? DBD_PROTOTYPE : DBD_GLOBAL;
            add(o, kind, t[static_cast<size_t>(name)]);
        }
    }
}

bool has_code(const std::vector<Tok>& t, int code) {
    for (const Tok& k : t)
        if (k.code == code) return true;
    return false;
}

size_t find_code(const std::vector<Tok>& t, int code, size_t from = 0) {
    for (size_t i = from; i < t.size(); ++i)
        if (t[i].code == code) return i;
    return t.size();
}

// The name of a function header: the identifier right before the first '('
// that follows an identifier outside grouping parentheses.
bool function_name(DbdOutline* o, const std::vector<Tok>& t) {
    int group = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].code == L_PAR) ++group;
        if (t[i].code == R_PAR && group > 0) --group;
        if (t[i].code == IDFR && t[i + 1].code == L_PAR && is_attribute_word(t[i].text)) {
            i = skip_group(t, i + 1, t.size()) - 1;
            continue;
        }
        if (t[i].code == IDFR && t[i + 1].code == L_PAR) {
            add(o, DBD_FUNCTION, t[i]);
            return true;
        }
    }
    return false;
}

void enumerators(DbdOutline* o, const std::vector<Tok>& t, size_t from, size_t end) {
    bool expect = true;
    for (size_t i = from; i < end;) {
        int c = t[i].code;
        if (c == COMMA) {
            expect = true;
            ++i;
            continue;
        }
        if (c == IDFR && expect) add(o, DBD_ENUMERATOR, t[i]);
        if (c != L_BRACE) expect = false;
        i = is_open(c) && c != L_BRACE ? skip_group(t, i, end) : i + 1;
    }
}

void record_objects(DbdOutline* o, int kind, int stmt_line) {
    ScopeState& s = scopes()[o];
    const std::vector<Tok>& t = statement_tokens(stmt_line);
    bool file_scope = s.depth == 0 && s.lists.empty();
    auto brace_balance = [&t]() {
        int b = 0;
        for (const Tok& k : t) b += (k.code == L_BRACE) - (k.code == R_BRACE);
        return b;
    };
    switch (kind) {
    case LT_FUN_DEFN_HDR:
    case LT_OFH:
        // Function definitions do not nest: a header is at file scope, which
        // puts the scope right after braces unbalanced by conditional
        // branches (both branches of an #if are parsed).
        s.depth = 0;
        s.lists.clear();
        // An old-style header's parameter declarations follow it (a header
        // that names nothing, such as a lone compiler word, has none).
        if (function_name(o, t) && kind == LT_OFH) s.old_style_params = true;
        s.depth += brace_balance();
        break;
    case LT_DECL:
        if (file_scope && !s.old_style_params) declarators(o, t, 0, t.size(), has_code(t, KY_TYPEDEF), true);
        s.depth += brace_balance();
        break;
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR:
    case LT_ENUM_LST_HDR_IS: {
        bool is_enum = kind == LT_ENUM_LST_HDR || kind == LT_ENUM_LST_HDR_IS;
        int word = is_enum ? KY_ENUM : -1;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            int c = t[i].code;
            if ((is_enum && c == word) || (!is_enum && (c == KY_STRUCT || c == KY_UNION))) {
                if (t[i + 1].code == IDFR && s.depth == 0) add(o, DBD_TAG, t[i + 1]);
                break;
            }
        }
        bool in_file = s.depth == 0 && (s.lists.empty() || s.lists.back().file_scope);
        s.lists.push_back({is_enum, has_code(t, KY_TYPEDEF), file_scope});
        if (is_enum && in_file) {
            size_t brace = find_code(t, L_BRACE);
            if (brace < t.size()) enumerators(o, t, brace + 1, find_code(t, R_BRACE, brace + 1));
        }
        break;
    }
    case LT_ENUM_LST:
        if (!s.lists.empty() && s.lists.back().is_enum && s.depth == 0) enumerators(o, t, 0, t.size());
        break;
    case LT_ENUM_LST_TRLR:
    case LT_STRUCT_DCLN_LST_TRLR: {
        // The closing brace may be a statement of its own before the trailer.
        size_t close = find_code(t, R_BRACE);
        ListFrame frame = s.lists.empty() ? ListFrame{kind == LT_ENUM_LST_TRLR, false, file_scope} : s.lists.back();
        if (!s.lists.empty()) s.lists.pop_back();
        if (close < t.size() && frame.is_enum && s.depth == 0) enumerators(o, t, 0, close);
        size_t from = close < t.size() ? close + 1 : 0;
        if (frame.file_scope) declarators(o, t, from, t.size(), frame.is_typedef, false);
        break;
    }
    case LT_STRUCT_DCLN:
        break;
    default:
        // The braces of a member or enumerator list belong to the list.
        if (s.lists.empty()) s.depth += brace_balance();
        break;
    }
    if (s.depth < 0) s.depth = 0;
    if (s.depth > 0) s.old_style_params = false;
}

int observe_commit(int kind, int stmt_line) {
    pdrv_bump_statement_epoch();
    // A directive line committed through the statement commit was noted
    // by the directive hand-over already.
    if (s_collecting != nullptr && kind != STC_KIND_BLANK && !g_lta_directive_line) {
        DbdOutline* o = s_collecting;
        o->statement_list.push_back({stmt_line, kind});
        ++o->statements;
        if (kind == LT_SI_STMT) ++o->invalid_sentences;
        record_objects(o, kind, stmt_line);
    }
    return s_next_append ? s_next_append(kind, stmt_line) : 0;
}

// The directive hand-over: the line is noted, then the hand-over installed
// before (the line-table append's, which records the definition and commits
// the line) runs; without one, the #define and #undef recorders run here.
bool s_in_directive = false;

int observe_directive(int line_kind) {
    // Reached again through the hand-over it chains to (installed over it
    // and below it at once after the parser's hooks were set up again): the
    // line is noted already, only the recorders run.
    const bool again = s_in_directive;
    if (!again) pdrv_bump_statement_epoch();
    int first = 0, last = 0;
    if (g_ppd_first_token >= 0 && g_ppd_first_token < g_parser_token_count) {
        first = ptkn_at(g_ppd_first_token)->line;
        int l = g_ppd_last_token >= 0 && g_ppd_last_token < g_parser_token_count ? g_ppd_last_token
                                                                                 : g_ppd_first_token;
        last = ptkn_at(l)->end_line;
        if (last < first) last = first;
    }
    if (!again && (line_kind == LT_DEF_1 || line_kind == LT_DEF_2) && g_macro_token_list.count >= 2 &&
        g_macro_token_list.tokens[1].name != nullptr) {
        std::u16string_view name(g_macro_token_list.tokens[1].name);
        if (!s_macro_names.contains(name)) s_macro_names.insert(s_macro_name_texts.keep(name));
    }
    if (s_collecting != nullptr && !again) {
        DbdOutline* o = s_collecting;
        o->statement_list.push_back({first, line_kind});
        ++o->statements;
        if ((line_kind == LT_DEF_1 || line_kind == LT_DEF_2) && g_macro_token_list.count >= 2 &&
            g_macro_token_list.tokens[1].name != nullptr)
            o->objects.push_back({DBD_MACRO, std::u16string(g_macro_token_list.tokens[1].name), first});
    }
    // Line continuations reach the directive list as backslash tokens of
    // their own; a definition's body does not hold them.
    if (line_kind == LT_DEF_1 || line_kind == LT_DEF_2) {
        TempTokenList& l = g_macro_token_list;
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < l.count; ++i) {
            const WCHAR* n = l.tokens[i].name;
            bool continuation = i >= 2 && n != nullptr && n[0] == u'\\' && n[1] == 0;
            if (!continuation) l.tokens[kept++] = l.tokens[i];
        }
        l.count = kept;
    }
    // Run as the next of a hand-over installed over this one, the caller
    // does the rest: chaining again would reach the caller a second time.
    if (!again && s_next_directive != nullptr && dir_hooks().hand_terminal == observe_directive) {
        s_in_directive = true;
        int r = s_next_directive(line_kind);
        s_in_directive = false;
        return r;
    }
    g_def_constant_body = g_ppd_body_constant;
    g_def_first_line = first;
    g_def_last_line = last;
    int r = 0;
    if (line_kind == LT_DEF_1) r = ppd_record_object_macro();
    if (line_kind == LT_DEF_2) r = ppd_record_function_macro();
    if (line_kind == LT_CC_UNDEF) r = ppd_record_undef();
    return r < 0 ? -1 : 0;
}

}  // namespace

int DbdOutline::count(int kind) const {
    int n = 0;
    for (const DbdObject& o : objects) n += o.kind == kind;
    return n;
}

const DbdOutline* dbd_outline(int file_index) {
    auto it = outlines().find(file_index);
    return it == outlines().end() ? nullptr : it->second.get();
}

DbdOutline* dbd_outline_for_build(int file_index) {
    auto& slot = outlines()[file_index];
    slot = std::make_unique<DbdOutline>();
    return slot.get();
}

void dbd_drop_outline(int file_index) {
    auto it = outlines().find(file_index);
    if (it == outlines().end()) return;
    scopes().erase(it->second.get());
    if (s_collecting == it->second.get()) s_collecting = nullptr;
    outlines().erase(it);
}

bool dbd_macro_name_seen(const char16_t* name) {
    return name != nullptr && s_macro_names.contains(name);
}

void dbd_note_macro_name(const std::u16string& name) {
    if (!name.empty() && !s_macro_names.contains(std::u16string_view(name)))
        s_macro_names.insert(s_macro_name_texts.keep(name));
}

void dbd_drop_all_outlines() {
    s_macro_names.clear();
    s_macro_name_texts.clear();
    outlines().clear();
    scopes().clear();
    s_collecting = nullptr;
}

void dbd_install_observers() {
    if (s_installed && stc_hooks().line_table_append == observe_commit &&
        dir_hooks().hand_terminal == observe_directive)
        return;
    StcHooks& h = stc_hooks();
    if (h.line_table_append != observe_commit) s_next_append = h.line_table_append;
    h.line_table_append = observe_commit;
    if (dir_hooks().hand_terminal != observe_directive) s_next_directive = dir_hooks().hand_terminal;
    dir_hooks().hand_terminal = observe_directive;
    s_installed = true;
}

void dbd_uninstall_observers() {
    if (!s_installed) return;
    if (stc_hooks().line_table_append == observe_commit) stc_hooks().line_table_append = s_next_append;
    if (dir_hooks().hand_terminal == observe_directive) dir_hooks().hand_terminal = s_next_directive;
    s_next_append = nullptr;
    s_next_directive = nullptr;
    s_installed = false;
}

void dbd_set_collecting(DbdOutline* outline) {
    s_collecting = outline;
    if (outline != nullptr) scopes()[outline] = ScopeState{};
}

DbdOutline* dbd_collecting() { return s_collecting; }

std::string dbd_line_kind_name(int kind) {
    std::string n;
    const WCHAR* w = dbg_line_kind_name(kind);
    for (; w != nullptr && *w; ++w) n.push_back(*w < 128 ? static_cast<char>(*w) : '?');
    if (n.rfind("LT_", 0) == 0) n = n.substr(3);
    return n.empty() ? std::to_string(kind) : n;
}

const char* dbd_object_kind_name(int kind) {
    static const char* const names[] = {"functions", "prototypes", "globals", "typedefs",
                                        "tags",      "enumerators", "macros"};
    return kind >= 0 && kind < DBD_OBJECT_KINDS ? names[kind] : "?";
}
