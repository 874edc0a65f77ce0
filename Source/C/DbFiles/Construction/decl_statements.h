// Declaration statements that the entity collection hands on by kind: the
// function header, the struct, union and enum list headers, member and
// enumerator statements and the list trailers. The statement's grammar
// symbols (the reduced rule's nodes, in order) give the entries' operands.
#pragma once

struct EchSymbols;
struct ExprNode;

// Runs the declaration entry of `kind` (LT_FUN_DEFN_HDR, LT_OFH,
// LT_STRUCT_DCLN_LST_HDR(_IS), LT_STRUCT_DCLN, LT_STRUCT_DCLN_LST_TRLR,
// LT_ENUM_LST_HDR(_IS), LT_ENUM_LST, LT_ENUM_LST_TRLR) after starting the
// statement (decl_begin_statement at the first symbol's line and the
// parser's statement ordinal). Other kinds do nothing.
void decl_declare_statement(int kind, const EchSymbols* symbols);
// The same with the statement's line given.
void decl_declare_statement_at(int kind, const EchSymbols* symbols, int line);
