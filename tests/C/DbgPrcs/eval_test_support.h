// Helpers of the evaluator tests: a small tokenizer that queues a C constant
// expression (decimal, hexadecimal and octal integers, character constants,
// operators) and a runner for the system's C preprocessor.
#pragma once

#include <string>
#include <vector>

// Queues `text`; false when it holds a character the tokenizer does not know.
bool eval_queue_text(const std::string& text);
// Queues and parses; the parse result (0, -1, 1).
int eval_text(const std::string& text, double* value, bool int_mode);

// Runs the C preprocessor over one file that tests each expression with
// #if; per expression 1 (the #if branch was taken) or 0. False when no
// preprocessor could be run (the reason in *why).
bool eval_run_cpp(const std::vector<std::string>& exprs, std::vector<int>* taken, std::string* why);
