// l_ext.cfg in the settings folder: the switches of the built-in schemes and
// the user's schemes with their words, in the text settings format.
#pragma once

#include <string>

std::u16string lext_config_path();
// Writes l_ext.cfg (at exit). Returns 0. When the file cannot be created a
// message says so and nothing is written.
int lext_write_config();
// Reads l_ext.cfg after lext_init_keyword_table. 1 when every line was read;
// errors are dropped so start-up goes on with what was read.
int lext_read_config();
