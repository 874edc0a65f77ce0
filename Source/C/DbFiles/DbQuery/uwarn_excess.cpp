#include "uwarn_excess.h"

#include "db_enums.h"
#include "err_record.h"

UwarnHooks& uwarn_hooks() {
    static UwarnHooks hooks;
    return hooks;
}

int obj_count_live_tokens(FileRecord* f, int list) {
    if (f == nullptr || f->object_lists == nullptr || list < 0 || list >= f->list_count) return 0;
    const TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr || b->tokens == nullptr) return 0;
    int n = 0;
    for (int i = 0; i < b->count; ++i) {
        const TokenRecord& r = b->tokens[i];
        if (r.name != nullptr && (r.flags & (TKF_STALE | TKF_DELETED)) == 0) ++n;
    }
    return n;
}

bool uwarn_is_excess(int suspect, int total) {
    return total > 50 && static_cast<double>(suspect) * 100.0 / total > 40.0;
}

std::u16string uwarn_message(const WCHAR* source_path) {
    std::u16string path = source_path != nullptr ? source_path : u"";
    std::u16string text = path.size() <= 15 ? u"\n" : u"";
    text += u"Too many undeclared/syntactically incorrect statements found in :";
    text += path;
    return text;
}

int obj_check_excess_undeclared(FileRecord* f) {
    UwarnHooks& h = uwarn_hooks();
    if (h.option_flags == nullptr || (*h.option_flags & UWARN_OPTION_BIT) == 0) return 1;
    if (f == nullptr || (f->flags & FRF_GC_MARK) || f->given_name == nullptr || f->source_path == nullptr ||
        (f->state & FRS_RELEASED))
        return 1;
    const int sio_list = SIObjLst - 1, undeclared_list = UndeclUndef - 1;  // lists 3 and 0
    int suspect = obj_count_live_tokens(f, sio_list) + obj_count_live_tokens(f, undeclared_list);
    int total = suspect;
    for (int l = 0; l < f->list_count; ++l) {
        if (l == sio_list || l == undeclared_list) continue;
        int kind = f->object_lists[l].kind;
        if (kind == IncldFlDbLst || kind == PRPObjLst) continue;
        total += obj_count_live_tokens(f, l);
    }
    if (!uwarn_is_excess(suspect, total)) return 1;
    if (h.parse_warning == nullptr) return 1;
    int answer = h.parse_warning(0, uwarn_message(f->source_path));
    if (answer == 1) *h.option_flags &= ~UWARN_OPTION_BIT;
    if (answer == 2) {
        ErrorRecord* rec = err_current();
        if (rec != nullptr) rec->user_break = 1;
    }
    return 1;
}
