// The body of a project file and of the default settings file: one fixed
// sequence of groups, written whole (mode 0) or for a project of the marked
// files (mode 1); the save of a marked-files project; the installation of
// the group readers into the settings reader; and the save on a fault.
#pragma once

#include <cstdint>

#include "cfg_format.h"

// A writer of a group owned by another subsystem (formatter, flowchart
// output, pane colours, comment trail): writes the whole group, 1 or 0.
using PrjGroupWriter = int (*)(CfgStream* s, const char16_t* group);
// Installs the writer of one of the body's groups owned elsewhere. Groups
// without a writer are written empty (their start and end lines).
void prj_register_group_writer(const char16_t* group, PrjGroupWriter writer);

// The body in its fixed group order, from the FILE_START line on (the
// FILE_END line is the caller's). `path` is the file being written, to
// which the marked-files form makes names relative. 1, or 0 at the first
// group that could not be written.
std::int16_t prj_write_settings_body(CfgStream* s, const char16_t* path, std::int16_t mode);
// The names of the body's groups, in order (for tests and tools).
extern const char16_t* const k_prj_body_groups[];
extern const int k_prj_body_group_count;

// Saves the marked files as a project of their own (ANSI text, CR LF line
// ends, no byte-order mark). 1 written, 0 refused or failed (with a message).
int prj_save_marked_files_project(const char16_t* path);

// Saves the open project (plain save) when its settings changed.
void prj_save_project_on_fault();

// Sets the read-already bits of FILE_INFO and FMT_GROUP to bit 0 of value.
void cfg_set_scheme_groups_seen(int value);

// Installs every group reader of the project file into the settings
// reader's table and the settings library's hooks that this module serves.
// Safe to call more than once.
void prj_settings_install();
// Takes the readers and hooks installed above out again (tests).
void prj_settings_uninstall();
