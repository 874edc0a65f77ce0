// Window display groups of the settings files: the editor window
// (FWCO_GROUP), the graph and tree windows (GRWCO_GROUP), the flowchart
// windows (FCWCO_GROUP), and PWCO_GROUP, which holds nothing. The settings
// live in plain records named for their owners (options, graph views,
// flowchart view) until those take them over.
#pragma once

#include <cstdint>

#include "cfg_format.h"

constexpr int WND_ERR_NO_MEMORY = 4227;
constexpr int FWCO_COLOR_KEYS = 24;
constexpr int GRWCO_COLOR_KEYS = 46;
constexpr int FCWCO_COLOR_KEYS = 33;

// Editor window (options): five bold bytes, the colour-scheme number and the
// colours that older files still carry.
extern std::uint8_t g_editor_bold_flags[5];
struct OptAppearance {
    std::int32_t scheme;
    std::uint32_t colors[48];
};
extern OptAppearance g_opt_editor_appearance;     // FWCO_GROUP colour keys, in key-table order
extern OptAppearance g_opt_graph_appearance;      // GRWCO_GROUP colour keys
extern OptAppearance g_opt_flowchart_appearance;  // FCWCO_GROUP colour keys
extern const char16_t* const k_fwco_color_keys[FWCO_COLOR_KEYS];
extern const char16_t* const k_grwco_color_keys[GRWCO_COLOR_KEYS];
extern const char16_t* const k_fcwco_color_keys[FCWCO_COLOR_KEYS];

// Graph and tree windows.
extern std::uint32_t g_gr_window_flags;
extern std::uint32_t g_gr_view_options;
extern std::uint32_t g_gr_toolbar_state;
struct GrFontSpec {
    char16_t face[50];
    std::int16_t size;
};
extern GrFontSpec g_gr_font_spec;
extern std::int32_t g_gr_font_ids[2];  // regular, bold; -1 while not created

// Flowchart windows.
extern std::uint32_t g_fc_options;
extern std::uint32_t g_fc_view_options;
extern std::int16_t g_fc_auto_collapse;
extern char16_t g_fc_yes_text[16];
extern char16_t g_fc_no_text[16];
extern std::int32_t g_fc_print_comp_id;
extern std::int32_t g_fc_symbol_line_width;
extern std::int32_t g_fc_connector_line_width;
extern std::int32_t g_fc_print_symbol_line_width;
extern std::int32_t g_fc_print_connector_line_width;
struct FcFontRequest {
    char16_t face[50];
    std::int32_t current_size;
    std::int32_t default_size;
};
extern FcFontRequest g_fc_font;          // the live font: face and sizes
extern FcFontRequest g_fc_pending_font;  // filled by the reader, applied by the flowchart view
extern std::uint32_t g_fc_window_flags;
extern std::uint32_t g_fc_toolbar_state;
extern std::int32_t g_fc_search_mode;
extern char16_t g_fc_search_text[512];
extern std::uint8_t g_fc_search_case;
extern std::uint8_t g_fc_search_whole_word;

// What the window manager gives for the graph fonts.
struct WndGroupHooks {
    std::int32_t (*font_create)(const char16_t* face, int size, int style) = nullptr;
    void (*font_release)(std::int32_t id) = nullptr;
};
WndGroupHooks& wnd_group_hooks();

int cfg_write_editor_window_group(CfgStream* s);
int cfg_read_editor_window_group(LineArray lines, int* index);
int cfg_write_graph_window_group(CfgStream* s);
int cfg_read_graph_window_group(LineArray lines, int* index);
int cfg_write_flowchart_window_group(CfgStream* s);
int cfg_read_flowchart_window_group(LineArray lines, int* index);
// PWCO_GROUP: no writer; the reader reads over the group.
int cfg_read_pwco_group(LineArray lines, int* index);
