// The include hierarchy of the built files: which file includes which (by
// table index, with the line of the #include) and which names were not
// found. Walks end at a file already on the walk's path, so a file that
// includes itself or headers that include each other end.
#pragma once

#include <string>
#include <vector>

struct InchEdge {
    int includer;
    int included;
    int line;
};

struct InchMissing {
    int includer;
    std::u16string name;
    int line;
};

void inch_add_edge(int includer, int included, int line);
void inch_add_missing(int includer, const std::u16string& name, int line);
// Forgets what the file includes (before it is built again).
void inch_clear_file(int includer);
void inch_clear_all();

// The files the file includes directly, in line order.
std::vector<InchEdge> inch_children(int includer);
// The files that include the file directly.
std::vector<int> inch_parents(int included);
std::vector<InchMissing> inch_missing(int includer);

// The hierarchy below the file, depth first: {depth, file index, line of the
// #include}; a file already on the path appears once more with index
// negated and is not followed.
struct InchNode {
    int depth;
    int file;
    int line;
};
std::vector<InchNode> inch_tree(int root);
