// The file table, the allocation of a file record's tables and the
// process-wide construction work tables.
#include "dbm_tables.h"

#include <cstring>

#include "dbm_file_records.h"
#include "dbm_services.h"
#include "err_record.h"

FileRecord* g_file_records = nullptr;
std::int32_t g_file_count = 0;
std::int32_t g_file_capacity = 0;
FileRecord* g_current_file = nullptr;
std::uint32_t g_line_marker_serial = 0;
std::uint32_t g_lt_block_serial = 0;

const WCHAR* g_dummy_header_path = nullptr;
std::int32_t g_kept_file_index = -1;
std::uint8_t g_inherit_implicit_include = 0;
std::int32_t g_inherited_include_index = 0;
std::uint8_t g_building_implicit_include = 0;

RefList g_ref_list = {};
TempTokenList g_macro_token_list = {};
PendingList g_pending_list = {};
PathPool g_path_pool = {};
PathMap g_path_map = {};

namespace {


template <class T>
T* alloc_array(long long n) {
    if (n < 0) return nullptr;
    return static_cast<T*>(db_zalloc(sizeof(T) * static_cast<std::size_t>(n + 1)));
}

template <class T>
T* alloc_one() {
    return static_cast<T*>(db_zalloc(sizeof(T)));
}

// A table of n entries for a fresh record: count 0, capacity n. On failure
// the pointer is null and the allocation error `code` is raised.
template <class T, class Count, class Capacity>
bool db_alloc_table(T*& items, Count& count, Capacity& capacity, int n, int code) {
    items = alloc_array<T>(n);
    if (items == nullptr) {
        db_raise_alloc(code);
        return false;
    }
    count = 0;
    capacity = n;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// File table
// ---------------------------------------------------------------------------

int db_file_index(const FileRecord* f) {
    if (f == nullptr || g_file_records == nullptr) return -1;
    if (f < g_file_records || f > g_file_records + g_file_capacity) return -1;
    return static_cast<int>(f - g_file_records);
}

int db_current_file_index() { return db_file_index(g_current_file); }

void db_set_current_file_index(int index) {
    g_current_file = (index > 0 && g_file_records != nullptr && index <= g_file_capacity) ? &g_file_records[index]
                                                                                          : nullptr;
}

void db_alloc_file_table() {
    FileRecord* table = alloc_array<FileRecord>(DB_FILE_TABLE_START);
    if (table == nullptr) {
        db_raise_alloc(59);
        return;
    }
    g_file_records = table;
    g_file_count = 1;
    g_file_capacity = DB_FILE_TABLE_START;
    g_current_file = nullptr;
    inc_alloc_graph_a();
    if (err_raised()) return;
    inc_alloc_graph_b();
}

void db_free_file_table() {
    if (g_file_records != nullptr) {
        for (int i = 1; i < g_file_count && i <= g_file_capacity; ++i) {
            FileRecord* f = &g_file_records[i];
            db_free_file_record_tables(f, 1);
        }
    }
    db_free(g_file_records);
    g_file_records = nullptr;
    g_file_count = 0;
    g_file_capacity = 0;
    g_current_file = nullptr;
    g_kept_file_index = -1;
    inc_free_graph_a();
    inc_free_graph_b();
}

// ---------------------------------------------------------------------------
// Table initialisers
// ---------------------------------------------------------------------------

void db_init_token_list(TokenBlock* block, int tokens, int name_chars, int text_chars) {
    if (block == nullptr) return;
    std::memset(block, 0, sizeof(*block));
    for (auto& run : block->name_runs) run[0] = run[1] = -1;
    if (tokens <= 0 || name_chars <= 0 || text_chars < 0) {
        db_raise_alloc(39);
        return;
    }
    block->tokens = alloc_array<TokenRecord>(tokens);
    if (block->tokens == nullptr) {
        db_raise_alloc(39);
        return;
    }
    block->capacity = tokens;
    block->names = alloc_array<WCHAR>(name_chars);
    if (block->names == nullptr) {
        db_raise_alloc(39);
        return;
    }
    block->names_capacity = name_chars;
    if (text_chars > 0) {
        block->texts = alloc_array<WCHAR>(text_chars);
        if (block->texts == nullptr) {
            db_raise_alloc(39);
            return;
        }
        block->texts_capacity = text_chars;
    }
    block->per_token = alloc_array<std::int32_t>(tokens);
    if (block->per_token == nullptr) {
        db_raise_alloc(39);
        return;
    }
}

void db_free_token_list(TokenBlock* block) {
    if (block == nullptr) return;
    db_free(block->tokens);
    db_free(block->names);
    db_free(block->texts);
    db_free(block->per_token);
    std::memset(block, 0, sizeof(*block));
}

void db_init_token_index(TokenIndex* index) {
    if (index == nullptr) return;
    index->entries = alloc_array<TokenIndexEntry>(5);
    if (index->entries == nullptr) {
        db_raise_alloc(43);
        return;
    }
    index->parallel = alloc_array<TokenIndexAux>(5);
    if (index->parallel == nullptr) {
        db_raise_alloc(43);
        return;
    }
    index->count = 1;
    index->capacity = 5;
    index->free_head = -1;
    db_token_list_numbers_changed();
}

void db_init_type_chains(TypeChainTable* t) {
    if (t == nullptr) return;
    db_alloc_table(t->entries, t->count, t->capacity, 50, 40);
}

void db_init_member_table(MemberTable* t) {
    if (t == nullptr) return;
    db_alloc_table(t->entries, t->count, t->capacity, 50, 41);
}

void db_init_short_table(FileRecord* f) {
    f->short_table = alloc_array<WCHAR>(200);
    if (f->short_table == nullptr) {
        f->short_count = 0;
        f->short_capacity = 0;
        db_raise_alloc(45);
        return;
    }
    f->short_count = 0;
    f->short_capacity = 200;
}

void db_alloc_lt_blocks(FileRecord* f) {
    auto* table = alloc_one<LtBlockTable>();
    if (table == nullptr) {
        db_raise_alloc(60);
        return;
    }
    ++g_lt_block_serial;
    f->lt_blocks = table;
    LtEntry* entries = alloc_array<LtEntry>(2000);
    if (entries == nullptr) {
        db_raise_alloc(60);
        return;
    }
    table->blocks[0] = {0, 0, entries, 1, 2000};
    table->count = 1;
}

void db_init_line_index(LineIndex* index) {
    if (index == nullptr) return;
    ++g_line_marker_serial;
    db_alloc_table(index->lines, index->line_count, index->capacity, 1000, 46);
}

void db_init_ref_links(RefLinkTable* t) {
    t->entries = alloc_array<RefLink>(10);
    if (t->entries == nullptr) {
        db_raise_alloc(47);
        return;
    }
    t->count = 1;
    t->capacity = 10;
    t->free_head = -1;
}

void db_init_ref_records(RefRecordTable* t) {
    t->entries = alloc_array<RefRecord>(10);
    if (t->entries == nullptr) {
        db_raise_alloc(48);
        return;
    }
    for (int i = 0; i < 8; ++i) t->entries[i] = {static_cast<std::int16_t>(i), 0, 0};
    t->count = 8;
    t->capacity = 10;
}

void db_init_use_table(UseTable* t) {
    t->entries = alloc_array<UseEntry>(25);
    if (t->entries == nullptr) {
        db_raise_alloc(49);
        return;
    }
    t->count = 1;
    t->capacity = 25;
}

void db_init_macro_table_text(MacroTable* t) {
    db_alloc_table(t->text, t->text_used, t->text_capacity, 250, 51);
}

void db_init_macro_table_index(MacroTable* t) {
    db_alloc_table(t->index, t->index_count, t->index_capacity, 100, 52);
}

void db_init_name_entries(NameIndex* n) {
    db_alloc_table(n->entries, n->count, n->capacity, 100, 53);
}

void db_init_name_hash(NameIndex* n) {
    db_alloc_table(n->slots, n->slot_count, n->slot_capacity, 100, 54);
}

void db_init_name_links(NameIndex* n) {
    n->parallel = alloc_array<NameIndexPair>(100);
    if (n->parallel == nullptr) db_raise_alloc(55);
}

void db_init_name_file_array(NameIndex* n) {
    db_alloc_table(n->files, n->file_count, n->file_capacity, 10, 56);
}

void db_init_name_text_pool(NameIndex* n) {
    db_alloc_table(n->text, n->text_used, n->text_capacity, 500, 57);
}

void db_init_reference_store(ReferenceStore* store) {
    if (store == nullptr) return;
    auto* links = alloc_one<RefLinkTable>();
    auto* records = alloc_one<RefRecordTable>();
    auto* uses = alloc_one<UseTable>();
    auto* macros = alloc_one<MacroTable>();
    auto* names = alloc_one<NameIndex>();
    if (links == nullptr || records == nullptr || uses == nullptr || macros == nullptr || names == nullptr) {
        db_free(links);
        db_free(records);
        db_free(uses);
        db_free(macros);
        db_free(names);
        db_raise_alloc(42);
        return;
    }
    store->links = links;
    store->records = records;
    store->uses = uses;
    store->unused = nullptr;
    store->macros = macros;
    store->names = names;
    db_init_ref_links(links);
    if (err_raised()) return;
    db_init_ref_records(records);
    if (err_raised()) return;
    db_init_use_table(uses);
    if (err_raised()) return;
    db_init_macro_table_text(macros);
    if (err_raised()) return;
    db_init_macro_table_index(macros);
    if (err_raised()) return;
    db_init_name_entries(names);
    if (err_raised()) return;
    db_init_name_hash(names);
    if (err_raised()) return;
    db_init_name_links(names);
    if (err_raised()) return;
    db_init_name_file_array(names);
    if (err_raised()) return;
    db_init_name_text_pool(names);
    if (err_raised()) return;
    names->stored_count = 0;
}

void db_reset_name_buckets(FileRecord* f) {
    if (f->name_buckets == nullptr) return;
    for (int i = 0; i < 2 * DB_NAME_BUCKETS; ++i) {
        db_free(f->name_buckets[i].entries);
        f->name_buckets[i] = {nullptr, 0, 0};
        db_name_bucket_changed(&f->name_buckets[i]);
        db_name_bucket_hints_unknown(&f->name_buckets[i]);
    }
}

void db_reset_lookup_workspace(FileRecord* f) {
    LookupWorkspace* w = f->lookup_workspace;
    if (w == nullptr) return;
    db_free(w->items);
    w->items = nullptr;
    w->count = 0;
    w->capacity = 0;
    std::memset(w->scratch, 0, sizeof(w->scratch));
    w->last = 0;
}

void db_alloc_token_browse_map(FileRecord* f) {
    if (f == nullptr) return;
    int n = (f->token_index != nullptr) ? f->token_index->count : 0;
    auto* map = alloc_one<TokenBrowseMap>();
    if (map == nullptr) {
        db_raise_alloc(63);
        return;
    }
    map->items = alloc_array<std::int32_t>(n);
    if (map->items == nullptr) {
        db_free(map);
        db_raise_alloc(63);
        return;
    }
    for (int i = 0; i <= n; ++i) map->items[i] = -1;
    map->count = 0;
    map->capacity = n;
    if (f->token_browse_map != nullptr) {
        db_free(f->token_browse_map->items);
        db_free(f->token_browse_map);
    }
    f->token_browse_map = map;
}

// ---------------------------------------------------------------------------
// Freeing a record's tables
// ---------------------------------------------------------------------------

std::uint32_t g_object_lists_serial = 0;
std::uint32_t g_token_list_numbers_serial = 1;
std::uint32_t g_token_block_serials = 0;
std::uint32_t g_name_bucket_serials = 0;
NameBucketSerials g_name_bucket_serial_slots[DB_BUCKET_SERIAL_SLOTS] = {};
void (*g_settle_list_marks)(const FileRecord* file) = nullptr;

void db_free_object_lists(FileRecord* f) {
    db_settle_list_marks(f);
    ++g_object_lists_serial;
    if (f->object_lists != nullptr) {
        for (int i = 0; i < f->list_count; ++i) {
            ObjectList& l = f->object_lists[i];
            if (l.kind == IncldFlDbLst) {
                db_free(l.header_name);
            } else {
                db_free(l.header_name);
                if (l.tokens != nullptr) {
                    db_free_token_list(l.tokens);
                    db_free(l.tokens);
                }
            }
            std::memset(&l, 0, sizeof(l));
        }
        db_free(f->object_lists);
    }
    f->object_lists = nullptr;
    f->list_count = 0;
    f->list_capacity = 0;
}

void db_free_file_record_tables(FileRecord* f, int free_mode) {
    if (f == nullptr) return;
    if (f->lt_blocks != nullptr) {
        ++g_lt_block_serial;
        for (int i = 0; i < LT_MAX_BLOCKS; ++i) db_free(f->lt_blocks->blocks[i].entries);
        db_free(f->lt_blocks);
        f->lt_blocks = nullptr;
    }
    if (f->line_index != nullptr) {
        ++g_line_marker_serial;
        db_free(f->line_index->lines);
        db_free(f->line_index);
        f->line_index = nullptr;
    }
    f->loaded_parts &= static_cast<std::uint16_t>(~FRP_LINE_TABLE);
    db_free(f->changed_lines);
    f->changed_lines = nullptr;
    f->changed_line_count = f->changed_line_capacity = 0;
    if (f->type_chains != nullptr) {
        db_free(f->type_chains->entries);
        db_free(f->type_chains);
        f->type_chains = nullptr;
    }
    if (f->member_table != nullptr) {
        db_free(f->member_table->entries);
        db_free(f->member_table);
        f->member_table = nullptr;
    }
    if (f->enum_member_table != nullptr) {
        db_free(f->enum_member_table->entries);
        db_free(f->enum_member_table);
        f->enum_member_table = nullptr;
    }
    if (f->ref_store != nullptr) {
        ReferenceStore* s = f->ref_store;
        if (s->links != nullptr) db_free(s->links->entries);
        if (s->records != nullptr) db_free(s->records->entries);
        if (s->uses != nullptr) db_free(s->uses->entries);
        if (s->macros != nullptr) {
            db_free(s->macros->text);
            db_free(s->macros->index);
        }
        if (s->names != nullptr) {
            db_free(s->names->entries);
            db_free(s->names->parallel);
            db_free(s->names->slots);
            db_free(s->names->files);
            db_free(s->names->text);
        }
        db_free(s->links);
        db_free(s->records);
        db_free(s->uses);
        db_free(s->macros);
        db_free(s->names);
        db_free(s);
        f->ref_store = nullptr;
    }
    if (f->token_index != nullptr) {
        db_free(f->token_index->entries);
        db_free(f->token_index->parallel);
        db_free(f->token_index);
        f->token_index = nullptr;
    }
    db_free(f->short_table);
    f->short_table = nullptr;
    f->short_count = f->short_capacity = 0;
    db_free(f->define_table);
    f->define_table = nullptr;
    f->define_count = f->define_capacity = 0;
    if (f->lookup_workspace != nullptr) {
        db_free(f->lookup_workspace->items);
        db_free(f->lookup_workspace);
        f->lookup_workspace = nullptr;
    }
    if (f->name_buckets != nullptr) {
        db_reset_name_buckets(f);
        db_free(f->name_buckets);
        f->name_buckets = nullptr;
    }
    if (f->token_browse_map != nullptr) {
        db_free(f->token_browse_map->items);
        db_free(f->token_browse_map);
        f->token_browse_map = nullptr;
    }
    for (auto*& bits : f->name_prefix_bits) {
        db_free(bits);
        bits = nullptr;
    }
    db_free(f->comment_delims);
    f->comment_delims = nullptr;
    f->comment_delim_count = f->comment_delim_capacity = 0;
    db_free_object_lists(f);
    f->loaded_parts &= static_cast<std::uint16_t>(~(FRP_TABLES | FRP_REFERENCES));
    if (free_mode == 1) {
        db_free(f->source_path);
        db_free(f->given_name);
        std::memset(f, 0, sizeof(*f));
    } else {
        f->state |= FRS_RELEASED;
        f->flags &= ~FRF_GC_MARK;
    }
}

// ---------------------------------------------------------------------------
// Record initialisation
// ---------------------------------------------------------------------------

namespace {

// Tail of a failed initialisation: the record is released, freeing what was
// allocated; the error stays raised.
void init_failure_tail(FileRecord* f, int reason, int free_mode) {
    auto* clear = db_services().upper.clear_file_visit_marks;
    if (clear != nullptr) clear();
    f->state |= FRS_VISITED;
    fl_release_file_record(f, reason, free_mode, 1);
}

// Steps 2 and 4 of the initialisation: table headers and their contents.
bool alloc_header_tables(FileRecord* f, bool with_line_table) {
    f->type_chains = alloc_one<TypeChainTable>();
    if (f->type_chains == nullptr) {
        db_raise_alloc(37);
        return false;
    }
    db_init_type_chains(f->type_chains);
    if (err_raised()) return false;
    f->member_table = alloc_one<MemberTable>();
    if (f->member_table == nullptr) {
        db_raise_alloc(37);
        return false;
    }
    db_init_member_table(f->member_table);
    if (err_raised()) return false;
    auto* store = alloc_one<ReferenceStore>();
    if (store == nullptr) {
        db_raise_alloc(37);
        return false;
    }
    f->ref_store = store;
    db_init_reference_store(store);
    if (err_raised()) return false;
    if (with_line_table) {
        db_alloc_lt_blocks(f);
        if (err_raised()) return false;
        f->line_index = alloc_one<LineIndex>();
        if (f->line_index == nullptr) {
            db_raise_alloc(37);
            return false;
        }
        db_init_line_index(f->line_index);
        if (err_raised()) return false;
    }
    f->token_index = alloc_one<TokenIndex>();
    if (f->token_index == nullptr) {
        db_raise_alloc(37);
        return false;
    }
    db_init_token_index(f->token_index);
    return !err_raised();
}

bool alloc_lookup_aids(FileRecord* f, int bitmap_code) {
    for (auto*& bits : f->name_prefix_bits) {
        bits = static_cast<std::uint8_t*>(db_zalloc(DB_PREFIX_BITMAP_BYTES));
        if (bits == nullptr) {
            db_raise_alloc(bitmap_code);
            return false;
        }
    }
    f->lookup_workspace = alloc_one<LookupWorkspace>();
    if (f->lookup_workspace == nullptr) {
        db_raise_alloc(70);
        return false;
    }
    db_reset_lookup_workspace(f);
    f->name_buckets = static_cast<NameBucket*>(db_zalloc(sizeof(NameBucket) * 2 * DB_NAME_BUCKETS));
    if (f->name_buckets == nullptr) {
        db_raise_alloc(69);
        return false;
    }
    db_reset_name_buckets(f);
    return true;
}

void reset_counters(FileRecord* f) {
    f->next_struct_tag_no = 1;
    f->next_enum_tag_no = 1;
    f->next_ctag_no = 1;
    f->next_member_owner_no = 1;
    f->line_count = 0;
    f->statement_count = 0;
    f->project_index = -1;
}

}  // namespace

void db_init_file_record(FileRecord* f) {
    if (f == nullptr) return;
    int self = db_file_index(f);
    bool ok = false;
    do {
        db_init_object_lists(f);
        // Taking the dummy header's record may have moved the file table.
        if (self > 0) f = &g_file_records[self];
        if (err_raised()) break;
        if (!alloc_header_tables(f, true)) break;
        f->token_browse_map = nullptr;
        db_init_short_table(f);
        if (err_raised()) break;
        if (!alloc_lookup_aids(f, 67)) break;
        f->lt_macro_call_mark = -1;
        f->lt_macro_call_mark_prev = -1;
        f->define_count = 0;
        f->define_capacity = 0;
        f->define_table = nullptr;
        db_add_component_head(f);
        if (err_raised()) break;
        f->written_stamp = DB_DEFAULT_SOURCE_STAMP;
        reset_counters(f);
        f->state &= ~FRS_PROJECT_BOUND;
        db_seed_extension_keywords();
        ok = !err_raised();
    } while (false);
    if (!ok) init_failure_tail(f, FL_RELEASE_VIEW, 1);
}

std::uint16_t db_init_new_file_record(FileRecord* f, const LineArray* text) {
    if (f == nullptr) return 0;
    int index = db_file_index(f);
    db_init_file_record(f);
    if (err_raised()) return 0;
    // The record may have moved when the file table grew during the seeding.
    if (index > 0) f = &g_file_records[index];
    for (auto& m : f->format_marks) m = -1;
    f->format_flags = 0;
    DbFormatServices& fmt = db_services().format;
    if (fmt.create_file_format_state != nullptr && fmt.create_file_format_state(f) == 0) return 0;
    if (err_raised()) return 0;
    if (fmt.is_standard_header_file != nullptr && fmt.is_standard_header_file(f->source_path) != 0) {
        f->state |= FRS_SYSTEM_HEADER;
        if (fmt.init_standard_header_layout != nullptr) fmt.init_standard_header_layout(f);
    } else {
        f->state &= ~FRS_SYSTEM_HEADER;
        if (fmt.read_and_apply_format_options != nullptr && fmt.read_and_apply_format_options(f, text) == 0)
            return 0;
        if (err_raised()) return 0;
    }
    f->state &= ~FRS_DB_COMPLETENESS;
    return 1;
}

void db_init_file_record_for_load(FileRecord* f) {
    if (f == nullptr) return;
    f->token_browse_map = nullptr;
    f->lt_blocks = nullptr;
    f->line_index = nullptr;
    f->short_table = nullptr;
    f->short_count = f->short_capacity = 0;
    f->changed_lines = nullptr;
    f->changed_line_count = f->changed_line_capacity = 0;
    f->define_table = nullptr;
    f->define_count = f->define_capacity = 0;
    f->type_chains = nullptr;
    f->member_table = nullptr;
    f->object_lists = nullptr;
    f->list_count = f->list_capacity = 0;
    f->ref_store = nullptr;
    f->token_index = nullptr;
    int self = db_file_index(f);
    bool ok = false;
    do {
        db_init_object_lists(f);
        if (self > 0) f = &g_file_records[self];
        if (err_raised()) break;
        if (!alloc_header_tables(f, false)) break;
        if (!alloc_lookup_aids(f, 68)) break;
        db_add_component_head(f);
        if (err_raised()) break;
        reset_counters(f);
        ok = true;
    } while (false);
    if (!ok) init_failure_tail(f, FL_RELEASE_FORCED, 0);
}

void db_mark_pseudo_code_source(FileRecord* f) {
    if (f == nullptr) return;
    auto* match = db_services().format.path_matches_pending_path;
    if (match != nullptr && match(f->source_path) == 1) f->state |= FRS_PSEUDO_CODE;
}

void db_init_object_lists(FileRecord* f) {
    if (f == nullptr) return;
    db_settle_list_marks(f);
    ++g_object_lists_serial;
    int self = db_file_index(f);
    ObjectList* lists = alloc_array<ObjectList>(OL_FIXED_LISTS);
    if (lists == nullptr) {
        db_raise_alloc(38);
        return;
    }
    f->object_lists = lists;
    f->list_capacity = OL_FIXED_LISTS;
    f->list_count = 0;
    for (int i = 0; i < OL_FIXED_LISTS; ++i) {
        if (i == OL_IMPLICIT_INCLUDE) continue;
        ObjectList& l = lists[i];
        l.kind = static_cast<std::uint8_t>(i <= 9 ? i + 1 : i);
        auto* block = alloc_one<TokenBlock>();
        if (block == nullptr) {
            f->list_count = OL_FIXED_LISTS;
            db_raise_alloc(38);
            return;
        }
        l.tokens = block;
        db_init_token_list(block, 2, 100, 10);
        if (err_raised()) {
            f->list_count = OL_FIXED_LISTS;
            return;
        }
    }
    f->list_count = OL_FIXED_LISTS;
    lists[11].flags |= OLF_IMPLICIT;
    lists[12].flags |= OLF_IMPLICIT;
    lists[OL_IMPLICIT_INCLUDE].flags |= OLF_IMPLICIT;
    lists[OL_IMPLICIT_INCLUDE].kind = IncldFlDbLst;
    lists[OL_IMPLICIT_INCLUDE].file_index = -1;

    // Without a dummy header (or for a record outside the file table) there
    // is no implicit include to bind.
    if (g_dummy_header_path == nullptr || self <= 0) return;

    int remembered = db_current_file_index();
    int dummy = g_kept_file_index;
    if (dummy == -1) {
        FileRecord* rec = nullptr;
        fl_get_file_record(&rec, g_dummy_header_path, g_dummy_header_path);
        dummy = db_file_index(rec);
        db_set_current_file_index(remembered);
        if (rec == nullptr || err_raised()) {
            if (!err_raised()) db_raise_alloc(38);
            return;
        }
        // The table may have grown: the new file is found again by its index.
        f = &g_file_records[self];
    }
    FileRecord* header = &g_file_records[dummy];
    g_building_implicit_include = 1;
    db_set_current_file_index(self);
    bool ok = true;
    if (dummy != self) {
        ObjectList& l10 = f->object_lists[OL_IMPLICIT_INCLUDE];
        int mode = fr_open_mode(f);
        if (g_inherit_implicit_include == 1 && g_inherited_include_index > 0 && mode != 1 &&
            (f->state & FRS_PROJECT_BOUND) != 0) {
            l10.file_index = g_inherited_include_index;
            if (g_inherited_include_index != self) {
                FileRecord* inherited = &g_file_records[g_inherited_include_index];
                l10.header_name = db_wcsdup(inherited->source_path);
                if (l10.header_name == nullptr) {
                    db_raise_alloc(38);
                    ok = false;
                } else {
                    l10.include_flags |= OLI_BOUND;
                    inc_add_edge_a(f, inherited);
                    if (!err_raised()) inc_add_edge_b(f, inherited, 1);
                    ok = !err_raised();
                }
            }
        }
        // The bottom entry of the include stack binds list 10 when the file is
        // opened for an include; the include stack comes with the open logic.
        if (ok) {
            auto* add = db_services().upper.add_include_lists;
            int pair = (add != nullptr) ? add(header, 13) : -1;
            if (err_raised() || pair < 0) {
                ok = false;
            } else {
                f = &g_file_records[self];
                ObjectList& inc = f->object_lists[pair];
                db_free(inc.header_name);
                inc.header_name = db_wcsdup(header->source_path);
                if (inc.header_name == nullptr) {
                    db_raise_alloc(38);
                    ok = false;
                }
            }
        }
        g_building_implicit_include = 0;
    }
    g_building_implicit_include = 0;
    if (ok) {
        f = &g_file_records[self];
        header = &g_file_records[dummy];
        inc_add_edge_a(f, header);
        if (!err_raised()) inc_add_edge_b(f, header, 0);
    }
    db_set_current_file_index(remembered);
}

void db_add_component_head(FileRecord* f) {
    if (f == nullptr || f->list_count <= 4) return;
    TokenRecord head = {};
    head.data_type = DT_STRUCT_TAG;
    head.attributes = TKA_RUN_END;
    head.flags = TKF_OWNER_LINK | TKF_NO_OWNER;
    head.number = -1;
    head.def_file = -1;
    head.def_token = -1;
    auto* insert = db_services().upper.insert_record;
    if (insert == nullptr) return;
    insert(f, &head, f->object_lists[4].tokens, 4, 0, 0);
}

void db_seed_extension_keywords() {
    DbLextServices& lx = db_services().lext;
    if (lx.schemes == nullptr) return;
    for (int s = 0; s < lx.scheme_count; ++s) {
        LextScheme& scheme = lx.schemes[s];
        if ((scheme.flags & LEXT_S_SELECTED) == 0) continue;
        for (const LextKeywordList* arr : {&scheme.types, &scheme.modifiers, &scheme.others, &scheme.macros}) {
            for (int k = 0; k < arr->count; ++k) {
                db_add_extension_keyword(arr->entries, k);
                if (err_raised()) return;
            }
        }
    }
}

int db_add_extension_keyword(const LextKeyword* keywords, int index) {
    if (keywords == nullptr || index < 0) return -1;
    auto* add = db_services().lext.add_keyword;
    if (add == nullptr) return -1;
    return add(&keywords[index]);
}

// ---------------------------------------------------------------------------
// Process-wide construction work tables
// ---------------------------------------------------------------------------

void db_init_temp_token_list(TempTokenList* list) {
    if (!db_alloc_table(list->tokens, list->count, list->capacity, 50, 61)) return;
    list->pool_slot = -1;
}

void db_init_temp_text_pool(TempTokenList* list) {
    list->text_start = alloc_array<WCHAR>(1000);
    if (list->text_start == nullptr) {
        db_raise_alloc(62);
        return;
    }
    list->text_end = list->text_start;
    list->text_limit = list->text_start + 1000;
    list->pool_slot = -1;
}

void db_free_temp_token_list(TempTokenList* list) {
    if (list == nullptr) return;
    db_free(list->tokens);
    db_free(list->text_start);
    std::memset(list, 0, sizeof(*list));
    list->pool_slot = -1;
}

void db_alloc_macro_token_list() { db_init_temp_token_list(&g_macro_token_list); }

void db_alloc_macro_text_pool() { db_init_temp_text_pool(&g_macro_token_list); }

void db_alloc_ref_list() {
    g_ref_list.entries = alloc_array<RefListEntry>(200);
    if (g_ref_list.entries == nullptr) {
        db_raise_alloc(44);
        return;
    }
    g_ref_list.capacity = 200;
    g_ref_list.count = 1;
}

void db_alloc_pending_list() {
    g_pending_list.items = alloc_array<void*>(20);
    if (g_pending_list.items == nullptr) {
        db_raise_alloc(58);
        return;
    }
    g_pending_list.capacity = 20;
    g_pending_list.count = 0;
}

void db_alloc_path_pool() {
    g_path_pool.chars = alloc_array<WCHAR>(1000);
    g_path_map.items = alloc_array<std::int32_t>(50);
    if (g_path_pool.chars == nullptr || g_path_map.items == nullptr) {
        db_free(g_path_pool.chars);
        db_free(g_path_map.items);
        g_path_pool = {};
        g_path_map = {};
        db_raise_alloc(66);
        return;
    }
    g_path_pool.used = 0;
    g_path_pool.capacity = 1000;
    g_path_map.count = 0;
    g_path_map.capacity = 50;
}

void db_free_work_tables() {
    db_free(g_ref_list.entries);
    g_ref_list = {};
    db_free_temp_token_list(&g_macro_token_list);
    db_free(g_pending_list.items);
    g_pending_list = {};
    db_free(g_path_pool.chars);
    g_path_pool = {};
    db_free(g_path_map.items);
    g_path_map = {};
}
