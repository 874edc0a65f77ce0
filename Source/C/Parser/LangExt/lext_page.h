// The working copy behind the Language Extensions options page: which scheme
// each of the ten rows shows, which scheme's words the four lists show, and
// what the page's buttons do to the scheme table. The dialog itself calls
// these and shows their results; confirming the options commits and applies
// (lext_apply_to_project), cancelling undoes (lext_cancel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int LEXT_PAGE_ROWS = 10;

extern int g_lext_page_scheme;
extern int g_lext_page_prev_scheme;
extern int g_lext_page_rows[LEXT_PAGE_ROWS];
extern int g_lext_page_kind;
extern std::uint32_t g_lext_page_refreshing;

// Opening: shows scheme 0 and fills the rows.
void lext_page_open();
// Fills the rows with the schemes neither pending removal nor implicit; the
// number of rows filled.
int lext_page_fill_rows();
int lext_page_row_of(int scheme);
// The shown scheme's words of a kind that are not pending removal, in list order.
std::vector<std::u16string> lext_page_words(int kind);
// Selecting a row; 1 when the shown scheme takes edits (a user scheme).
int lext_page_select_row(int row);
int lext_page_editable();
// A row's check box changed (ignored while the rows are being filled).
void lext_page_toggle(int row, int checked);
// A label edit ended with a new text; 0 on the built-in rows (no rename).
int lext_page_rename(int row, const char16_t* text);
// "&New Scheme": the new row, or -1 when ten rows are shown already.
int lext_page_new_scheme();
// "Remove &Scheme" for the shown user scheme; the row now shown.
int lext_page_remove_scheme();
// "&Add": 0 when added, else the string id of the message to show.
int lext_page_add(int kind, const char16_t* text);
// "Remo&ve": the selected word (index among lext_page_words) is removed;
// the selection afterwards (-1: the list is empty).
int lext_page_remove_word(int kind, int selected);
// "Mo&dify": 0 when replaced (or nothing to do), else a message id; the
// old word stays when the new text is refused.
int lext_page_modify(int kind, int selected, const char16_t* text);
// The message of an lext_add_word result (0 for a success), and its text.
int lext_page_message_id(int add_result);
const char16_t* lext_page_message_text(int id);
