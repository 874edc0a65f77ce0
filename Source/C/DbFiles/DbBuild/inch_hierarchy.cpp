#include "inch_hierarchy.h"

#include <algorithm>

namespace {

std::vector<InchEdge> s_edges;
std::vector<InchMissing> s_missing;

void walk(int file, int depth, int line, std::vector<int>& path, std::vector<InchNode>& out) {
    if (std::find(path.begin(), path.end(), file) != path.end()) {
        out.push_back({depth, -file, line});
        return;
    }
    out.push_back({depth, file, line});
    path.push_back(file);
    for (const InchEdge& e : inch_children(file)) walk(e.included, depth + 1, e.line, path, out);
    path.pop_back();
}

}  // namespace

void inch_add_edge(int includer, int included, int line) { s_edges.push_back({includer, included, line}); }

void inch_add_missing(int includer, const std::u16string& name, int line) {
    s_missing.push_back({includer, name, line});
}

void inch_clear_file(int includer) {
    std::erase_if(s_edges, [includer](const InchEdge& e) { return e.includer == includer; });
    std::erase_if(s_missing, [includer](const InchMissing& m) { return m.includer == includer; });
}

void inch_clear_all() {
    s_edges.clear();
    s_missing.clear();
}

std::vector<InchEdge> inch_children(int includer) {
    std::vector<InchEdge> out;
    for (const InchEdge& e : s_edges)
        if (e.includer == includer) out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const InchEdge& a, const InchEdge& b) { return a.line < b.line; });
    return out;
}

std::vector<int> inch_parents(int included) {
    std::vector<int> out;
    for (const InchEdge& e : s_edges)
        if (e.included == included && std::find(out.begin(), out.end(), e.includer) == out.end())
            out.push_back(e.includer);
    return out;
}

std::vector<InchMissing> inch_missing(int includer) {
    std::vector<InchMissing> out;
    for (const InchMissing& m : s_missing)
        if (m.includer == includer) out.push_back(m);
    return out;
}

std::vector<InchNode> inch_tree(int root) {
    std::vector<InchNode> out;
    std::vector<int> path;
    walk(root, 0, -1, path, out);
    return out;
}
