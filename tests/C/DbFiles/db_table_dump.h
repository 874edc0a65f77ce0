// A canonical dump of a file record's stored tables: object lists with their
// tokens, type chains, members, token index, short table, line table,
// references, name index, defines, state and name-prefix bits. Two records
// with equal dumps hold the same database.
#pragma once

#include <sstream>
#include <string>

#include "dbm_records.h"
#include "plat_md5.h"

inline std::string db_dump_text(const WCHAR* s) {
    std::string out;
    for (; s != nullptr && *s; ++s) out += static_cast<char>(*s);
    return out;
}

inline std::string db_table_dump(const FileRecord* f) {
    std::ostringstream o;
    o << "lists " << f->list_count << "\n";
    for (int i = 0; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        o << i << ": k" << int(l.kind) << " f" << l.flags << " " << l.first_line << "," << l.next_line << ","
          << l.last_line << " o" << l.start_ordinal << "," << l.end_ordinal << " t" << l.threshold1 << ","
          << l.threshold2 << " fi" << l.file_index << " if" << (l.include_flags & ~OLI_BOUND) << "\n";
        if (l.tokens == nullptr) continue;
        const TokenBlock* b = l.tokens;
        o << "  names " << b->names_used << " texts " << b->texts_used << "\n";
        for (int k = 0; k < b->count; ++k) {
            const TokenRecord& t = b->tokens[k];
            o << "  " << int(t.data_type) << " " << int(t.attributes) << " " << int(t.type_attr) << " '"
              << db_dump_text(t.name) << "' " << t.text_offset << " " << t.text_length << " " << t.def_file << " "
              << t.def_token << " " << t.use_count << " " << t.type_use_count << " " << t.flags << " "
              << t.first_ref << " " << t.number << " " << t.size << " " << t.link << " " << t.type_name_ref << "\n";
        }
    }
    o << "chains";
    for (int i = 0; i < f->type_chains->count; ++i) {
        const TypeChainEntry& e = f->type_chains->entries[i];
        o << " " << int(e.code) << "/" << int(e.flags) << "/" << int(e.carried) << "/" << e.ref << "/"
          << int(e.extra[0]) << "/" << int(e.extra[1]);
    }
    o << "\nmembers";
    for (int i = 0; i < f->member_table->count; ++i)
        o << " " << f->member_table->entries[i].token << "/" << f->member_table->entries[i].last_of_list;
    o << "\nindex " << f->token_index->free_head;
    for (int i = 0; i < f->token_index->count; ++i) {
        const TokenIndexEntry& e = f->token_index->entries[i];
        o << " " << e.list << "/" << e.position << "/" << e.line << "/" << e.flags;
    }
    o << "\nshort '" << std::string(f->short_table, f->short_table + f->short_count) << "'";
    o << "\nlt " << f->lt_blocks->count;
    for (int i = 0; i < f->lt_blocks->count; ++i) {
        const LtBlock& b = f->lt_blocks->blocks[i];
        o << " [" << b.first_line << "-" << b.last_line << ":";
        for (int k = 0; k < b.used; ++k) o << " " << int(b.entries[k].kind) << "/" << b.entries[k].flags << "/" << b.entries[k].value;
        o << "]";
    }
    o << "\nlines";
    for (int i = 0; i <= f->line_index->line_count; ++i) o << " " << f->line_index->lines[i];
    const ReferenceStore* s = f->ref_store;
    o << "\nlinks " << s->links->free_head;
    for (int i = 0; i < s->links->count; ++i) o << " " << s->links->entries[i].record << "/" << s->links->entries[i].next;
    o << "\nrecords";
    for (int i = 0; i < s->records->count; ++i)
        o << " " << s->records->entries[i].kind << "/" << s->records->entries[i].count << "/" << s->records->entries[i].first_use;
    o << "\nuses";
    for (int i = 0; i < s->uses->count; ++i)
        o << " " << s->uses->entries[i].flags << "/" << s->uses->entries[i].kind << "/" << s->uses->entries[i].value;
    o << "\nmacros '" << std::string(s->macros->text, s->macros->text + s->macros->text_used) << "'";
    for (int i = 0; i < s->macros->index_count; ++i) o << " " << s->macros->index[i];
    const NameIndex* n = s->names;
    o << "\nnames " << n->stored_count << " '" << std::string(n->text, n->text + n->text_used) << "'";
    for (int i = 0; i < n->count; ++i)
        o << " " << n->entries[i].text_offset << "/" << n->entries[i].first_slot << "/" << n->entries[i].slot_count << "/"
          << n->entries[i].flags << "/" << n->parallel[i].a << "/" << n->parallel[i].b;
    for (int i = 0; i < n->slot_count; ++i) o << " s" << n->slots[i].token << "/" << n->slots[i].flags;
    for (int i = 0; i < n->file_count; ++i) o << " f" << n->files[i];
    o << "\ndefines";
    for (int i = 0; i < f->define_count; ++i) o << " " << f->define_table[i].token << "/" << f->define_table[i].group_first;
    o << "\nstate " << (f->state & ~(FRS_REBUILT | FRS_DB_COMPLETENESS | FRS_DB_PRESENT)) << " " << f->next_ctag_no
      << " " << f->next_enum_tag_no << " " << f->next_struct_tag_no << " " << f->next_member_owner_no;
    o << "\nwritten";
    for (int v : f->written_stamp.fields) o << " " << v;
    for (int m = 0; m < 2; ++m) {
        std::uint8_t d[PLAT_MD5_SIZE];
        plat_md5(f->name_prefix_bits[m], DB_PREFIX_BITMAP_BYTES, d);
        o << "\nbits" << m << " " << int(d[0]) << int(d[1]) << int(d[2]);
    }
    o << "\nbuckets";
    for (int i = 0; i < 2 * DB_NAME_BUCKETS; ++i)
        for (int k = 0; k < f->name_buckets[i].count; ++k)
            o << " " << i << ":" << f->name_buckets[i].entries[k].token << "/" << f->name_buckets[i].entries[k].group_flags;
    o << "\ncounts " << f->line_count << " " << f->statement_count;
    return o.str();
}
