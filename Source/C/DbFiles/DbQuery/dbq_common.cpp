#include "dbq_common.h"

#include "dbd_build.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "ptkn_tokenize.h"

const LineArray* dbq_file_lines(FileRecord* f) {
    if (f == nullptr) return nullptr;
    if (f->line_image.lines != nullptr && f->line_image.count > 0) return &f->line_image;
    int index = db_file_index(f);
    if (index < 0) return nullptr;
    return dbd_source_lines(index);
}

std::u16string dbq_line_text(const LineArray* lines, int line) {
    if (lines == nullptr || line < 0 || line >= lines->count) return {};
    const LineRecord& r = lines->lines[line];
    if (r.text == nullptr || r.length <= 0) return {};
    return std::u16string(r.text, r.text + r.length);
}

static bool lex_range(const LineArray* lines, int first, int last, int tag_line, std::vector<DbqToken>* out) {
    LexTokenList list;
    int last_len = lines->lines[last].length;
    int ok = lex_tokenize_to_token_list(lines, first, 0, last, last_len, &list);
    if (ok) {
        for (int i = 0; i < list.count; ++i) {
            const WCHAR* t = ltl_text(&list, i);
            out->push_back({list.entries[i].code, std::u16string(t, t + list.entries[i].text_length), tag_line});
        }
    }
    ltl_free(&list);
    if (!ok) err_reset();
    return ok != 0;
}

bool dbq_lex_lines(const LineArray* lines, int first, int last, bool per_line, std::vector<DbqToken>* out) {
    out->clear();
    if (lines == nullptr || first < 0 || last < first || last >= lines->count) return false;
    if (!per_line) return lex_range(lines, first, last, first, out);
    for (int l = first; l <= last; ++l)
        if (!lex_range(lines, l, l, l, out)) return false;
    return true;
}

DbqCurrentFile::DbqCurrentFile(FileRecord* f) {
    previous_ = g_current_file != nullptr ? db_file_index(g_current_file) : -1;
    if (f != nullptr) {
        int index = db_file_index(f);
        if (index >= 0) db_set_current_file_index(index);
    }
}

DbqCurrentFile::~DbqCurrentFile() {
    if (previous_ >= 0)
        db_set_current_file_index(previous_);
    else
        g_current_file = nullptr;
}
