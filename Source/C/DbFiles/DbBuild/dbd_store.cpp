// The outline of a file's database in its database file: written behind the
// state block, read back when the file is loaded instead of parsed, so that a
// loaded file answers the checks and the test driver as a parsed one does.
//
// Group (empty for a database that was not built here): section header {id 80, byte length of the body}, then
//   i32 format, text settings (include folders and definitions the file was
//   built under), i32 lines, statements, invalid sentences,
//   i32 n, n x {i32 line, i32 kind}                       statements
//   i32 n, n x {i32 kind, i32 line, text name}            objects
//   i32 n, n x {i32 line, u8 angled, text name, text path} includes
// where text is i32 length and that many UTF-16 units.
#include "dbd_build.h"
#include "dbd_objects.h"
#include "dbf_files.h"
#include "dbm_tables.h"
#include "err_record.h"

namespace {

constexpr std::uint16_t k_outline_section = 80;
constexpr std::int32_t k_outline_format = 1;
constexpr int k_outline_error = 31001;

void put_text(DbfBytes& b, const std::u16string& s) {
    b.i32(static_cast<std::int32_t>(s.size()));
    b.wide(s.data(), s.size());
}

bool get_text(DbfIn* in, std::u16string* s) {
    std::int32_t n = 0;
    if (!dbf_in_i32(in, &n) || n < 0 || !dbf_in_fits(in, n, 2)) return false;
    s->assign(static_cast<std::size_t>(n), u'\0');
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint16_t c = 0;
        if (!dbf_in_u16(in, &c)) return false;
        (*s)[static_cast<std::size_t>(i)] = static_cast<char16_t>(c);
    }
    return true;
}

bool get_count(DbfIn* in, std::size_t record, std::int32_t* n) {
    return dbf_in_i32(in, n) && *n >= 0 && dbf_in_fits(in, *n, record);
}

bool read_body(DbfIn* in, DbdOutline* o, int lines) {
    std::int32_t format = 0, n = 0;
    std::u16string settings;
    if (!dbf_in_i32(in, &format) || format != k_outline_format) return false;
    if (!get_text(in, &settings)) return false;
    // Built under other include folders or definitions: not this file's database now.
    if (settings != dbd_settings_fingerprint()) return false;
    if (!dbf_in_i32(in, &o->lines) || !dbf_in_i32(in, &o->statements) || !dbf_in_i32(in, &o->invalid_sentences))
        return false;
    if (o->lines != lines || o->statements < 0 || o->invalid_sentences < 0) return false;
    // Lines are kept as the parse noted them (only printed, never used as
    // an index).
    if (!get_count(in, 8, &n)) return false;
    o->statement_list.resize(static_cast<std::size_t>(n));
    for (DbdStatement& st : o->statement_list)
        if (!dbf_in_i32(in, &st.line) || !dbf_in_i32(in, &st.kind)) return false;
    if (!get_count(in, 12, &n)) return false;
    o->objects.resize(static_cast<std::size_t>(n));
    for (DbdObject& obj : o->objects) {
        if (!dbf_in_i32(in, &obj.kind) || !dbf_in_i32(in, &obj.line) || !get_text(in, &obj.name)) return false;
        if (obj.kind < 0 || obj.kind >= DBD_OBJECT_KINDS) return false;
    }
    if (!get_count(in, 13, &n)) return false;
    o->includes.resize(static_cast<std::size_t>(n));
    for (DbdInclude& inc : o->includes) {
        std::uint8_t angled = 0;
        if (!dbf_in_i32(in, &inc.line) || !dbf_in_u8(in, &angled) || angled > 1 || !get_text(in, &inc.name) ||
            !get_text(in, &inc.path))
            return false;
        inc.angled = angled != 0;
        inc.file_index = -1;  // bound by the open call once the headers are open
    }
    return true;
}

}  // namespace

int dbd_write_outline_group(FileRecord* f, DbfOut* out) {
    const DbdOutline* o = dbd_outline(db_file_index(f));
    if (o == nullptr) return 1;  // a database built elsewhere: the group stays empty
    DbfBytes b;
    b.i32(k_outline_format);
    put_text(b, dbd_settings_fingerprint());
    b.i32(o->lines);
    b.i32(o->statements);
    b.i32(o->invalid_sentences);
    b.i32(static_cast<std::int32_t>(o->statement_list.size()));
    for (const DbdStatement& st : o->statement_list) {
        b.i32(st.line);
        b.i32(st.kind);
    }
    b.i32(static_cast<std::int32_t>(o->objects.size()));
    for (const DbdObject& obj : o->objects) {
        b.i32(obj.kind);
        b.i32(obj.line);
        put_text(b, obj.name);
    }
    b.i32(static_cast<std::int32_t>(o->includes.size()));
    for (const DbdInclude& inc : o->includes) {
        b.i32(inc.line);
        b.u8(inc.angled ? 1 : 0);
        put_text(b, inc.name);
        put_text(b, inc.path);
    }
    if (b.b.size() > 0x7FFFFFF0u) return 0;
    if (!dbf_write_section_header(out, k_outline_section, static_cast<std::int32_t>(b.b.size()), DBF_ERR_WRITE))
        return 0;
    if (!dbf_out_write(out, b)) {
        dbf_fail(152, DBF_ERR_WRITE);
        return 0;
    }
    return 1;
}

int dbd_read_outline_group(FileRecord* f, DbfIn* in, std::int32_t length) {
    const int index = db_file_index(f);
    if (length == 0) return 1;  // written without an outline: the open call parses
    DbSectionHeader h{};
    if (length < 6 || !dbf_read_section_header(in, k_outline_error, &h)) return 0;
    if (h.id != k_outline_section || h.count != static_cast<std::uint32_t>(length - 6) || !dbf_in_fits(in, h.count, 1))
        return 0;
    DbfIn body;
    dbf_in_from_bytes(&body, in->data + in->pos, h.count);
    DbdOutline* o = dbd_outline_for_build(index);
    if (!read_body(&body, o, f->line_count) || body.pos != body.size) {
        dbd_drop_outline(index);
        return 0;
    }
    for (const DbdObject& obj : o->objects)
        if (obj.kind == DBD_MACRO) dbd_note_macro_name(obj.name);
    in->pos += h.count;
    return 1;
}
