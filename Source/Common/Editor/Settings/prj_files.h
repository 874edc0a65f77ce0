// The project's file list as the project file carries it: the groups
// PRJ_GEN_FLAGS_GROUP (table sizes) and SOURCE_FILES (one record per file).
// The list itself belongs to project management; its record and the few
// list operations the project file needs live here until that takes them over.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "cfg_format.h"

constexpr int PRJ_PATH_CHARS = 260;

enum : std::uint32_t {
    PRJ_F_DBP = 1u << 1,
    PRJ_F_DBUTD_SHIFT = 2,  // two bits
    PRJ_F_SFBINFO_SHIFT = 4,  // two bits
    PRJ_F_XFD = 1u << 6,
    PRJ_F_MARKED = 1u << 19,
    PRJ_F_MISSING_INC = 1u << 20,
    PRJ_F_MISSING_INC2 = 1u << 21,
    PRJ_F_CHECKED = 1u << 23,
};

// Bits of g_project_options.
enum : std::uint32_t {
    PRJ_OPT_OPENING = 1u << 4,
    PRJ_OPT_ADD_FAILED = 1u << 5,
    PRJ_OPT_CHANGED = 1u << 13,
};

struct ProjectFileEntry {
    std::u16string name;  // full path
    std::uint32_t flags;
    std::tm stamp;        // broken-down local time of the source; all zero when unknown
    std::int32_t db_index;
    std::int32_t view_index;
    std::int32_t sfnl;
    std::int32_t sfsl;
    std::int32_t sfsz;
    std::int32_t kind;
};

extern std::vector<ProjectFileEntry> g_project_files;
extern std::int32_t g_project_alt_pool_used;   // characters of the alternative-name pool
extern std::int32_t g_project_current_file;
extern std::u16string g_project_path;          // empty: no project open
extern std::uint32_t g_project_flags;          // bit 0: list sorted
extern std::uint32_t g_project_options;
extern std::int32_t g_project_kind4_count;

// The open project's path, or null without a project.
const char16_t* prj_project_path();
std::int32_t prj_file_count();
// Characters of the name pool in use (every name with its terminator).
std::int32_t prj_name_pool_used();

// Kind of a file by its extension: 1 source, 2 header (by the MISC_SRC_FL_TYPE
// and MISC_HDR_FL_TYPE patterns), 8 other.
std::int32_t prj_file_kind(const char16_t* name);
// Appends a file (mode 0); 1 added, 0 refused (option bit 5 is then set).
std::int16_t prj_add_file(const char16_t* path, int mode);
void prj_sort_files();
void prj_remove_current_file(int mode);
void prj_remove_duplicate_files();
void prj_reserve_files(std::int32_t n);
void prj_clear_files();
void prj_set_file_entry_state(std::int32_t index, std::int32_t sfsz, std::int32_t sfnl, std::int32_t sfsl,
                              std::int32_t dbp, std::int32_t dbutd, std::int32_t xfd, std::int32_t sftyp,
                              std::int32_t sfbinfo, std::int32_t missing_inc, long long sfdt);

// A file name relative to `base_file`'s folder where the two share more than
// the root folder, else the full path.
std::u16string prj_relative_name(const std::u16string& base_file, const std::u16string& name);
// Joins a relative name to a network folder ("//server/share/..."): 1 when
// the joined path fits in `capacity` characters (terminator included), else
// 0 and the buffer must not be used.
std::int16_t prj_join_unc_relative_path(const char16_t* base, const char16_t* relative, char16_t* out,
                                        std::int32_t capacity);
// Resolves a name read from a settings file against the folder of
// `base_file`: '\' becomes '/', an absolute name stays, a relative one is
// joined to that folder. Empty when it cannot be joined within 260 characters.
std::u16string prj_resolve_name(const std::u16string& base_file, const char16_t* name);

int cfg_write_gen_flags(CfgStream* s);
int cfg_write_gen_flags_marked(CfgStream* s);
int cfg_read_gen_flags(LineArray lines, int* index);
int cfg_write_source_files(CfgStream* s);
int cfg_write_marked_source_files(CfgStream* s, const char16_t* path);
int cfg_read_source_files(const char16_t* path, LineArray lines, int* index);
