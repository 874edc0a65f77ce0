#include "lext_page.h"

#include "lext_schemes.h"

int g_lext_page_scheme = 0;
int g_lext_page_prev_scheme = -1;
int g_lext_page_rows[LEXT_PAGE_ROWS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_lext_page_kind = 0;
std::uint32_t g_lext_page_refreshing = 0;

namespace {
bool shown_on_page(int s) {
    return s >= 0 && s < g_lext_scheme_count &&
           !(g_lext_schemes[s].flags & (LEXT_S_REMOVE_PENDING | LEXT_S_IMPLICIT));
}
}  // namespace

void lext_page_open() {
    g_lext_page_scheme = 0;
    g_lext_page_prev_scheme = -1;
    g_lext_page_kind = 0;
    lext_page_fill_rows();
}

int lext_page_fill_rows() {
    g_lext_page_refreshing |= 1u;
    int n = 0;
    for (int& r : g_lext_page_rows) r = -1;
    for (int s = 0; s < g_lext_scheme_count && n < LEXT_PAGE_ROWS; ++s)
        if (shown_on_page(s)) g_lext_page_rows[n++] = s;
    g_lext_page_refreshing &= ~1u;
    return n;
}

int lext_page_row_of(int scheme) {
    for (int r = 0; r < LEXT_PAGE_ROWS; ++r)
        if (g_lext_page_rows[r] == scheme) return r;
    return -1;
}

std::vector<std::u16string> lext_page_words(int kind) {
    std::vector<std::u16string> v;
    const LextKeywordList* l = lext_list(g_lext_page_scheme, kind);
    for (int i = 0; l && i < l->count; ++i)
        if (!(l->entries[i].flags & LEXT_K_REMOVE_PENDING)) v.emplace_back(l->entries[i].text);
    return v;
}

int lext_page_select_row(int row) {
    if (row < 0 || row >= LEXT_PAGE_ROWS || g_lext_page_rows[row] < 0) return lext_page_editable();
    g_lext_page_prev_scheme = g_lext_page_scheme;
    g_lext_page_scheme = g_lext_page_rows[row];
    return lext_page_editable();
}

int lext_page_editable() { return g_lext_page_scheme >= LEXT_BUILTIN_COUNT ? 1 : 0; }

void lext_page_toggle(int row, int checked) {
    if ((g_lext_page_refreshing & 1u) || row < 0 || row >= LEXT_PAGE_ROWS || g_lext_page_rows[row] < 0) return;
    lext_set_scheme_selected(g_lext_page_rows[row], checked);
}

int lext_page_rename(int row, const char16_t* text) {
    if (row < LEXT_BUILTIN_COUNT || row >= LEXT_PAGE_ROWS || g_lext_page_rows[row] < 0 || text == nullptr || !*text)
        return 0;
    int s = g_lext_page_rows[row];
    if (!lext_rename_scheme(s, text)) return 0;
    lext_page_fill_rows();
    return 1;
}

int lext_page_new_scheme() {
    if (lext_page_fill_rows() >= LEXT_PAGE_ROWS) return -1;
    int s = lext_add_scheme(u"New Scheme", 0);
    if (s < 0) return -1;
    lext_page_fill_rows();
    int row = lext_page_row_of(s);
    lext_page_select_row(row);
    return row;
}

int lext_page_remove_scheme() {
    int row = lext_page_row_of(g_lext_page_scheme);
    if (!lext_page_editable()) return row;
    lext_mark_scheme(g_lext_page_scheme, 3);
    lext_page_fill_rows();
    if (row >= 0 && g_lext_page_rows[row] >= 0) {
        g_lext_page_scheme = g_lext_page_rows[row];
        return row;
    }
    for (int s = g_lext_scheme_count - 1; s >= 0; --s)
        if (shown_on_page(s)) {
            g_lext_page_scheme = s;
            return lext_page_row_of(s);
        }
    g_lext_page_scheme = 0;
    return 0;
}

int lext_page_add(int kind, const char16_t* text) {
    if (!lext_page_editable()) return 0;
    std::u16string t = text ? text : u"";
    if (t.size() > 100) t.resize(100);  // the edit takes 100 characters
    g_lext_page_kind = kind;
    return lext_page_message_id(lext_add_word(t.c_str(), kind, g_lext_page_scheme, 0));
}

int lext_page_remove_word(int kind, int selected) {
    std::vector<std::u16string> before = lext_page_words(kind);
    if (!lext_page_editable() || selected < 0 || selected >= static_cast<int>(before.size())) return -1;
    lext_mark_keyword(before[static_cast<std::size_t>(selected)].c_str(), kind, g_lext_page_scheme, 3);
    int left = static_cast<int>(before.size()) - 1;
    if (left == 0) return -1;
    return selected < left ? selected : left - 1;
}

int lext_page_modify(int kind, int selected, const char16_t* text) {
    std::vector<std::u16string> words = lext_page_words(kind);
    if (!lext_page_editable() || selected < 0 || selected >= static_cast<int>(words.size()) || text == nullptr)
        return 0;
    const std::u16string& old = words[static_cast<std::size_t>(selected)];
    if (old == text) return 0;
    LextKeywordList* l = lext_list(g_lext_page_scheme, kind);
    int at = -1;
    for (int i = 0; i < l->count; ++i)
        if (!(l->entries[i].flags & LEXT_K_REMOVE_PENDING) && old == l->entries[i].text) at = i;
    if (at < 0) return 0;
    const std::uint32_t flags = l->entries[at].flags, saved = l->entries[at].saved_flags;
    const char16_t* old_text = l->entries[at].text;
    lext_mark_keyword(old.c_str(), kind, g_lext_page_scheme, 3);
    int r = lext_add_word(text, kind, g_lext_page_scheme, 0);
    if (r < 0) {
        // Refused: the old word stays as it was.
        l = lext_list(g_lext_page_scheme, kind);
        for (int i = 0; i < l->count; ++i)
            if (l->entries[i].text == old_text) {
                l->entries[i].flags = flags;
                l->entries[i].saved_flags = saved;
            }
    }
    return lext_page_message_id(r);
}

int lext_page_message_id(int r) {
    switch (r) {
        case -1: return 21770;
        case -2: return 21771;
        case -3: return 21772;
        case -4: return 21773;
        case -5: return 21774;
        case -6: return 21775;
        case -7: return 21776;
        default: return 0;
    }
}

const char16_t* lext_page_message_text(int id) {
    switch (id) {
        case 21770: return u"Invalid identifier";
        case 21771: return u"Already present in types set";
        case 21772: return u"Already present modifier set";
        case 21773: return u"Already present in other keywords set";
        case 21774: return u"Already present in predefined macros set";
        case 21775: return u"Already defined as a language keyword";
        case 21776: return u"Not a valid entry";
        default: return u"";
    }
}
