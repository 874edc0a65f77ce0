#include "prep_preprocess.h"

#include <vector>

#include "cfg_platform.h"
#include "db_enums.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "err_record.h"
#include "mx_macro.h"

PrepHooks& prep_hooks() {
    static PrepHooks hooks;
    return hooks;
}

std::u16string ppd_output_path(const WCHAR* source_path) {
    return std::u16string(source_path != nullptr ? source_path : u"") + u"pre";
}

namespace {

int advance_of(const PrepLayout& l, char16_t c) {
    int w = l.char_width != nullptr ? l.char_width(c) : l.blank_width;
    return w + l.char_spacing;
}

// The statements' tokens with every macro call expanded; `expanded` tells
// whether a call was met.
bool expand_tokens(const std::vector<DbqToken>& in, std::vector<DbqToken>* out, bool* expanded) {
    *expanded = false;
    out->clear();
    MacroTokenList* list = mx_list_new(static_cast<std::int32_t>(in.size()) + 1);
    if (list == nullptr) return false;
    bool ok = true;
    for (const DbqToken& t : in) {
        std::u16string z = t.text;
        if (!mx_list_append(list, t.code, z.c_str(), 0)) {
            ok = false;
            break;
        }
    }
    if (ok) ok = mx_expand_list(list, 0);
    if (ok) {
        for (std::int32_t i = 0; i < list->count; ++i) {
            const WCHAR* text = list->tokens[i].name;
            out->push_back({list->tokens[i].data_type, text != nullptr ? text : u"", in.empty() ? 0 : in[0].line});
        }
        if (out->size() != in.size()) {
            *expanded = true;
        } else {
            for (std::size_t i = 0; i < in.size(); ++i)
                if ((*out)[i].text != in[i].text) *expanded = true;
        }
    }
    mx_list_free(list);
    return ok;
}

// The comments of lines first..*last, in order, as one text; a block comment
// that goes on past *last moves *last to its end line.
std::u16string group_comments(const LineArray* lines, int first, int* last) {
    std::u16string out;
    bool in_block = false;
    for (int l = first; l < lines->count && (l <= *last || in_block); ++l) {
        if (l > *last) *last = l;
        std::u16string t = dbq_line_text(lines, l);
        char16_t quote = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            char16_t c = t[i];
            if (in_block) {
                out.push_back(c);
                if (c == u'*' && i + 1 < t.size() && t[i + 1] == u'/') {
                    out.push_back(u'/');
                    ++i;
                    in_block = false;
                }
                continue;
            }
            if (quote != 0) {
                if (c == u'\\') ++i;
                else if (c == quote) quote = 0;
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'/' && i + 1 < t.size() && t[i + 1] == u'*') {
                if (!out.empty()) out.push_back(u' ');
                out += u"/*";
                ++i;
                in_block = true;
            } else if (c == u'/' && i + 1 < t.size() && t[i + 1] == u'/') {
                if (!out.empty()) out.push_back(u' ');
                out += t.substr(i);
                break;
            }
        }
        if (in_block) out.push_back(u' ');
    }
    return out;
}

void append_bytes(std::vector<std::uint8_t>* bytes, const std::u16string& text) {
    for (char16_t c : text) {
        bytes->push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes->push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

}  // namespace

void ppd_write_line(const PrepLayout& layout, const char16_t* text, int length, std::u16string* out) {
    const int unit = layout.blank_width + layout.char_spacing;
    const int tab_size = layout.tab_size < 1 ? 8 : layout.tab_size;
    const int T = tab_size * (layout.blank_width + layout.paint_spacing);
    int x = 0;
    for (int i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c == 31) {  // statement marker: no text
            i += 3;
            continue;
        }
        if (c == 30) {  // position escape: blanks up to its column
            int column = i + 1 < length ? (text[i + 1] & 0xFFF) : x;
            ++i;
            if (unit > 0 && column > x) out->append(static_cast<std::size_t>((column - x) / unit), u' ');
            x = column;
            continue;
        }
        if (c == u'\t' && T > 0 && unit > 0) {
            int f = x + unit;
            int n = (f + T - 1) / T * T;
            int k = (n - x) / unit;
            if (k > 0 && T % k != 0) {
                out->append(static_cast<std::size_t>(k), u' ');
                x += k * unit;
            } else {
                out->push_back(u'\t');
                x += T;
            }
            continue;
        }
        out->push_back(c);
        x += advance_of(layout, c);
    }
}

int ppd_preprocess_file() {
    FileRecord* f = g_current_file;
    const LineArray* lines = dbq_file_lines(f);
    if (f == nullptr || f->source_path == nullptr || lines == nullptr) return PREP_NOTHING;
    PrepHooks& h = prep_hooks();
    PrepLayout layout = h.layout != nullptr ? h.layout(f) : PrepLayout{};
    std::u16string out_path = ppd_output_path(f->source_path);
    if (h.find_open_document != nullptr) {
        int window = h.find_open_document(out_path);
        if (window > 0 && h.close_window != nullptr) h.close_window(window);
    }

    std::u16string text;  // the output, lines ended by LF
    auto write_lines = [&](int first, int end) {
        for (int l = first; l < end && l < lines->count; ++l) {
            const LineRecord& r = lines->lines[l];
            if (r.text != nullptr) ppd_write_line(layout, r.text, r.length, &text);
            text.push_back(u'\n');
        }
    };
    // Every line of the image is written, the last one too (the image holds
    // no extra line after the last line end).
    int line_end = lines->count;

    std::vector<DbqStatementTokens> statements;
    bool ok = dbq_statement_tokens(&statements);
    int result = PREP_DONE;
    int P = -1;
    std::size_t s = 0;
    while (ok && s < statements.size()) {
        if (h.pump != nullptr && h.pump() != 0) {
            result = PREP_CANCELLED;
            break;
        }
        const LtCursor& c = statements[s].cursor;
        if (c.line <= P) {  // already written with an earlier statement's lines
            ++s;
            continue;
        }
        write_lines(P + 1, c.line);
        // the statements that begin on this line
        // the statements that begin on these lines, with a block comment
        // that goes on past them
        std::size_t e = s;
        int last = c.last_line;
        for (;;) {
            while (e + 1 < statements.size() && statements[e + 1].cursor.line <= last) {
                ++e;
                if (statements[e].cursor.last_line > last) last = statements[e].cursor.last_line;
            }
            if (last >= lines->count) last = lines->count - 1;
            int before = last;
            group_comments(lines, c.line, &last);
            if (last == before) break;
        }
        bool code = false;
        std::vector<DbqToken> group;
        for (std::size_t t = s; t <= e; ++t) {
            int kind = statements[t].cursor.kind;
            if (kind > LT_CC_ENDIF) code = true;
            group.insert(group.end(), statements[t].tokens.begin(), statements[t].tokens.end());
        }
        std::vector<DbqToken> expanded_tokens;
        bool expanded = false;
        // the macro search asks at the line of the newest lexed token: lex
        // the group again so that it asks at this statement's line
        std::vector<DbqToken> again;
        if (code) dbq_lex_lines(lines, c.line, last, false, &again);
        if (code && !expand_tokens(group, &expanded_tokens, &expanded)) {
            err_reset();
            expanded = false;
        }
        if (!expanded) {
            write_lines(c.line, last + 1);
        } else {
            std::u16string line;
            for (const DbqToken& t : expanded_tokens) {
                if (!line.empty()) line.push_back(u' ');
                line += t.text;
            }
            // the statements' comments are kept behind the expanded text
            std::u16string comments = group_comments(lines, c.line, &last);
            if (!comments.empty()) line += u" " + comments;
            text += line;
            text.push_back(u'\n');
            for (int l = c.line + 1; l <= last; ++l) text.push_back(u'\n');  // keeps the line numbers
        }
        P = last;
        s = e + 1;
    }
    if (!ok) result = PREP_CANCELLED;
    if (result == PREP_DONE) write_lines(P + 1, line_end);

    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    append_bytes(&bytes, text);
    if (!cfg_save_file_atomic(out_path.c_str(), bytes.data(), bytes.size())) return PREP_NOTHING;
    if (result != PREP_DONE) return result;
    // Only the output document is saved, and only once it is open.
    if (h.open_in_editor != nullptr && h.open_in_editor(out_path) != 0 && h.save_document != nullptr)
        h.save_document(out_path);
    return PREP_DONE;
}
