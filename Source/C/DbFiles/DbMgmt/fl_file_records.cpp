// File records: the record of a path found or a slot taken for it, made
// current, its uses counted by reason, and its database closed when nobody
// needs it any more, together with the headers that only it still held.
// Also the two include graphs between file records.
#include <vector>

#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "err_record.h"

namespace {

struct Edge {
    int including;
    int included;
    int flag;
};
std::vector<Edge> g_edges_a;
std::vector<Edge> g_edges_b;

// Files being closed by the running close (a cascade meets each once).
std::vector<int> s_closing;

bool loaded(const FileRecord* f) { return fr_usable(f); }

// A loaded file other than `index` still includes it.
bool held_by_includer(int index) {
    for (const Edge& e : g_edges_a) {
        if (e.included != index || e.including == index) continue;
        if (e.including <= 0 || e.including >= g_file_count) continue;
        const FileRecord* by = &g_file_records[e.including];
        bool closing = false;
        for (int c : s_closing) closing |= c == e.including;
        if (loaded(by) && !closing) return true;
    }
    return false;
}

}  // namespace

FlHooks& fl_hooks() {
    static FlHooks hooks;
    return hooks;
}

int fl_get_file_record(FileRecord** out, const WCHAR* path, const WCHAR* name) {
    *out = nullptr;
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if ((f->flags & FRF_GC_MARK) != 0 || f->source_path == nullptr) continue;
        if (db_wcsicmp(f->source_path, path) != 0) continue;
        g_current_file = f;
        *out = f;
        if ((f->state & FRS_RELEASED) != 0) {
            f->state &= ~FRS_RELEASED;
            return 0;
        }
        return 1;
    }
    if (g_file_count > g_file_capacity) {
        db_grow_file_table();
        if (err_raised()) {
            g_current_file = nullptr;
            return 0;
        }
    }
    int slot = -1;
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (f->source_path == nullptr && (f->flags & FRF_GC_MARK) == 0) {
            slot = i;
            break;
        }
    }
    if (slot == -1) {
        if (g_file_count >= g_file_capacity) {
            db_grow_file_table();
            if (err_raised()) {
                g_current_file = nullptr;
                return 0;
            }
        }
        slot = g_file_count++;
    }
    FileRecord* f = &g_file_records[slot];
    f->given_name = db_wcsdup(name);
    f->source_path = db_wcsdup(path);
    if (f->given_name == nullptr || f->source_path == nullptr) {
        db_free(f->given_name);
        db_free(f->source_path);
        f->given_name = nullptr;
        f->source_path = nullptr;
        g_current_file = nullptr;
        db_raise_alloc(10012);
        return 0;
    }
    f->view_uses = f->project_uses = f->includer_uses = 0;
    f->state = 0;
    f->project_index = -1;
    g_current_file = f;
    *out = f;
    return 0;
}

FileRecord* fl_find_file_record(const WCHAR* path) {
    if (path == nullptr) return nullptr;
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if ((f->flags & FRF_GC_MARK) != 0 || f->source_path == nullptr || f->given_name == nullptr) continue;
        if (db_wcsicmp(f->source_path, path) == 0) return f;
    }
    return nullptr;
}

int fl_is_open_in_editor(const WCHAR* path) {
    FileRecord* f = fl_find_file_record(path);
    return f != nullptr && f->view_uses > 0 ? 1 : 0;
}

void fl_release_file_record(FileRecord* f, int reason, int free_mode, int cascade) {
    if (f == nullptr || (f->flags & FRF_GC_MARK) != 0) return;
    if (reason == FL_RELEASE_VIEW) --f->view_uses;
    if (reason == FL_RELEASE_INCLUDER) --f->includer_uses;
    if (reason == FL_RELEASE_PROJECT) --f->project_uses;
    if (f->view_uses > 0 || f->includer_uses > 0 || f->project_uses > 0) return;
    if (held_by_includer(db_file_index(f))) return;
    fl_close_file_database(f, cascade, free_mode);
}

void fl_close_file_database(FileRecord* f, int cascade, int free_mode) {
    if (f == nullptr || (f->flags & FRF_GC_MARK) != 0) return;
    const int index = db_file_index(f);
    for (int c : s_closing)
        if (c == index) return;
    s_closing.push_back(index);
    // The headers it includes, before its edges go.
    std::vector<int> included;
    for (const Edge& e : g_edges_a)
        if (e.including == index && e.included != index) included.push_back(e.included);
    bool was_current = (g_current_file == f);
    db_free_file_record_tables(f, free_mode);
    if (free_mode != 1 && index > 0 && g_file_records[index].source_path != nullptr)
        g_file_records[index].state |= FRS_RELEASED;
    if (free_mode == 1 && was_current) g_current_file = nullptr;
    if (index > 0) {
        auto drop = [index](std::vector<Edge>& edges) {
            std::erase_if(edges, [index](const Edge& e) { return e.including == index; });
        };
        drop(g_edges_a);
        drop(g_edges_b);
        if (fl_hooks().released) fl_hooks().released(index);
    }
    if (cascade) {
        for (int h : included) {
            if (h <= 0 || h >= g_file_count) continue;
            FileRecord* hf = &g_file_records[h];
            if (!loaded(hf)) continue;
            fl_release_file_record(hf, FL_RELEASE_INCLUDER, free_mode, cascade);
        }
    }
    s_closing.pop_back();
}

void inc_alloc_graph_a() { g_edges_a.clear(); }
void inc_alloc_graph_b() { g_edges_b.clear(); }
void inc_free_graph_a() { std::vector<Edge>().swap(g_edges_a); }
void inc_free_graph_b() { std::vector<Edge>().swap(g_edges_b); }

void inc_add_edge_a(FileRecord* including, FileRecord* included) {
    g_edges_a.push_back({db_file_index(including), db_file_index(included), 0});
}

void inc_add_edge_b(FileRecord* including, FileRecord* included, std::uint16_t flag) {
    g_edges_b.push_back({db_file_index(including), db_file_index(included), flag});
}

int inc_standin_edge_flag(int graph, int including, int included) {
    const std::vector<Edge>& edges = (graph == 0) ? g_edges_a : g_edges_b;
    for (const Edge& e : edges)
        if (e.including == including && e.included == included) return e.flag;
    return -1;
}
