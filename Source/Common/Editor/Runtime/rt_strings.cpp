#include "rt_strings.h"

#include <atomic>
#include <thread>

#include "plat_msgbox.h"

namespace {

const RtStringEntry k_builtin[] = {
    {20075, u"Error Launching Mail Agent"},
    {20202, u"Problem Launching Mail Agent, Please send mail to Zib Hulm Yourself"},
    {21691, u"Bare Ascii Save"},
    {21692, u" File is saved as \n %s"},
    {22052, u"Error occured during current operation. Closing file. \nDo you wish to save as a bare TEXT file ?"},
    {22053, u"~ Error"},
    {22054, u"Error occured during current operation. \n Performing clean up !\""},
};

const RtStringEntry* g_table = nullptr;
int g_table_count = 0;

std::atomic<bool> g_main_set{false};
std::thread::id g_main_id;

}  // namespace

void rt_register_strings(const RtStringEntry* table, int count) {
    g_table = table;
    g_table_count = count;
}

const char16_t* rt_string(int id) {
    for (int i = 0; i < g_table_count; ++i)
        if (g_table[i].id == id) return g_table[i].text;
    for (const auto& e : k_builtin)
        if (e.id == id) return e.text;
    return u"";
}

const char16_t* rt_product_name() { return u"VantrelC"; }

std::u16string rt_format_string(int id, const char16_t* arg) {
    std::u16string out;
    const char16_t* s = rt_string(id);
    bool arg_used = false;
    for (const char16_t* p = s; *p; ++p) {
        if (*p == u'~') {
            out += rt_product_name();
        } else if (!arg_used && arg != nullptr && p[0] == u'%' && p[1] == u's') {
            out += arg;
            arg_used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void rt_set_main_thread() {
    g_main_id = std::this_thread::get_id();
    g_main_set.store(true);
}

bool rt_is_main_thread() {
    return !g_main_set.load() || g_main_id == std::this_thread::get_id();
}

int rt_msgbox_ids(int caption_id, int text_id, unsigned type, const char16_t* arg) {
    if (!rt_is_main_thread()) return plat_msgbox_default_answer(type);
    std::u16string caption = rt_format_string(caption_id);
    std::u16string text = rt_format_string(text_id, arg);
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}
