#include "gram_start_states.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "err_record.h"
#include "gram_tables.h"

std::int32_t g_start_state_table[GRAM_START_SLOTS];

void gram_use_compiled_start_states() {
    for (int i = 0; i < GRAM_START_SLOTS; ++i) g_start_state_table[i] = g_gram_compiled_start_states[i];
}

int par_read_zuro_cfg(const char* misc_folder) {
    gram_use_compiled_start_states();
    std::string path = misc_folder ? misc_folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += "zuro.cfg";
    if (path.size() >= 260) {
        err_fail(1257);
        return -1;
    }
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    // The file is trusted only when it names exactly the states the compiled
    // tables were built with: stale values would start parses in states of
    // another automaton.
    int matched = 1;
    for (int i = 0; i < GRAM_START_SLOTS; ++i) {
        int v = 0;
        if (std::fscanf(f, "%d", &v) != 1 || v != g_gram_compiled_start_states[i]) {
            matched = 0;
            break;
        }
    }
    std::fclose(f);
    return matched;
}
