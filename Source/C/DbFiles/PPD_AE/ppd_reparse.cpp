// Region and group re-parse of directive-affected statements.
#include "ppd_reparse.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbglog.h"
#include "err_record.h"
#include "ppd_entities.h"

namespace {

PpdReparseServices g_sv;

constexpr int PPD_ERR_COPY = 4255;

// A line erased from the line image while its group is re-parsed, with its
// original record.
struct ErasedLine {
    std::int32_t line;
    LineRecord original;
};
std::vector<ErasedLine> g_erased;

bool blank(const char16_t* t) {
    if (t == nullptr) return true;
    for (; *t != 0; ++t)
        if (*t != u' ' && *t != u'\t' && *t >= 0x20) return false;
    return true;
}

LineArray& image(FileRecord* rec) { return rec->line_image; }

std::u16string line_number_text(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Puts every erased line back as it was (failure) or forgets the originals
// (success). Lines the update did not write back are restored either way.
int settle_erased(FileRecord* rec, bool failed) {
    int missing = -1;
    LineArray& img = image(rec);
    for (ErasedLine& e : g_erased) {
        if (e.line < 0 || e.line >= img.count) {
            std::free(e.original.text);
            continue;
        }
        LineRecord& l = img.lines[e.line];
        if (failed || l.text == nullptr) {
            if (l.text == nullptr && missing < 0) missing = e.line;
            std::free(l.text);
            l = e.original;
        } else {
            std::free(e.original.text);
        }
    }
    g_erased.clear();
    return missing;
}

void free_copy(LineArray* copy) {
    for (int i = 0; i < copy->count; ++i) std::free(copy->lines[i].text);
    std::free(copy->lines);
    std::memset(copy, 0, sizeof *copy);
}

bool copy_lines(FileRecord* rec, std::int32_t first, std::int32_t last, LineArray* copy) {
    LineArray& img = image(rec);
    int n = last - first + 1;
    copy->lines = static_cast<LineRecord*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(LineRecord)));
    if (copy->lines == nullptr) return false;
    copy->capacity = n;
    for (int i = 0; i < n; ++i) {
        const LineRecord& src = img.lines[first + i];
        LineRecord& dst = copy->lines[i];
        dst = src;
        dst.flags &= ~PPD_LINE_BIT27;
        std::size_t len = src.text != nullptr ? std::char_traits<char16_t>::length(src.text) : 0;
        dst.text = static_cast<char16_t*>(std::malloc((len + 1) * sizeof(char16_t)));
        if (dst.text == nullptr) return false;
        if (len) std::memcpy(dst.text, src.text, len * sizeof(char16_t));
        dst.text[len] = 0;
        copy->count = i + 1;
    }
    return true;
}

// Runs of the group's lines are handed to the update for re-collection,
// marked in the copy and erased from the line image (their texts kept).
void rescan_runs(FileRecord* rec, std::int32_t first, std::int32_t last, LineArray* copy) {
    LineArray& img = image(rec);
    std::int32_t run_start = -1;
    auto close_run = [&](std::int32_t a, std::int32_t b) {
        if (a < 0 || b < a) return;
        if (g_sv.rescan_lines) g_sv.rescan_lines(a, b);
        for (std::int32_t l = a; l <= b; ++l) {
            LineRecord& c = copy->lines[l - first];
            if ((c.flags & PPD_LINE_AFFECTED) == 0) c.flags |= PPD_LINE_FOLLOWING;
            LineRecord& f = img.lines[l];
            if (blank(f.text)) continue;
            g_erased.push_back({l, f});
            f = LineRecord{nullptr, 0, -1, 0, 0};
        }
    };
    for (std::int32_t l = first; l <= last; ++l) {
        if ((img.lines[l].flags & PPD_LINE_OMITTED) != 0) continue;
        int index = g_sv.line_index_at ? g_sv.line_index_at(l) : 1;
        bool own = (index != 0 && index != -2) || ppd_line_in_entities(l);
        if (own) {
            if (run_start < 0) run_start = l;
        } else if (run_start >= 0) {
            close_run(run_start, l - 1);
            run_start = -1;
        }
    }
    if (run_start >= 0) close_run(run_start, last);
}

}  // namespace

PpdReparseServices& ppd_reparse_services() { return g_sv; }

void ppd_reset_state() {
    g_ppd_resume_line = 0;
    g_ppd_done_line = -1;
    g_ppd_done_column = -1;
}

void ppd_clear_marks(FileRecord* rec) {
    LineArray& img = image(rec);
    for (int i = 0; i < img.count; ++i) img.lines[i].flags &= ~(PPD_LINE_AFFECTED | PPD_LINE_FOLLOWING);
}

void ppd_reparse_groups(FileRecord* rec) {
    g_ppd_finishing = 0;
    std::int32_t j = 0, steps = 0;
    while (j < g_ppd_entity_count && !err_raised()) {
        std::int32_t start = j;
        bool real = !ppd_entity_is_block_kind(&g_ppd_entities[j]);
        while (j + 1 < g_ppd_entity_count && ppd_entity_joins_next(j)) {
            ++j;
            ++steps;
            if (!ppd_entity_is_block_kind(&g_ppd_entities[j])) real = true;
        }
        std::int32_t first = g_ppd_entities[start].first_line;
        std::int32_t last = g_ppd_entities[j].last_line;
        if (!real) {
            ++j;
            g_ppd_current_entity = g_ppd_resume_entity = j;
        } else {
            if (first < 0 || last >= image(rec).count || last < first) break;
            g_ppd_base_line = first;
            g_ppd_last_line = last;
            LineArray copy{};
            if (!copy_lines(rec, first, last, &copy)) {
                free_copy(&copy);
                err_raise(PPD_ERR_COPY, 2, 0);
                break;
            }
            rescan_runs(rec, first, last, &copy);
            doc_free_line_array(&rec->formatted_image);
            rec->formatted_image = copy;  // the file owns the copy now
            g_ppd_group_reparse = 1;
            g_ppd_group_statements = 0;
            g_ppd_current_entity = start;
            int ok = g_sv.reparse_group != nullptr ? g_sv.reparse_group(rec, first, last) : 0;
            g_ppd_group_reparse = 0;
            doc_free_line_array(&rec->formatted_image);
            bool failed = ok != 1 || err_raised();
            int missing = settle_erased(rec, failed);
            if (failed) {
                if (!err_raised()) err_raise(0, 2, 0);
                break;
            }
            if (missing >= 0) {
                std::u16string text = u"File : " + std::u16string(rec->source_path ? rec->source_path : u"") +
                                      u"\nLine No : " + line_number_text(missing) +
                                      u" got ERASED !!!!";
                dbg_report(12000, 3, 0, text.c_str(), 1928);
                err_raise(0, 2, 0);
                break;
            }
            // The formatter counted the statements the group's parse handled.
            // When that stopped inside the list the rest of it is stale: the
            // next cycle collects again from the resume entity.
            j = g_ppd_current_entity;
            if (j < g_ppd_entity_count) {
                std::int32_t r = g_ppd_resume_entity < g_ppd_entity_count ? g_ppd_resume_entity : j;
                g_ppd_resume_line = g_ppd_entities[r].first_line;
                g_ppd_done_line = g_ppd_resume_line;
                g_ppd_done_column = 0;
                break;
            }
        }
        if (++steps > g_ppd_entity_count + 1) {
            dbg_report(12001, 3, 0, rec->source_path, 1908);
            break;
        }
    }
}

std::uint16_t ppd_update_affected_entities(FileRecord* rec) {
    if (rec == nullptr || (rec->flags & FRF_HAS_CONDITIONAL) == 0) return 1;
    g_ppd_update_active = 1;
    g_ppd_collecting = 0;
    g_ppd_recollecting = 0;
    ppd_reset_state();
    std::uint16_t result = 1;
    int cycles = 0;
    while (g_sv.find_next_affected != nullptr && g_sv.collect_region != nullptr) {
        std::int32_t start = g_ppd_resume_line;
        if (start >= image(rec).count) break;
        std::int32_t first = 0, last = 0;
        if (!g_sv.find_next_affected(rec, start, &first, &last)) break;
        ppd_reset_entity_list();
        if (err_raised()) {
            result = 0;
            break;
        }
        g_ppd_collecting = 1;
        g_ppd_base_line = first;
        g_ppd_last_line = last;
        int ok = g_sv.collect_region(rec, first);
        g_ppd_collecting = 0;
        if (ok != 1 || err_raised()) {
            result = 0;
            break;
        }
        ppd_mark_continued_entities(g_sv.line_index_at);
        if (ppd_has_reparse_entities()) {
            g_ppd_current_entity = g_ppd_resume_entity = 0;
            ppd_reparse_groups(rec);
            if (err_raised()) {
                result = 0;
                break;
            }
        }
        if (g_ppd_resume_line == start) break;
        if (++cycles > image(rec).count) {
            dbg_report(12002, 3, 0, rec->source_path, 145);
            break;
        }
    }
    // Nothing the re-parse erased is ever left empty.
    settle_erased(rec, true);
    ppd_reset_state();
    g_ppd_update_active = 0;
    g_ppd_collecting = 0;
    return result;
}
