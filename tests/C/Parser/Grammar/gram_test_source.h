// Test token source for the grammar: a small tokenizer over one text, handing
// out token records in the form the construction's token feed gives them.
#pragma once

#include <string>
#include <vector>

#include "gram_parse.h"

struct TestToken {
    int code;            // TokenCode
    std::u16string text;
    std::uint32_t flags = 0;
    int terminal = 0;    // overrides the mapped terminal when not 0
    std::uint16_t status = 0;
};

class GramTestSource {
public:
    // Installs this source as the grammar's token feed and resets the parser
    // state that a parse reads.
    explicit GramTestSource(const std::string& text);
    ~GramTestSource();

    std::vector<TestToken> tokens;
    int read = 0;  // tokens handed out so far

    struct Commit {
        int line_kind;
        int first, last;  // statement range in covered tokens
        std::string tree; // the node of the first statement level, dumped
        const ExprNode* node;  // that node (valid until the pool is reset)
    };
    std::vector<Commit> commits;

    // Parses one statement from a start-state slot.
    int parse_slot(int slot);

    static GramTestSource* current;
};

std::vector<TestToken> gram_test_tokenize(const std::string& text);
// "KIND(left,right)" with leaf texts; "-" for no node.
std::string gram_dump(const ExprNode* n);
