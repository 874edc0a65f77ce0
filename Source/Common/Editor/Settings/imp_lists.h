// The lists that a project import fills: the source files, the macro
// definitions and undefinitions, the include paths and the build
// configurations found in another environment's project file, with the
// chosen configuration. Project management owns the import and builds the
// new project from these lists; the readers only append. The records and
// their append operations live here until project management takes them
// over; its dialog reaches the readers through imp_hooks().
#pragma once

#include <cstdint>
#include <string>

#include "doc_string_list.h"
#include "grp_history.h"

constexpr int IMP_CONFIG_MAX = 300;   // configuration names kept
constexpr int IMP_PATH_MAX = 259;     // longest file or include path taken

struct ImportLists {
    StringList files;
    StringList defines;
    StringList undefines;
    StringList include_paths;
    HistoryList configurations;  // oldest first, at most 300
};
extern ImportLists g_import_lists;

// The configuration chosen for the running import.
extern std::u16string g_import_config_name;
// 1 after OK in the "Project Configuration" dialog.
extern std::uint16_t g_import_config_accepted;

struct ImpHooks {
    // Opens the "Project Configuration" dialog modally over the main window
    // with the configuration list. On OK it sets g_import_config_name and
    // g_import_config_accepted = 1; on Cancel it empties the configuration
    // list and leaves the flag 0. Unset (no window, batch runs): the first
    // configuration of the list is taken, and an empty list counts as Cancel.
    void (*config_dialog)() = nullptr;
};
ImpHooks& imp_hooks();

// Empties every import list and the chosen name (before a new import, and
// when the import's project has been built).
void imp_lists_reset();

// 0 for an empty name and for the extensions exe, bmp, jpeg, jpg, gif and
// ico (compared without regard to case), else 1.
int prj_is_candidate_source(const char16_t* name);
// Appends to the lists. Paths written in another environment have their
// '\' turned into '/'; a path longer than 259 characters is passed over.
// 1, or 0 when memory ran out (error on the thread's error record).
int prj_import_add_file(const char16_t* name);
int prj_import_add_configuration(const char16_t* name);
int prj_import_add_define(const char16_t* text);
int prj_import_add_undefine(const char16_t* text);
int prj_import_add_include_path(const char16_t* path);
// For each undefinition in order, removes the first definition whose whole
// text equals it (case-sensitive).
void prj_import_apply_undefines();
void prj_import_free_undefines();

// Appends each word of `text`, split at blanks, tabs and line feeds, to `out`.
void prj_split_words(const char16_t* text, StringList* out);
