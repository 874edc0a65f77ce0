// Re-resolving the included files of a document after the include paths or
// the headers on disk changed: every #include of the document's file and,
// depth first, of the headers it includes is searched again; the include
// lists whose header changed are rebound at the end, and the files that
// include a changed header are marked for synchronisation.
#pragma once

#include "dbm_records.h"

struct FresHooks {
    void (*forget_file)(FileRecord* rec, int header_index) = nullptr;  // corr_forget_file
    void (*invalidate_scope_cache)() = nullptr;
};
FresHooks& fres_hooks();

void fl_reset_include_rebind_marks();
void fl_reresolve_file_includes(int file_index);
void fl_commit_include_rebinds();
// The command for the document of record `file_index`; synchronises it
// afterwards (with `context`, the editor context).
void fl_reresolve_includes(int file_index, void* context);
// Marks every loaded file that includes record `file_index` as needing
// synchronisation.
void fres_mark_including_files(int file_index);
