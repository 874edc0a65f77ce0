#include "lext_config.h"

#include "cfg_format.h"
#include "cfg_platform.h"
#include "cfg_text.h"
#include "doc_line_array.h"
#include "err_record.h"
#include "lext_schemes.h"
#include "plat_msgbox.h"
#include "rt_strings.h"

namespace {

bool eq(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool eq_nocase(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    auto f = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (;; ++a, ++b) {
        if (f(*a) != f(*b)) return false;
        if (*a == 0) return true;
    }
}

int write_body(CfgStream* s) {
    for (int i = 0; i < LEXT_BUILTIN_COUNT && i < g_lext_scheme_count; ++i)
        if (!cfg_write_key_int(s, u"STD_SELECTED", (g_lext_schemes[i].flags & LEXT_S_SELECTED) ? 1 : 0)) return 0;
    for (int i = LEXT_BUILTIN_COUNT; i < g_lext_scheme_count; ++i) {
        const LextScheme& sc = g_lext_schemes[i];
        if (sc.flags & LEXT_S_IMPLICIT) continue;
        if (!cfg_write_group_start(s, u"SCHEME") || !cfg_write_key_string(s, u"SCHEME_NAME", sc.name) ||
            !cfg_write_key_int(s, u"SELECTED", (sc.flags & LEXT_S_SELECTED) ? 1 : 0))
            return 0;
        for (int k = 1; k <= 4; ++k) {
            const LextKeywordList* l = lext_list(i, k);
            if (!cfg_write_line(s, u"@", u"ENTITY_GROUP_START", nullptr)) return 0;
            for (int w = 0; w < l->count; ++w)
                if (!cfg_write_key_string(s, u"TOKEN_NAME", l->entries[w].text)) return 0;
            if (!cfg_write_line(s, u"@", u"ENTITY_GROUP_END", nullptr)) return 0;
        }
        if (!cfg_write_group_end(s)) return 0;
    }
    return 1;
}

}  // namespace

std::u16string lext_config_path() { return cfg_settings_folder() + u"l_ext.cfg"; }

int lext_write_config() {
    CfgStream s;
    cfg_stream_write_bom(&s);
    // A failing line ends the file there: what was written before it is kept.
    write_body(&s);
    CfgStream out = s;
    out.error = false;
    if (!cfg_stream_commit(&out, lext_config_path().c_str())) {
        const char16_t* caption = rt_string(20044)[0] ? rt_string(20044) : u"Project Management";
        const char16_t* text = rt_string(20298)[0] ? rt_string(20298) : u"Unable to Save the Language Extension File.";
        MessageBoxW(nullptr, text, caption, MB_OK);
    }
    return 0;
}

int lext_read_config() {
    LineArray lines;
    std::u16string path = lext_config_path();
    if (!doc_read_text_file(path.c_str(), &lines, 0, TENC_AUTO, -1)) {
        err_reset();
        return 0;
    }
    int ok = 1;
    bool in_scheme = false, in_entity = false;
    int entity_no = 0, std_no = 0, current = -1;
    for (int i = 0; i < lines.count; ++i) {
        if (!cfg_split_line(lines.lines[i].text)) {
            ok = 0;
            break;
        }
        int kind = cfg_classify_line();
        if (kind == CFG_LINE_BAD) {
            ok = 0;
            break;
        }
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        const CfgLineFields& f = g_cfg_line;
        if (kind == CFG_LINE_STRUCTURE) {
            if (!in_scheme && eq(f.value, u"SCHEME")) {
                in_scheme = true;
                current = -1;  // words before this scheme's name go nowhere
            } else if (in_scheme) {
                in_scheme = false;
                entity_no = 0;
                in_entity = false;
            }
            continue;
        }
        if (kind == CFG_LINE_ENTITY) {
            if (eq(f.key, u"ENTITY_GROUP_START") && f.value == nullptr) {
                in_entity = true;
                ++entity_no;
            } else if (eq(f.key, u"ENTITY_GROUP_END") && f.value == nullptr) {
                in_entity = false;
            }
            continue;
        }
        // Key lines.
        if (in_entity) {
            if (eq_nocase(f.key, u"TOKEN_NAME") && f.value != nullptr && current >= LEXT_BUILTIN_COUNT &&
                entity_no >= 1 && entity_no <= 4)
                lext_add_word(f.value, entity_no, current, 1);
            continue;
        }
        if (!in_scheme && eq(f.key, u"STD_SELECTED") && f.value != nullptr) {
            if (std_no < LEXT_BUILTIN_COUNT && std_no < g_lext_scheme_count) {
                LextScheme& sc = g_lext_schemes[std_no];
                if (cfg_atol(f.value))
                    sc.flags |= LEXT_S_SELECTED;
                else
                    sc.flags &= ~LEXT_S_SELECTED;
            }
            ++std_no;
            continue;
        }
        if (f.value == nullptr) continue;
        if (eq(f.key, u"SCHEME_NAME")) {
            current = lext_add_scheme(f.value, 1);
        } else if (eq(f.key, u"SELECTED") && current >= LEXT_BUILTIN_COUNT) {
            if (cfg_atol(f.value))
                g_lext_schemes[current].flags |= LEXT_S_SELECTED;
            else
                g_lext_schemes[current].flags &= ~LEXT_S_SELECTED;
        }
    }
    cfg_clear_line();
    doc_free_line_array(&lines);
    // What was read is the committed state the options page starts from.
    lext_commit();
    err_reset();
    return ok;
}
