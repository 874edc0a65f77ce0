#include "plat_msgbox.h"

#include "plat_codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

std::mutex g_mutex;
int g_noninteractive = -1;  // -1: not yet read from the environment
std::deque<int> g_script;
std::vector<PlatMsgboxLogEntry> g_log;
PlatMsgboxImpl g_impl = nullptr;

bool env_noninteractive() {
    const char* v = std::getenv("VC_NONINTERACTIVE");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

std::u16string to_u16(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }


}  // namespace

void plat_set_noninteractive(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_noninteractive = on ? 1 : 0;
}

bool plat_is_noninteractive() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_noninteractive < 0) g_noninteractive = env_noninteractive() ? 1 : 0;
    return g_noninteractive == 1;
}

int plat_msgbox_default_answer(UINT type) {
    static const int buttons[6][3] = {
        {IDOK, IDOK, IDOK},
        {IDOK, IDCANCEL, IDCANCEL},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, IDNO},
        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT kind = type & 0xFu;
    if (kind > 5) kind = 0;
    UINT def = (type >> 8) & 0xFu;
    if (def > 2) def = 0;
    return buttons[kind][def];
}

void plat_msgbox_script(const std::vector<int>& answers) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script.assign(answers.begin(), answers.end());
}

std::vector<PlatMsgboxLogEntry> plat_msgbox_log() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_log;
}

void plat_msgbox_clear_log() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

void plat_set_msgbox_impl(PlatMsgboxImpl impl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_impl = impl;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    PlatMsgboxImpl impl;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        impl = g_impl;
    }
    if (!plat_is_noninteractive() && impl != nullptr) return impl(owner, text, caption, type);

    int answer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_script.empty()) {
            answer = g_script.front();
            g_script.pop_front();
        } else {
            answer = plat_msgbox_default_answer(type);
        }
        g_log.push_back({to_u16(caption), to_u16(text), type, answer});
    }
    std::fprintf(stderr, "[message] %s: %s -> %d\n", plat_wide_to_utf8(to_u16(caption)).c_str(),
                 plat_wide_to_utf8(to_u16(text)).c_str(), answer);
    return answer;
}
