#include "lex_hooks.h"

int g_wm_tab_width = 8;

namespace {
LexHooks g_hooks;
int g_fixed_cell = 8;

int fixed_token_width(const WCHAR* text, std::int32_t length) { return wmw_fixed_text_width(text, length, g_fixed_cell); }
int fixed_blank_width() { return g_fixed_cell; }
}  // namespace

LexHooks& lex_hooks() { return g_hooks; }

int wmw_fixed_text_width(const WCHAR* text, std::int32_t length, int cell) {
    int tab = g_wm_tab_width > 0 ? g_wm_tab_width : 8;
    std::int32_t col = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        if (text[i] == u'\t')
            col += tab - col % tab;
        else
            ++col;
    }
    return col * cell;
}

void wmw_install_fixed_metrics(int cell) {
    g_fixed_cell = cell > 0 ? cell : 8;
    g_hooks.token_width = fixed_token_width;
    g_hooks.blank_width = fixed_blank_width;
}
