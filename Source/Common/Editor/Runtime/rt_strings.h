// The program's string table, by id. The resource layer registers the full
// table when it loads; until then the runtime's own texts serve.
#pragma once

#include <string>

struct RtStringEntry {
    int id;
    const char16_t* text;
};

// The text of string `id`, or an empty text when there is none.
const char16_t* rt_string(int id);

// Installs a table (sorted or not) that takes precedence over the built-in one.
void rt_register_strings(const RtStringEntry* table, int count);

// The product name that replaces '~' in captions and texts.
const char16_t* rt_product_name();

// Formats string `id`: '~' becomes the product name, the first "%s" becomes
// `arg` (when not null).
std::u16string rt_format_string(int id, const char16_t* arg = nullptr);

// Shows a message box by string ids on the main thread; other threads get the
// default answer of `type` without a box.
int rt_msgbox_ids(int caption_id, int text_id, unsigned type, const char16_t* arg = nullptr);

// Marks the calling thread as the main thread (start-up calls it once).
void rt_set_main_thread();
bool rt_is_main_thread();
