#include "cpv_cmdline.h"

#include <string_view>

#include "cfg_platform.h"
#include "incpath.h"

#define CC_ROW(k, d, i, o) {k, u"", d, i, o}

const CompilerSwitchRow g_compiler_switches[CC_KIND_COUNT] = {
    CC_ROW(1, u"-D", u"-I", u"-Fo"),
    CC_ROW(2, u"-D", u"-I", u"-o"),
    CC_ROW(3, u"-D", u"-I", u"-o"),
    CC_ROW(4, u"-d", u"-i", u"-o"),
    CC_ROW(5, u"-D", u"-I", u"-co"),
    CC_ROW(6, u"-D", u"-I", u"-o"),
    CC_ROW(7, u"-D", u"-F", u"-o"),
    CC_ROW(8, u"-D", u"-I", u"-o"),
    CC_ROW(9, u"-D", u"-I", u"-o"),
    CC_ROW(10, u"-D", u"-I", u"-o"),
    CC_ROW(11, u"-d ", u"", u""),
    CC_ROW(12, u"-D", u"-I", u"-OUTPUT"),
    CC_ROW(13, u"-D", u"-I", u"-o"),
    CC_ROW(14, u"-D", u"-I", u"-o"),
    CC_ROW(15, u"-D", u"-I", u"-Fo"),
    CC_ROW(16, u"-D", u"-I", u"-o"),
    CC_ROW(17, u"DEFINE( ", u"INCDIR( ", u"OBJECT( "),
    CC_ROW(18, u"-D", u"-I", u"-Fo"),
    CC_ROW(19, u"-D", u"-I", u""),
    CC_ROW(20, u"-D=", u"-I=", u""),
    CC_ROW(21, u"-D", u"-I", u"-o"),
    CC_ROW(22, u"-D", u"-I", u"-Fo"),
    CC_ROW(23, u"-D", u"-I", u"-Fo"),
    CC_ROW(24, u"-D", u"-I", u"-o"),
    CC_ROW(25, u"-D", u"-I", u""),
    CC_ROW(26, u"-D", u"-I", u"-o"),
    CC_ROW(27, u"-define= ", u"-include= ", u"-object= "),
    CC_ROW(28, u"-D", u"-I", u"-o"),
    CC_ROW(29, u"-D", u"-I", u"-o"),
    CC_ROW(30, u"-D", u"-I", u"-fo"),
    CC_ROW(31, u"-d", u"-i", u"-fo"),
    CC_ROW(32, u"-D", u"-I", u"-o"),
    CC_ROW(33, u"-D", u"-I dir", u"-o"),
};

#undef CC_ROW

const char16_t* const k_compiler_names[CC_KIND_COUNT] = {
    u"Microsoft Visual C++",
    u"B Knudsen Data",
    u"Borland C++",
    u"CC386",
    u"Cosmic Cx6805",
    u"C++Builder",
    u"CrossWorks ARM",
    u"CrossWorks MSP430",
    u"CygWinGcc",
    u"Dev-CPP",
    u"Dynamic C 9.52",
    u"HITECH8051",
    u"HPGcc",
    u"IAR",
    u"Intel C++ Compiler 10.1 for Windows",
    u"KEIL ARM",
    u"KEIL C51",
    u"LCCWin32",
    u"Metrowerks CodeWarrior",
    u"Microchip C",
    u"MinGw",
    u"Microsoft Visual C++ 2005",
    u"Microsoft Visual C++ 2008",
    u"Norcroft",
    u"PICC",
    u"PhytonGcc",
    u"Renesas for SuperH family",
    u"Tasking ARM",
    u"Tasking 8051",
    u"TI MSP430",
    u"Watcom C",
    u"WinAVR - GCC",
    u"Wind River 5.7.0.0",
};

std::int32_t g_cmdline_kind = 1;
WideBuffer g_cmdline_parts[CMDL_PARTS];

namespace {

constexpr const char16_t* k_crlf = u"\r\n";

bool list_form() { return g_cmdline_kind == CC_KIND_KEIL_C51 || g_cmdline_kind == CC_KIND_RENESAS_SH; }

const CompilerSwitchRow& row() {
    std::int32_t k = g_cmdline_kind >= 1 && g_cmdline_kind <= CC_KIND_COUNT ? g_cmdline_kind : 1;
    return g_compiler_switches[k - 1];
}

WideBuffer& part(CmdlinePart p) { return g_cmdline_parts[p]; }

void start_part(CmdlinePart p) {
    WideBuffer& b = part(p);
    if (b.text == nullptr) wbuf_init(&b, 200);
    wbuf_clear(&b);
}

void put(CmdlinePart p, std::u16string_view text) {
    if (!text.empty()) wbuf_append_n(&part(p), text.data(), static_cast<std::int32_t>(text.size()));
}

std::u16string maybe_short(const std::u16string& path, std::int16_t short_paths) {
    return short_paths == 1 ? cfg_cmdline_short_path(path) : path;
}

std::u16string_view text_of(const WideBuffer& b) {
    return b.text == nullptr ? std::u16string_view() : std::u16string_view(b.text, static_cast<std::size_t>(b.length));
}

}  // namespace

std::int32_t cc_compiler_kind(const char16_t* name) {
    if (name == nullptr) return 1;
    std::u16string_view n(name);
    for (int i = 0; i < CC_KIND_COUNT; ++i)
        if (n == k_compiler_names[i]) return i + 1;
    return 1;
}

int cc_split_list(StringList* out, const char16_t* text) {
    if (out == nullptr) return 0;
    if (text == nullptr) return 1;
    std::u16string_view t(text);
    std::size_t start = 0;
    while (start <= t.size()) {
        std::size_t end = t.find_first_of(u",;", start);
        if (end == std::u16string_view::npos) end = t.size();
        std::u16string_view item = t.substr(start, end - start);
        while (!item.empty() && (item.front() == u' ' || item.front() == u'\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == u' ' || item.back() == u'\t')) item.remove_suffix(1);
        if (!item.empty() && !strlist_append(out, std::u16string(item).c_str())) return 0;
        start = end + 1;
    }
    return 1;
}

std::u16string cfg_cmdline_short_path(const std::u16string& path) { return path; }

void cfg_cmdline_set_kind(const CompilerSettings* settings) {
    g_cmdline_kind = cc_compiler_kind(settings == nullptr ? nullptr : settings->name);
}

void cfg_cmdline_output_part(const char16_t* file, std::int16_t short_paths) {
    start_part(CMDL_OUTPUT);
    const CompilerSwitchRow& r = row();
    if (r.output_switch[0] != 0) {
        put(CMDL_OUTPUT, r.output_switch);
        put(CMDL_OUTPUT, u"\"");
        put(CMDL_OUTPUT, maybe_short(cfg_misc_folder(), short_paths));
        put(CMDL_OUTPUT, u"outs.obj\"");
        if (g_cmdline_kind == CC_KIND_KEIL_C51) put(CMDL_OUTPUT, u")");
        put(CMDL_OUTPUT, k_crlf);
    }
    put(CMDL_OUTPUT, file != nullptr ? file : u"[ File Name ]");
}

void cfg_cmdline_define_part(const char16_t* definitions) {
    start_part(CMDL_DEFINE);
    StringList items{};
    cc_split_list(&items, definitions);
    if (items.count > 0) {
        const CompilerSwitchRow& r = row();
        bool joined = list_form() || g_cmdline_kind == CC_KIND_DYNAMIC_C;
        if (joined) put(CMDL_DEFINE, r.define_switch);
        for (std::int32_t i = 0; i < items.count; ++i) {
            if (joined) {
                if (i > 0) put(CMDL_DEFINE, g_cmdline_kind == CC_KIND_DYNAMIC_C ? u";" : u", ");
                put(CMDL_DEFINE, strlist_at(&items, i));
            } else {
                put(CMDL_DEFINE, r.define_switch);
                put(CMDL_DEFINE, strlist_at(&items, i));
                put(CMDL_DEFINE, k_crlf);
            }
        }
        if (g_cmdline_kind == CC_KIND_KEIL_C51) put(CMDL_DEFINE, u")");
    }
    strlist_free(&items);
}

void cfg_cmdline_options_part(const char16_t* options) {
    start_part(CMDL_OPTIONS);
    if (options != nullptr) put(CMDL_OPTIONS, options);
}

void cfg_cmdline_include_part(std::int16_t short_paths) {
    start_part(CMDL_INCLUDE);
    const CompilerSwitchRow& r = row();
    if (r.include_switch[0] == 0) return;  // the compiler takes no include folders
    bool listed = list_form();
    if (listed) put(CMDL_INCLUDE, r.include_switch);
    bool first = true;
    {
        IncPathLockGuard lock;
        for (std::int32_t e = 0; e < g_include_path_count && e < INCPATH_MAX; ++e) {
            const IncludePathEntry& entry = g_include_paths[e];
            std::int32_t n = entry.folders.count > 0 ? entry.folders.count : 1;
            for (std::int32_t f = 0; f < n; ++f) {
                std::u16string folder = entry.folders.count > 0 ? strlist_at(&entry.folders, f) : entry.path;
                folder = maybe_short(folder, short_paths);
                if (listed) {
                    if (!first) put(CMDL_INCLUDE, u" ,\r\n");
                    put(CMDL_INCLUDE, folder);
                } else {
                    put(CMDL_INCLUDE, r.include_switch);
                    put(CMDL_INCLUDE, u" \"");
                    put(CMDL_INCLUDE, folder);
                    put(CMDL_INCLUDE, u"\"\r\n");
                }
                first = false;
            }
        }
    }
    if (g_cmdline_kind == CC_KIND_KEIL_C51) put(CMDL_INCLUDE, u")\r\n");
    if (g_cmdline_kind == CC_KIND_RENESAS_SH) put(CMDL_INCLUDE, k_crlf);
}

void cfg_cmdline_executable_part(const char16_t* executable, std::int16_t short_paths) {
    start_part(CMDL_EXE);
    if (executable != nullptr && *executable != 0) put(CMDL_EXE, maybe_short(executable, short_paths));
}

void cfg_cmdline_build(const CompilerSettings* settings, const char16_t* options, const char16_t* file) {
    cfg_cmdline_set_kind(settings);
    std::int16_t short_paths = settings != nullptr ? settings->use_short_paths : 0;
    cfg_cmdline_output_part(file, short_paths);
    cfg_cmdline_define_part(settings != nullptr ? settings->definitions.c_str() : nullptr);
    cfg_cmdline_options_part(options);
    cfg_cmdline_include_part(short_paths);
    cfg_cmdline_executable_part(settings != nullptr ? settings->executable : nullptr, short_paths);
}

const char16_t* cfg_cmdline_compose() {
    start_part(CMDL_WHOLE);
    auto add = [](CmdlinePart p) { put(CMDL_WHOLE, text_of(part(p))); };
    auto filled = [](CmdlinePart p) { return !text_of(part(p)).empty(); };
    if (filled(CMDL_EXE)) {
        add(CMDL_EXE);
        put(CMDL_WHOLE, k_crlf);
    }
    if (g_cmdline_kind == CC_KIND_DYNAMIC_C) {
        add(CMDL_OUTPUT);
        if (filled(CMDL_OPTIONS)) {
            add(CMDL_OPTIONS);
            put(CMDL_WHOLE, k_crlf);
            if (filled(CMDL_DEFINE)) add(CMDL_DEFINE);
        }
    } else {
        if (filled(CMDL_OPTIONS)) {
            add(CMDL_OPTIONS);
            put(CMDL_WHOLE, k_crlf);
        }
        if (filled(CMDL_INCLUDE)) add(CMDL_INCLUDE);
        if (filled(CMDL_DEFINE)) {
            add(CMDL_DEFINE);
            if (list_form()) put(CMDL_WHOLE, k_crlf);
        }
        add(CMDL_OUTPUT);
    }
    const WideBuffer& whole = part(CMDL_WHOLE);
    return whole.text != nullptr ? whole.text : u"";
}

void cfg_cmdline_free() {
    for (WideBuffer& b : g_cmdline_parts) wbuf_free(&b);
}
