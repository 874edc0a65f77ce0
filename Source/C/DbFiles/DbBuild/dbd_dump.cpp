#include "dbd_dump.h"
#include "plat_codepage.h"

#include <fcntl.h>
#include <unistd.h>

#include "db_enums.h"
#include "dbglog.h"
#include "dbm_tables.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"
#include "tkn_access.h"

namespace {

void append_utf8(std::string& out, const char16_t* s) {
    if (s != nullptr) out += plat_wide_to_utf8(s);
}

bool write_file(const char* name, const std::string& text) {
    dbglog_ensure_misc_folder();
    char path[4096];
    if (!dbglog_misc_path(name, path, sizeof path)) return false;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == text.size();
}

}  // namespace

std::string dbg_parser_token_dump() {
    std::string out;
    const ExprNode* top = (g_gram_stack_top >= 0 && g_gram_stack_top < GRAM_STACK_LEVELS)
                              ? g_parse_node_stack[g_gram_stack_top]
                              : nullptr;
    bool inside = false;
    for (int i = 0; i < g_parser_token_count; ++i) {
        const ParserToken* t = ptkn_at(i);
        char head[32];
        std::snprintf(head, sizeof head, "%04d    ", i);
        out += head;
        int m = t->marker;
        if (m == 251 || m == 254) {
            out += " M  ";
            inside = true;
        } else if (m == 249 || m == 250 || m == 252 || m == 253) {
            out += " M  ";
            inside = false;
        } else if (inside) {
            out += " M  ";
        } else if (m == 1 || m == 2 || m == 4 || m == 8 || m == 16) {
            out += " E  ";
        } else {
            out += "    ";
        }
        append_utf8(out, t->text);
        out += "  ";
        if (top != nullptr && top->first_covered == i) {
            for (int l = g_gram_stack_base + 1; l < g_gram_stack_top && l < GRAM_STACK_LEVELS; ++l) {
                const ExprNode* n = g_parse_node_stack[l];
                if (n == nullptr) continue;
                append_utf8(out, dbg_grammar_symbol_name(n->kind));
                out += ' ';
            }
        }
        out += '\n';
    }
    return out;
}

void dbg_dump_parser_tokens(std::FILE* out) {
    if (out == nullptr) return;
    std::string text = dbg_parser_token_dump();
    std::fwrite(text.data(), 1, text.size(), out);
}

// The crash path's form: no allocation, one line at a time from a buffer on
// the stack (texts cut at the buffer's end).
void dbg_dump_parser_tokens_fd(int fd) {
    if (fd < 0 || g_parser_tokens == nullptr) return;
    bool inside = false;
    for (int i = 0; i < g_parser_token_count && i < g_parser_token_capacity; ++i) {
        const ParserToken* t = g_parser_tokens[i];
        if (t == nullptr) break;
        char line[600];
        std::size_t n = 0;
        char digits[12];
        int d = 0;
        for (unsigned v = static_cast<unsigned>(i); v > 0 || d < 4; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
        while (d > 0) line[n++] = digits[--d];
        for (int k = 0; k < 4; ++k) line[n++] = ' ';
        int m = t->marker;
        const char* col = "    ";
        if (m == 251 || m == 254) {
            col = " M  ";
            inside = true;
        } else if (m == 249 || m == 250 || m == 252 || m == 253) {
            col = " M  ";
            inside = false;
        } else if (inside) {
            col = " M  ";
        } else if (m == 1 || m == 2 || m == 4 || m == 8 || m == 16) {
            col = " E  ";
        }
        for (int k = 0; k < 4; ++k) line[n++] = col[k];
        for (const char16_t* p = t->text; p != nullptr && *p && n + 8 < sizeof line; ++p) {
            char16_t c = *p;
            if (c < 0x80) {
                line[n++] = static_cast<char>(c);
            } else if (c < 0x800) {
                line[n++] = static_cast<char>(0xC0 | (c >> 6));
                line[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                line[n++] = static_cast<char>(0xE0 | (c >> 12));
                line[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                line[n++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        line[n++] = ' ';
        line[n++] = ' ';
        line[n++] = '\n';
        if (::write(fd, line, n) < 0) return;
    }
}

std::string dbg_line_image_text(const LineArray* image) {
    std::string out;
    if (image == nullptr || image->lines == nullptr) return out;
    for (std::int32_t l = 0; l < image->count; ++l) {
        const LineRecord& r = image->lines[l];
        std::u16string line;
        for (std::int32_t i = 0; r.text != nullptr && i < r.length; ++i) {
            char16_t c = r.text[i];
            if (c == 31) {  // colour escape and its three units
                i += 3;
                continue;
            }
            if (c == 30) {  // position escape: blanks up to the column
                if (i + 1 < r.length) {
                    std::size_t target = r.text[i + 1] & 0x0FFF;
                    while (line.size() < target) line.push_back(u' ');
                    ++i;
                }
                continue;
            }
            line.push_back(c);
        }
        append_utf8(out, line.c_str());
        out += '\n';
    }
    return out;
}

int dbg_dump_line_image() {
    if (g_current_file == nullptr) return 0;
    return write_file("file_mem_img.txt", dbg_line_image_text(&g_current_file->line_image)) ? 1 : 0;
}

int dbg_dump_line_image_named(const FileRecord* file) {
    if (file == nullptr || file->given_name == nullptr) return 0;
    std::string name;
    for (const char16_t* p = file->given_name; *p; ++p) {
        char16_t c = *p;
        // Only the last component, and no characters that change the path.
        if (c == u'/' || c == u'\\') {
            name.clear();
            continue;
        }
        name.push_back(c < 0x80 && c >= 0x20 ? static_cast<char>(c) : '_');
    }
    if (name.empty() || name == "." || name == "..") return 0;
    name += ".tmp";
    return write_file(name.c_str(), dbg_line_image_text(&file->line_image)) ? 1 : 0;
}

FileRecord* dbg_file_record(int index) {
    if (index <= 0 || index >= g_file_count || g_file_records == nullptr) return nullptr;
    return &g_file_records[index];
}

TokenRecord* dbg_file_token_record(int index, int number) {
    FileRecord* f = dbg_file_record(index);
    return f != nullptr ? dbg_token_record(f, number) : nullptr;
}

TokenRecord* dbg_token_record(FileRecord* file, int number) {
    if (file == nullptr || number <= 0 || file->token_index == nullptr || number >= file->token_index->count)
        return nullptr;
    return tkn_get_record(file, number);
}

TokenRecord* dbg_current_token_record(int number) { return dbg_token_record(g_current_file, number); }

TokenIndexEntry* dbg_file_index_entry(int index, int number) {
    FileRecord* f = dbg_file_record(index);
    if (f == nullptr || f->token_index == nullptr || number < 0 || number >= f->token_index->count) return nullptr;
    return &f->token_index->entries[number];
}

TokenIndexEntry* dbg_current_index_entry(int number) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr || number < 0 || number >= f->token_index->count) return nullptr;
    return &f->token_index->entries[number];
}
