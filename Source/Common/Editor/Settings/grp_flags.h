// Option flag groups: FLG_GROUP (the main option words), CUSTM_EDIT_GROUP
// (the editor's automatic features) and GREP_GROUP (find in files). The
// search settings belong to the search subsystem; they live here as a plain
// record until it takes them over.
#pragma once

#include <cstdint>
#include <string>

#include "cfg_format.h"

constexpr int GREP_ERR_NO_MEMORY = 18602;

extern std::uint32_t g_search_options;
extern std::int16_t g_search_mode;
// The three texts of find in files: searched text, replacement, file types.
extern std::u16string g_search_texts[3];

int cfg_write_flag_group(CfgStream* s);
int cfg_read_flag_group(LineArray lines, int* index);
int cfg_write_custom_edit_group(CfgStream* s);
int cfg_read_custom_edit_group(LineArray lines, int* index);
int cfg_write_grep_group(CfgStream* s);
int cfg_read_grep_group(LineArray lines, int* index);
