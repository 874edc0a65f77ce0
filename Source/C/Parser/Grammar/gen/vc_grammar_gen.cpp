// vc_grammar_gen: turns the C grammar file into the constant LALR(1) tables of
// the statement parser, a text report and the start-state file zuro.cfg.
//
//   vc_grammar_gen <grammar file> <output folder>
//
// Writes gram_tables.h, gram_tables.cpp, gram_report.txt and zuro.cfg into the
// output folder. Exits non-zero when the grammar is malformed or when the
// conflicts found differ from the ones the grammar file pins.
//
// Table form. State numbers fall in classes by range: 0 stops the parser;
// reduce states (one per production, numbered in production order) reduce and
// then follow their goto list, keyed by the state stacked below the
// right-hand side; shift states shift the current terminal when their list has
// it; look-ahead states look at the current terminal and go on to the state of
// the matching entry, or of the closing entry. An LR state with shifts only is
// a shift state, one whose only action is one reduction is that production's
// reduce state, and any other is a look-ahead state that leads to the shift
// state of the same LR state for its shift terminals and to reduce states for
// the rest, with its most frequent reduction as the default.
#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxTerminals = 128;
using TermSet = std::bitset<kMaxTerminals>;

struct Production {
    int number = 0;
    int lhs = 0;
    std::vector<int> rhs;
    int line = 0;
};

struct PinnedConflict {
    std::string key;  // "sr LR_ELSE 110" or "rr LR_IDFR 141 142"
    int line = 0;
};

struct Grammar {
    std::vector<std::string> names;     // symbol names; terminals first
    std::map<std::string, int> by_name;
    int terminal_count = 0;             // codes 0..terminal_count-1 plus the end marker
    int end_marker = 0;                 // symbol index of the end of input
    std::vector<int> terminal_code;     // terminal symbol -> code (end marker -1)
    std::vector<Production> prods;      // in number order
    int start_symbol = -1;
    std::vector<PinnedConflict> pinned;
    int expect_sr = -1, expect_rr = -1;
    struct StartRole { int slot; int prod; int dot; std::string what; };
    std::vector<StartRole> start_roles;

    bool is_terminal(int s) const { return s <= end_marker; }
};

[[noreturn]] void die(const std::string& msg) {
    std::fprintf(stderr, "vc_grammar_gen: %s\n", msg.c_str());
    std::exit(1);
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream is(line);
    std::string s;
    while (is >> s) w.push_back(s);
    return w;
}

bool is_number(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Grammar read_grammar(const std::string& path) {
    std::ifstream in(path);
    if (!in) die("cannot open grammar file " + path);
    Grammar g;
    std::map<int, std::string> terminals;  // code -> name
    struct RawProd { int number; std::string lhs; std::vector<std::string> rhs; int line; };
    std::vector<RawProd> raw;
    std::string start_name;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        auto w = split_words(line);
        if (w.empty()) continue;
        auto where = path + ":" + std::to_string(line_no) + ": ";
        if (w[0] == "%terminal") {
            if (w.size() != 3 || !is_number(w[1])) die(where + "expected %terminal CODE NAME");
            int code = std::stoi(w[1]);
            if (code < 0 || code >= kMaxTerminals - 1) die(where + "terminal code out of range");
            if (terminals.count(code)) die(where + "terminal code given twice");
            terminals[code] = w[2];
        } else if (w[0] == "%start") {
            if (w.size() != 2) die(where + "expected %start NAME");
            start_name = w[1];
        } else if (w[0] == "%expect-sr" || w[0] == "%expect-rr") {
            if (w.size() != 2 || !is_number(w[1])) die(where + "expected a count");
            (w[0] == "%expect-sr" ? g.expect_sr : g.expect_rr) = std::stoi(w[1]);
        } else if (w[0] == "%start-state") {
            if (w.size() < 4 || !is_number(w[1]) || !is_number(w[2]) || !is_number(w[3]))
                die(where + "expected %start-state SLOT PRODUCTION DOT description");
            Grammar::StartRole role{std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), ""};
            if (role.slot < 0 || role.slot > 9) die(where + "start-state slot out of range");
            for (size_t i = 4; i < w.size(); ++i) role.what += (i > 4 ? " " : "") + w[i];
            g.start_roles.push_back(role);
        } else if (w[0] == "%conflict") {
            if (w.size() < 4 || (w[1] != "sr" && w[1] != "rr")) die(where + "expected %conflict sr|rr TERMINAL PRODUCTIONS");
            std::string key;
            for (size_t i = 1; i < w.size(); ++i) key += (i > 1 ? " " : "") + w[i];
            g.pinned.push_back({key, line_no});
        } else if (is_number(w[0])) {
            if (w.size() < 4 || w[2] != ":") die(where + "expected NUMBER lhs : symbols");
            RawProd p{std::stoi(w[0]), w[1], {}, line_no};
            p.rhs.assign(w.begin() + 3, w.end());
            raw.push_back(std::move(p));
        } else {
            die(where + "unknown line");
        }
    }
    if (terminals.empty()) die("no terminals");
    if (start_name.empty()) die("no %start");
    int max_code = terminals.rbegin()->first;
    g.terminal_count = max_code + 1;
    g.end_marker = g.terminal_count;
    g.names.assign(g.terminal_count + 1, "");
    g.terminal_code.assign(g.terminal_count + 1, -1);
    for (int c = 0; c < g.terminal_count; ++c) {
        auto it = terminals.find(c);
        if (it == terminals.end()) die("terminal code " + std::to_string(c) + " missing");
        g.names[c] = it->second;
        g.terminal_code[c] = c;
        if (g.by_name.count(it->second)) die("terminal name given twice: " + it->second);
        g.by_name[it->second] = c;
    }
    g.names[g.end_marker] = "$end";
    // Nonterminals in order of first appearance as a left-hand side.
    for (auto& p : raw) {
        if (g.by_name.count(p.lhs)) {
            if (g.is_terminal(g.by_name[p.lhs])) die("line " + std::to_string(p.line) + ": terminal on the left");
            continue;
        }
        g.by_name[p.lhs] = static_cast<int>(g.names.size());
        g.names.push_back(p.lhs);
    }
    std::sort(raw.begin(), raw.end(), [](const RawProd& a, const RawProd& b) { return a.number < b.number; });
    for (size_t i = 0; i < raw.size(); ++i) {
        auto& r = raw[i];
        if (i > 0 && raw[i - 1].number == r.number) die("production number given twice: " + std::to_string(r.number));
        Production p;
        p.number = r.number;
        p.lhs = g.by_name[r.lhs];
        p.line = r.line;
        for (auto& s : r.rhs) {
            auto it = g.by_name.find(s);
            if (it == g.by_name.end()) die("line " + std::to_string(r.line) + ": unknown symbol " + s);
            if (it->second == g.end_marker) die("line " + std::to_string(r.line) + ": $end used");
            p.rhs.push_back(it->second);
        }
        g.prods.push_back(std::move(p));
    }
    auto st = g.by_name.find(start_name);
    if (st == g.by_name.end() || g.is_terminal(st->second)) die("start symbol is not a nonterminal");
    g.start_symbol = st->second;
    int start_prods = 0;
    for (auto& p : g.prods) {
        if (p.lhs == g.start_symbol) ++start_prods;
        for (int s : p.rhs)
            if (s == g.start_symbol) die("the start symbol appears on a right-hand side");
    }
    if (start_prods != 1) die("the start symbol needs exactly one production");
    return g;
}

struct Lr0State {
    std::vector<int> kernel;           // item ids, sorted
    std::vector<int> closure;          // item ids, kernel first
    std::map<int, int> trans;          // symbol -> state
    std::map<int, TermSet> la;         // kernel item -> look-ahead set
};

struct Builder {
    const Grammar& g;
    std::vector<int> item_base;        // production index -> first item id
    std::vector<int> item_prod, item_dot;
    std::vector<std::vector<int>> prods_of;  // nonterminal -> production indices
    std::vector<TermSet> first;        // per symbol
    std::vector<Lr0State> states;
    std::map<std::vector<int>, int> state_of_kernel;

    explicit Builder(const Grammar& gr) : g(gr) {
        for (size_t p = 0; p < g.prods.size(); ++p) {
            item_base.push_back(static_cast<int>(item_prod.size()));
            for (size_t d = 0; d <= g.prods[p].rhs.size(); ++d) {
                item_prod.push_back(static_cast<int>(p));
                item_dot.push_back(static_cast<int>(d));
            }
        }
        prods_of.assign(g.names.size(), {});
        for (size_t p = 0; p < g.prods.size(); ++p) prods_of[g.prods[p].lhs].push_back(static_cast<int>(p));
        for (size_t s = g.end_marker + 1; s < g.names.size(); ++s)
            if (prods_of[s].empty()) die("nonterminal without productions: " + g.names[s]);
        compute_first();
    }

    void compute_first() {
        first.assign(g.names.size(), TermSet());
        for (int t = 0; t <= g.end_marker; ++t) first[t].set(t);
        for (auto& p : g.prods)
            if (p.rhs.empty()) die("empty production " + std::to_string(p.number) + " is not supported");
        bool changed = true;
        while (changed) {
            changed = false;
            for (auto& p : g.prods) {
                TermSet n = first[p.lhs] | first[p.rhs[0]];
                if (n != first[p.lhs]) { first[p.lhs] = n; changed = true; }
            }
        }
    }

    int next_symbol(int item) const {
        const auto& p = g.prods[item_prod[item]];
        int d = item_dot[item];
        return d < static_cast<int>(p.rhs.size()) ? p.rhs[d] : -1;
    }

    std::vector<int> closure_of(const std::vector<int>& kernel) const {
        std::vector<int> out = kernel;
        std::vector<bool> added(g.names.size(), false);
        for (size_t i = 0; i < out.size(); ++i) {
            int x = next_symbol(out[i]);
            if (x < 0 || g.is_terminal(x) || added[x]) continue;
            added[x] = true;
            for (int p : prods_of[x]) out.push_back(item_base[p]);
        }
        return out;
    }

    int add_state(std::vector<int> kernel) {
        std::sort(kernel.begin(), kernel.end());
        auto it = state_of_kernel.find(kernel);
        if (it != state_of_kernel.end()) return it->second;
        int id = static_cast<int>(states.size());
        state_of_kernel[kernel] = id;
        Lr0State s;
        s.kernel = kernel;
        s.closure = closure_of(kernel);
        states.push_back(std::move(s));
        return id;
    }

    void build_lr0() {
        int start_prod = prods_of[g.start_symbol][0];
        add_state({item_base[start_prod]});
        for (size_t i = 0; i < states.size(); ++i) {
            std::map<int, std::vector<int>> by_symbol;
            for (int item : states[i].closure) {
                int x = next_symbol(item);
                if (x >= 0) by_symbol[x].push_back(item + 1);
            }
            for (auto& [sym, kern] : by_symbol) {
                int t = add_state(kern);
                states[i].trans[sym] = t;
            }
        }
    }

    // LALR(1) look-aheads by propagation to a fixed point: the look-aheads of
    // each state's kernel are closed over its items and carried along every
    // transition into the kernels of the successor states.
    void compute_lookaheads() {
        int start_prod = prods_of[g.start_symbol][0];
        for (auto& s : states)
            for (int k : s.kernel) s.la[k] = TermSet();
        TermSet end_set;
        end_set.set(g.end_marker);
        states[0].la[item_base[start_prod]] = end_set;
        std::vector<TermSet> la(item_prod.size());
        bool changed = true;
        while (changed) {
            changed = false;
            for (auto& s : states) {
                for (int item : s.closure) la[item].reset();
                for (int k : s.kernel) la[k] = s.la[k];
                bool inner = true;
                while (inner) {
                    inner = false;
                    for (int item : s.closure) {
                        int x = next_symbol(item);
                        if (x < 0 || g.is_terminal(x)) continue;
                        const auto& p = g.prods[item_prod[item]];
                        size_t d = item_dot[item];
                        TermSet add = d + 1 < p.rhs.size() ? first[p.rhs[d + 1]] : la[item];
                        for (int q : prods_of[x]) {
                            TermSet n = la[item_base[q]] | add;
                            if (n != la[item_base[q]]) { la[item_base[q]] = n; inner = true; }
                        }
                    }
                }
                for (int item : s.closure) {
                    int x = next_symbol(item);
                    if (x < 0) continue;
                    auto& target = states[s.trans.at(x)].la[item + 1];
                    TermSet n = target | la[item];
                    if (n != target) { target = n; changed = true; }
                }
            }
        }
    }
};

std::string item_text(const Grammar& g, const Builder& b, int item) {
    const auto& p = g.prods[b.item_prod[item]];
    std::string s = std::to_string(p.number) + " " + g.names[p.lhs] + " :";
    for (size_t i = 0; i <= p.rhs.size(); ++i) {
        if (static_cast<int>(i) == b.item_dot[item]) s += " .";
        if (i < p.rhs.size()) s += " " + g.names[p.rhs[i]];
    }
    return s;
}

struct Conflict {
    std::string kind;       // "sr" or "rr"
    int lr_state;
    int terminal;
    std::vector<int> reduce_numbers;  // production numbers of the competing reductions
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    if (!out) die("cannot write " + path);
    out << text;
    if (!out) die("cannot write " + path);
}

template <typename T>
std::string array_text(const std::vector<T>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i % 16 == 0) s += "\n   ";
        s += " " + std::to_string(v[i]) + ",";
    }
    return s + "\n";
}

std::string c_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) die("usage: vc_grammar_gen <grammar file> <output folder>");
    const std::string out_dir = argv[2];
    Grammar g = read_grammar(argv[1]);
    Builder b(g);
    b.build_lr0();
    b.compute_lookaheads();

    const int nstates = static_cast<int>(b.states.size());
    const int nprods = static_cast<int>(g.prods.size());

    // Actions after conflict resolution.
    struct Actions {
        std::map<int, int> shift;                  // terminal -> LR state
        std::map<int, int> reduce;                 // terminal -> production index
        std::set<int> reductions;                  // production indices reduced here
    };
    std::vector<Actions> act(nstates);
    std::vector<Conflict> conflicts;
    int sr_count = 0, rr_count = 0;
    for (int s = 0; s < nstates; ++s) {
        auto& st = b.states[s];
        std::vector<int> complete;
        for (int k : st.kernel)
            if (b.next_symbol(k) < 0) complete.push_back(k);
        for (int t = 0; t <= g.end_marker; ++t) {
            auto sh = st.trans.find(t);
            std::vector<int> red;  // production indices, ascending = ascending numbers
            for (int k : complete)
                if (st.la.at(k).test(t)) red.push_back(b.item_prod[k]);
            std::sort(red.begin(), red.end());
            if (sh != st.trans.end()) {
                act[s].shift[t] = sh->second;
                if (!red.empty()) {
                    Conflict c{"sr", s, t, {}};
                    for (int p : red) c.reduce_numbers.push_back(g.prods[p].number);
                    conflicts.push_back(c);
                    ++sr_count;
                }
            } else if (!red.empty()) {
                act[s].reduce[t] = red[0];
                act[s].reductions.insert(red[0]);
            }
            if (red.size() >= 2) {
                Conflict c{"rr", s, t, {}};
                for (int p : red) c.reduce_numbers.push_back(g.prods[p].number);
                conflicts.push_back(c);
                rr_count += static_cast<int>(red.size()) - 1;
            }
        }
    }

    // Check the conflicts against the pinned list (a multiset of keys).
    auto key_of = [&](const Conflict& c) {
        std::string k = c.kind + " " + g.names[c.terminal];
        for (int n : c.reduce_numbers) k += " " + std::to_string(n);
        return k;
    };
    std::multiset<std::string> found, pinned;
    for (auto& c : conflicts) found.insert(key_of(c));
    for (auto& p : g.pinned) pinned.insert(p.key);
    std::vector<std::string> unexpected, missing;
    {
        auto f = found, pn = pinned;
        for (auto& k : found) {
            auto it = pn.find(k);
            if (it != pn.end()) pn.erase(it); else unexpected.push_back(k);
        }
        for (auto& k : pn) missing.push_back(k);
    }

    // State numbering.
    std::vector<int> shift_no(nstates, 0), look_no(nstates, 0), entry_state(nstates, 0);
    std::vector<int> single_reduce(nstates, -1);
    int next = nprods + 1;
    std::vector<int> shift_lr;  // shift state order -> LR state
    for (int s = 0; s < nstates; ++s) {
        if (!act[s].shift.empty()) { shift_no[s] = next++; shift_lr.push_back(s); }
    }
    const int first_shift = nprods + 1, last_shift = next - 1;
    std::vector<int> look_lr;
    for (int s = 0; s < nstates; ++s) {
        bool has_shift = !act[s].shift.empty();
        if (act[s].reductions.empty()) {
            if (!has_shift) die("LR state " + std::to_string(s) + " has no action");
            entry_state[s] = shift_no[s];
        } else if (!has_shift && act[s].reductions.size() == 1) {
            single_reduce[s] = *act[s].reductions.begin();
            entry_state[s] = single_reduce[s] + 1;
        } else {
            look_no[s] = next++;
            look_lr.push_back(s);
            entry_state[s] = look_no[s];
        }
    }
    const int first_look = last_shift + 1, last_look = next - 1;
    const int state_count = next;
    if (state_count > 32767) die("too many states for 16-bit tables");

    // Terminal lists.
    std::vector<int> state_index(state_count, 0);
    std::vector<int> entry_terminal, entry_next;
    std::vector<int> typedef_state(state_count, 0);
    int typedef_code = -1;
    if (g.by_name.count("LR_TYPEDEF_TOKX")) typedef_code = g.by_name.at("LR_TYPEDEF_TOKX");
    // Entry 0 is a closing entry that the stop state and the reduce states
    // point at, so that no index is out of range.
    entry_terminal.push_back(0);
    entry_next.push_back(0);
    for (int s : shift_lr) {
        int no = shift_no[s];
        state_index[no] = static_cast<int>(entry_terminal.size());
        for (auto& [t, to] : act[s].shift) {
            if (g.terminal_code[t] <= 0) die("terminal code 0 or the end marker cannot be shifted");
            entry_terminal.push_back(g.terminal_code[t]);
            entry_next.push_back(entry_state[to]);
            if (t == typedef_code) typedef_state[no] = 1;
        }
        entry_terminal.push_back(0);
        entry_next.push_back(0);
    }
    std::vector<int> default_reduce(nstates, -1);
    for (int s : look_lr) {
        int no = look_no[s];
        state_index[no] = static_cast<int>(entry_terminal.size());
        std::map<int, int> votes;
        for (auto& [t, p] : act[s].reduce) votes[p]++;
        int def = -1, best = -1;
        for (auto& [p, n] : votes)
            if (n > best) { best = n; def = p; }
        default_reduce[s] = def;
        for (int t = 1; t < g.terminal_count; ++t) {
            auto sh = act[s].shift.find(t);
            if (sh != act[s].shift.end()) {
                entry_terminal.push_back(g.terminal_code[t]);
                entry_next.push_back(shift_no[s]);
                if (t == typedef_code) typedef_state[no] = 1;
                continue;
            }
            auto rd = act[s].reduce.find(t);
            if (rd != act[s].reduce.end() && rd->second != def) {
                entry_terminal.push_back(g.terminal_code[t]);
                entry_next.push_back(rd->second + 1);
            }
        }
        entry_terminal.push_back(0);
        entry_next.push_back(def + 1);
    }

    // Goto lists, one per production, keyed by the shift state stacked where
    // the right-hand side began.
    std::vector<int> goto_from, goto_to;
    std::vector<int> prod_goto_index(nprods, 0);
    for (int p = 0; p < nprods; ++p) {
        int lhs = g.prods[p].lhs;
        int first_item = b.item_base[p];
        std::vector<std::pair<int, int>> pairs;
        for (int s = 0; s < nstates; ++s) {
            const auto& cl = b.states[s].closure;
            if (std::find(cl.begin(), cl.end(), first_item) == cl.end()) continue;
            if (shift_no[s] == 0) die("a state that begins a production has no shift state");
            if (!b.states[s].trans.count(lhs)) continue;  // the start symbol: reducing it stops
            pairs.emplace_back(shift_no[s], entry_state[b.states[s].trans.at(lhs)]);
        }
        std::map<int, int> votes;
        for (auto& pr : pairs) votes[pr.second]++;
        int def = 0, best = 0;
        for (auto& [to, n] : votes)
            if (n > best) { best = n; def = to; }
        prod_goto_index[p] = static_cast<int>(goto_from.size());
        for (auto& pr : pairs) {
            if (pr.second == def) continue;
            goto_from.push_back(pr.first);
            goto_to.push_back(pr.second);
        }
        goto_from.push_back(0);
        goto_to.push_back(def);
    }
    for (int p = 0; p < nprods; ++p) state_index[p + 1] = prod_goto_index[p];

    // Start states: each found by an item that only the state of that role
    // has in its kernel.
    int start_states[10] = {0};
    std::string start_report;
    for (auto& role : g.start_roles) {
        int p = -1;
        for (int i = 0; i < nprods; ++i)
            if (g.prods[i].number == role.prod) p = i;
        if (p < 0 || role.dot > static_cast<int>(g.prods[p].rhs.size()))
            die("production for the start state of " + role.what + " is missing");
        int item = b.item_base[p] + role.dot;
        int found_state = -1;
        for (int s = 0; s < nstates; ++s) {
            auto& k = b.states[s].kernel;
            if (std::find(k.begin(), k.end(), item) != k.end()) {
                if (found_state >= 0) die("two states qualify as the start state of " + role.what);
                found_state = s;
            }
        }
        if (found_state < 0) die("no start state for " + role.what);
        start_states[role.slot] = entry_state[found_state];
        start_report += "  slot " + std::to_string(role.slot) + ": state " + std::to_string(start_states[role.slot]) +
                        "  " + role.what + "  [" + item_text(g, b, item) + "]\n";
    }

    // Per reduce state.
    std::vector<int> rhs_len(nprods + 1, 0), prod_no(nprods + 1, 0);
    int max_len = 0;
    for (int p = 0; p < nprods; ++p) {
        rhs_len[p + 1] = static_cast<int>(g.prods[p].rhs.size());
        prod_no[p + 1] = g.prods[p].number;
        max_len = std::max(max_len, rhs_len[p + 1]);
    }
    int start_prod_number = g.prods[b.prods_of[g.start_symbol][0]].number;

    // Report.
    std::ostringstream rep;
    int nonterminals = static_cast<int>(g.names.size()) - g.end_marker - 1;
    int typedef_count = 0;
    for (int v : typedef_state) typedef_count += v;
    rep << "C grammar tables\n\n";
    rep << "productions: " << nprods << "\n";
    rep << "nonterminals: " << nonterminals << "\n";
    rep << "terminals: " << g.terminal_count << "\n";
    rep << "LR(0) states: " << nstates << "\n";
    rep << "table states: " << state_count << " (0 stop; reduce 1.." << nprods << "; shift " << first_shift << ".."
        << last_shift << "; look-ahead " << first_look << ".." << last_look << ")\n";
    rep << "bottom state: " << shift_no[0] << "\n";
    rep << "terminal entries: " << entry_terminal.size() << "\n";
    rep << "goto entries: " << goto_from.size() << "\n";
    rep << "typedef states: " << typedef_count << "\n";
    rep << "longest right-hand side: " << max_len << "\n\n";
    rep << "conflicts: " << sr_count << " shift/reduce, " << rr_count << " reduce/reduce\n";
    rep << "resolved conflicts (shift over reduce; the lower production between reductions):\n";
    for (auto& c : conflicts) {
        rep << "  " << key_of(c) << "  (LR state " << c.lr_state << ", "
            << (c.kind == "sr" ? "shift" : "reduce " + std::to_string(c.reduce_numbers[0])) << ")\n";
    }
    rep << "\nstart states:\n" << start_report;
    rep << "\nLR states:\n";
    for (int s = 0; s < nstates; ++s) {
        rep << "state " << s << " -> " << entry_state[s];
        if (shift_no[s] && look_no[s]) rep << " (shift " << shift_no[s] << ")";
        rep << "\n";
        for (int k : b.states[s].kernel) rep << "    " << item_text(g, b, k) << "\n";
    }
    write_file(out_dir + "/gram_report.txt", rep.str());

    bool failed = false;
    for (auto& k : unexpected) {
        std::fprintf(stderr, "vc_grammar_gen: conflict not in the pinned list: %s\n", k.c_str());
        failed = true;
    }
    for (auto& k : missing) {
        std::fprintf(stderr, "vc_grammar_gen: pinned conflict no longer found: %s\n", k.c_str());
        failed = true;
    }
    if (g.expect_sr >= 0 && g.expect_sr != sr_count) {
        std::fprintf(stderr, "vc_grammar_gen: %d shift/reduce conflicts, expected %d\n", sr_count, g.expect_sr);
        failed = true;
    }
    if (g.expect_rr >= 0 && g.expect_rr != rr_count) {
        std::fprintf(stderr, "vc_grammar_gen: %d reduce/reduce conflicts, expected %d\n", rr_count, g.expect_rr);
        failed = true;
    }
    if (failed) {
        std::fprintf(stderr, "vc_grammar_gen: see %s/gram_report.txt\n", out_dir.c_str());
        return 1;
    }

    // zuro.cfg: ten decimal integers, each followed by one blank, no line end.
    std::string zuro;
    for (int v : start_states) zuro += std::to_string(v) + " ";
    write_file(out_dir + "/zuro.cfg", zuro);

    // Header.
    std::ostringstream h;
    h << "// Generated by vc_grammar_gen from c_grammar.gram. Do not edit.\n#pragma once\n\n#include <cstdint>\n\n";
    h << "constexpr int GRAM_STATE_COUNT = " << state_count << ";\n";
    h << "constexpr int GRAM_FIRST_REDUCE_STATE = 1;\n";
    h << "constexpr int GRAM_LAST_REDUCE_STATE = " << nprods << ";\n";
    h << "constexpr int GRAM_FIRST_SHIFT_STATE = " << first_shift << ";\n";
    h << "constexpr int GRAM_LAST_SHIFT_STATE = " << last_shift << ";\n";
    h << "constexpr int GRAM_FIRST_LOOKAHEAD_STATE = " << first_look << ";\n";
    h << "constexpr int GRAM_LAST_LOOKAHEAD_STATE = " << last_look << ";\n";
    h << "constexpr int GRAM_BOTTOM_STATE = " << shift_no[0] << ";\n";
    h << "constexpr int GRAM_ENTRY_COUNT = " << entry_terminal.size() << ";\n";
    h << "constexpr int GRAM_GOTO_COUNT = " << goto_from.size() << ";\n";
    h << "constexpr int GRAM_PRODUCTION_COUNT = " << nprods << ";\n";
    h << "constexpr int GRAM_START_PRODUCTION = " << start_prod_number << ";\n";
    h << "constexpr int GRAM_TERMINAL_COUNT = " << g.terminal_count << ";\n";
    h << "constexpr int GRAM_CONFLICT_COUNT = " << conflicts.size() << ";\n";
    h << "constexpr int GRAM_SR_CONFLICTS = " << sr_count << ";\n";
    h << "constexpr int GRAM_RR_CONFLICTS = " << rr_count << ";\n\n";
    h << "extern const std::int16_t g_gram_state_index[GRAM_STATE_COUNT];\n";
    h << "extern const std::int16_t g_gram_entry_terminal[GRAM_ENTRY_COUNT];\n";
    h << "extern const std::int16_t g_gram_entry_next[GRAM_ENTRY_COUNT];\n";
    h << "extern const std::int16_t g_gram_goto_from[GRAM_GOTO_COUNT];\n";
    h << "extern const std::int16_t g_gram_goto_to[GRAM_GOTO_COUNT];\n";
    h << "extern const std::uint8_t g_gram_rhs_length[GRAM_LAST_REDUCE_STATE + 1];\n";
    h << "extern const std::int16_t g_gram_production[GRAM_LAST_REDUCE_STATE + 1];\n";
    h << "extern const std::int16_t g_gram_typedef_state[GRAM_STATE_COUNT];\n";
    h << "// The start states as the generator found them (the ten values of zuro.cfg).\n";
    h << "extern const std::int32_t g_gram_compiled_start_states[10];\n";
    h << "// Terminal names by code, and the text of each production by reduce state.\n";
    h << "extern const char* const g_gram_terminal_name[GRAM_TERMINAL_COUNT];\n";
    h << "extern const char* const g_gram_production_text[GRAM_LAST_REDUCE_STATE + 1];\n";
    h << "// The resolved conflicts: \"sr TERMINAL PRODUCTIONS\" or \"rr TERMINAL PRODUCTIONS\".\n";
    h << "extern const char* const g_gram_conflicts[GRAM_CONFLICT_COUNT + 1];\n";
    write_file(out_dir + "/gram_tables.h", h.str());

    std::ostringstream c;
    c << "// Generated by vc_grammar_gen from c_grammar.gram. Do not edit.\n#include \"gram_tables.h\"\n\n";
    c << "const std::int16_t g_gram_state_index[GRAM_STATE_COUNT] = {" << array_text(state_index) << "};\n\n";
    c << "const std::int16_t g_gram_entry_terminal[GRAM_ENTRY_COUNT] = {" << array_text(entry_terminal) << "};\n\n";
    c << "const std::int16_t g_gram_entry_next[GRAM_ENTRY_COUNT] = {" << array_text(entry_next) << "};\n\n";
    c << "const std::int16_t g_gram_goto_from[GRAM_GOTO_COUNT] = {" << array_text(goto_from) << "};\n\n";
    c << "const std::int16_t g_gram_goto_to[GRAM_GOTO_COUNT] = {" << array_text(goto_to) << "};\n\n";
    c << "const std::uint8_t g_gram_rhs_length[GRAM_LAST_REDUCE_STATE + 1] = {" << array_text(rhs_len) << "};\n\n";
    c << "const std::int16_t g_gram_production[GRAM_LAST_REDUCE_STATE + 1] = {" << array_text(prod_no) << "};\n\n";
    c << "const std::int16_t g_gram_typedef_state[GRAM_STATE_COUNT] = {" << array_text(typedef_state) << "};\n\n";
    c << "const std::int32_t g_gram_compiled_start_states[10] = {";
    for (int v : start_states) c << v << ", ";
    c << "};\n\n";
    c << "const char* const g_gram_terminal_name[GRAM_TERMINAL_COUNT] = {\n";
    for (int t = 0; t < g.terminal_count; ++t) c << "    " << c_string(g.names[t]) << ",\n";
    c << "};\n\n";
    c << "const char* const g_gram_production_text[GRAM_LAST_REDUCE_STATE + 1] = {\n    \"\",\n";
    for (int p = 0; p < nprods; ++p) {
        std::string s = std::to_string(g.prods[p].number) + " " + g.names[g.prods[p].lhs] + " :";
        for (int x : g.prods[p].rhs) s += " " + g.names[x];
        c << "    " << c_string(s) << ",\n";
    }
    c << "};\n\n";
    c << "const char* const g_gram_conflicts[GRAM_CONFLICT_COUNT + 1] = {\n";
    for (auto& cf : conflicts) c << "    " << c_string(key_of(cf)) << ",\n";
    c << "    nullptr,\n};\n";
    write_file(out_dir + "/gram_tables.cpp", c.str());
    return 0;
}
