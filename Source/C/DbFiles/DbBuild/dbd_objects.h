// The outline of a file's database that the checks, the tree views and the
// test driver read: every statement with its line kind, the file-scope
// objects it declares (functions, prototypes, variables, typedefs, tags,
// enumerators, macros) with their lines, and the #include lines with the file
// each one resolved to. Kept per file record, filled while the file's
// database is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum DbdObjectKind : int {
    DBD_FUNCTION = 0,
    DBD_PROTOTYPE = 1,
    DBD_GLOBAL = 2,
    DBD_TYPEDEF = 3,
    DBD_TAG = 4,
    DBD_ENUMERATOR = 5,
    DBD_MACRO = 6,
    DBD_OBJECT_KINDS = 7,
};

struct DbdObject {
    int kind;
    std::u16string name;
    int line;  // 0-based
};

struct DbdInclude {
    std::u16string name;   // as written between the quotes or brackets
    std::u16string path;   // the file found; empty when missing
    int line;
    int file_index;        // its record; -1 when missing or not built
    bool angled;
};

struct DbdStatement {
    int line;
    int kind;  // LineKind
};

struct DbdOutline {
    int lines = 0;
    int statements = 0;
    int invalid_sentences = 0;
    std::vector<DbdStatement> statement_list;
    std::vector<DbdObject> objects;
    std::vector<DbdInclude> includes;
    int count(int kind) const;
};

// The outline of a file record (by table index); null when none was built.
const DbdOutline* dbd_outline(int file_index);
DbdOutline* dbd_outline_for_build(int file_index);
void dbd_drop_outline(int file_index);
void dbd_drop_all_outlines();

// Observers installed around the statement commit and the directive
// hand-over while a file is built.
void dbd_install_observers();
void dbd_uninstall_observers();
// The outline the observers fill (the file being built); null stops them.
void dbd_set_collecting(DbdOutline* outline);
DbdOutline* dbd_collecting();

// Every name given a #define in a file built so far: a name outside the set
// is no macro, and its expansion needs no search.
bool dbd_macro_name_seen(const char16_t* name);
// Enters a name into that set (the macros of a file loaded from its database file).
void dbd_note_macro_name(const std::u16string& name);

// Name of a line kind ("DECL", "FUN_DEFN_HDR", ...).
std::string dbd_line_kind_name(int kind);
const char* dbd_object_kind_name(int kind);
