// Language-extension keyword schemes: named sets of words that standard C
// does not know ("__int64", "xdata", "__attribute__"). Every word of a
// switched-on scheme becomes a predefined macro of each file, whose body is a
// standard C token or nothing. Five schemes are built in; the user adds more
// on the Language Extensions page, kept in l_ext.cfg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int LEXT_BUILTIN_COUNT = 5;
// Raised when memory for a pool, a list or the table cannot be had.
constexpr int LEXT_ERR_NO_MEMORY = 1290;

// Word kinds (list numbers).
enum LextKind : int { LEXT_TYPES = 1, LEXT_MODIFIERS = 2, LEXT_OTHERS = 3, LEXT_MACROS = 4 };

// Scheme flags.
enum : std::uint32_t {
    LEXT_S_SELECTED = 1u << 0,
    LEXT_S_REMOVE_PENDING = 1u << 1,
    LEXT_S_SAVED = 1u << 3,
    LEXT_S_MODIFIED = 1u << 4,
    LEXT_S_ADDED = 1u << 5,
    LEXT_S_IMPLICIT = 1u << 6,
};
// Keyword flags.
enum : std::uint32_t {
    LEXT_K_REMOVE_PENDING = 1u << 1,
    LEXT_K_SAVED = 1u << 2,
    LEXT_K_TYPES = 0x100000,
    LEXT_K_MODIFIERS = 0x200000,
    LEXT_K_OTHERS = 0x400000,
    LEXT_K_MACROS = 0x800000,
    LEXT_K_KIND_MASK = 0xF00000,
};

struct LextKeyword {
    const char16_t* text;
    std::int32_t replacement_code;  // token code of the replacement
    std::int32_t macro_kind;        // 43 object-like, 44 takes an argument
    const char16_t* replacement;    // null: expands to nothing
    std::int32_t param_count;       // -1 object-like, 1 takes an argument
    std::uint32_t flags;
    std::uint32_t saved_flags;
    std::int32_t text_offset;
};

struct LextKeywordList {
    LextKeyword* entries;
    std::int32_t count;
    std::int32_t capacity;
};

struct LextScheme {
    LextKeywordList types, modifiers, others, macros;
    const char16_t* name;
    const char16_t* saved_name;
    std::int32_t name_offset;
    std::uint32_t flags;
    std::uint32_t saved_flags;
};

extern LextScheme* g_lext_schemes;
extern std::int32_t g_lext_scheme_count;
extern std::int32_t g_lext_scheme_capacity;

// The list of a scheme by kind (1-4), or null.
LextKeywordList* lext_list(int scheme, int kind);

void lext_init_keyword_table();
void lext_free_table();
// Index of the new scheme, or -1 when memory fails.
int lext_add_scheme(const char16_t* name, int quiet);
// Index of the word in its sorted list, or: -7 empty (or a scheme that takes
// no words), -1 not an identifier, -6 a keyword or directive name of C,
// -2 .. -5 already in the scheme's Types, Modifiers, Others, Predefined Macros.
int lext_add_word(const char16_t* text, int kind, int scheme, int quiet);
// Operations: 2 switch off, 3 remove pending, 4 remove now. 1 done, 0 refused.
int lext_mark_keyword(const char16_t* text, int kind, int scheme, int operation);
int lext_mark_scheme(int scheme, int operation);
void lext_set_scheme_selected(int scheme, int on);
int lext_rename_scheme(int scheme, const char16_t* name);
void lext_commit();
void lext_cancel();
// Splits the preprocessor-definitions option (";" or "," separated) into the
// implicit scheme "ImplicitForPredefinedMacros", replacing any earlier one.
void lext_import_predefined_macros(const char16_t* ppd_list);

// The macros that the selected schemes give each file: the word (a
// NAME=VALUE definition gives NAME with the body VALUE) and its body.
struct LextMacro {
    std::u16string name;
    std::u16string body;
    std::int32_t macro_kind;
    std::int32_t param_count;
    std::int32_t replacement_code;
    std::uint32_t kind_bits;
};
std::vector<LextMacro> lext_predefined_macros();

// What the project database gives the installation of the keywords into the
// current file's list of predefined names, and the re-synchronisation of
// the active document. Unset entries: nothing to install or resync.
struct LextDbHooks {
    int (*name_count)() = nullptr;  // names of the current file's predefined list
    // A name of that list by word (-1 absent) and its properties.
    int (*find_name)(const char16_t* text) = nullptr;
    int (*name_macro_kind)(int name) = nullptr;
    std::uint32_t (*name_kind_bits)(int name) = nullptr;
    std::uint32_t (*get_marks)(int name) = nullptr;
    void (*set_marks)(int name, std::uint32_t marks) = nullptr;
    int (*install)(const LextMacro& macro) = nullptr;  // the new name, or -1
    void (*update_scope)(int name) = nullptr;
    // lext_apply_to_project: 1 when an editor is active on a project file.
    int (*active_project_document)() = nullptr;
    void (*sync_project_db)() = nullptr;
    void (*resync_current_file)() = nullptr;
};
LextDbHooks& lext_db_hooks();
constexpr std::uint32_t LEXT_MARK_SEEN = 0x1000;
constexpr std::uint32_t LEXT_MARK_STALE = 0x4;
void lext_install_keywords(int mode);
void lext_apply_to_project(int force);
