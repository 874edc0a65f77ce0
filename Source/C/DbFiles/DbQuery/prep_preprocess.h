// The Preprocess command: a macro-expanded copy of the current project file,
// written next to it (the source path with "pre" appended) as UTF-16LE with a
// byte-order mark and line feeds, then opened in the editor. Preprocessor
// lines and the text between statements are copied as they stand; the
// statements that begin on one line are written as their tokens with every
// macro call expanded when one of them holds a call, and copied unchanged
// otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"

// Text layout of the file's format options: tab size, blank width w,
// character spacing s, paint spacing, and the width of a character.
struct PrepLayout {
    int tab_size = 8;
    int blank_width = 8;
    int char_spacing = 0;
    int paint_spacing = 0;
    int (*char_width)(char16_t c) = nullptr;  // null: every character is w wide
};

// What the command needs of the frame and the editor (installed by them).
struct PrepHooks {
    // The layout of the file's own format options (null: the defaults above).
    PrepLayout (*layout)(FileRecord* f) = nullptr;
    // The window showing `path`, 0 none; and closing it.
    int (*find_open_document)(const std::u16string& path) = nullptr;
    void (*close_window)(int window) = nullptr;
    // Opens the output in the editor (nonzero: opened) and saves that
    // document, in the editor's own form, under the output path.
    int (*open_in_editor)(const std::u16string& path) = nullptr;
    int (*save_document)(const std::u16string& path) = nullptr;
    // The message pump: nonzero when the user cancelled.
    int (*pump)() = nullptr;
};
PrepHooks& prep_hooks();

// Results of ppd_preprocess_file.
enum PrepResult : int {
    PREP_NOTHING = 0,    // no current file, no lines, or the output could not be written
    PREP_DONE = 1,       // written and handed to the editor
    PREP_CANCELLED = 2,  // partial output written, not opened
};
int ppd_preprocess_file();

// The output path of a source path.
std::u16string ppd_output_path(const WCHAR* source_path);
// Writes one source line (escapes turned into text, tabs by the tab rule) to
// `out`, without its line end.
void ppd_write_line(const PrepLayout& layout, const char16_t* text, int length, std::u16string* out);
