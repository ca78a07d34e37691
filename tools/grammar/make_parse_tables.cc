// Makes the parser's tables from the grammar file: the LR(0) states, the
// lookaheads of their reductions from the follow sets (SLR(1)), the
// conflicts settled by precedence, each state written compressed as the
// parser reads it (its own records, then one `any` record: its most common
// reduction, or an error).  A conflict that precedence does not settle
// stops it with a message: the grammar must then change.
//
//   make_parse_tables GRAMMAR OUTPUT     (OUTPUT "-": standard output)
//
// States are numbered as they are found: from each state in turn, the
// symbols after a dot in the order its items list them, an item list
// being the kernel followed by the closure's rules in rule order.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "grammar_file.h"

namespace {

using kalo::grammar::grammar;

// Builds an SLR(1) parser's tables in memory and prints them as a C++ header. The grammar passes
// through lr0_states and follow_sets into make_automaton, which fills one action per state and
// terminal, and write_tables then compresses and formats the rows. States, rules and symbols are
// plain ints that index the grammar's and automaton's vectors, so their order must not change
// between the steps. A conflict left open throws a grammar_error, which main reports before it
// touches the output.
struct item {
    int rule;
    int dot;
    bool operator<(const item& o) const { return rule != o.rule ? rule < o.rule : dot < o.dot; }
    bool operator==(const item& o) const { return rule == o.rule && dot == o.dot; }
};

struct state {
    std::vector<item> kernel;
    std::vector<item> items;                // the kernel, then the closure
    // Holds both shifts and gotos: a terminal's entry becomes a shift action, a nonterminal's a
    // goto record.
    std::vector<std::pair<int, int>> next;  // symbol, state: in the order of items
};

enum class act { none, shift, reduce, accept };
struct action {
    act kind = act::none;
    // The target state of a shift or the rule number of a reduction; 0 and unused for the other
    // kinds.
    int arg = 0;
};

struct automaton {
    std::vector<state> states;
    std::vector<std::vector<action>> actions;  // by state, by terminal
};

// Gives -1 for an item whose dot is at the end, which is how the callers recognise a reduction;
// symbol numbers start at 0, so the two cannot be confused.
int after_dot(const grammar& g, const item& it) {
    const auto& rhs = g.rules[static_cast<std::size_t>(it.rule)].rhs;
    return it.dot < static_cast<int>(rhs.size()) ? rhs[static_cast<std::size_t>(it.dot)] : -1;
}

std::vector<item> closure(const grammar& g, const std::vector<item>& kernel) {
    std::vector<item> items = kernel;
    // The list grows while it is walked, so the loop goes by index: push_back may move the items
    // and would invalidate an iterator. It ends because a rule joins at most once with its dot at
    // 0.
    for (std::size_t i = 0; i < items.size(); i++) {
        int s = after_dot(g, items[i]);
        if (s < 0 || g.is_terminal(s)) {
            continue;
        }
        for (std::size_t r = 1; r < g.rules.size(); r++) {
            item fresh{static_cast<int>(r), 0};
            if (g.rules[r].lhs == s && std::find(items.begin(), items.end(), fresh) == items.end()) {
                items.push_back(fresh);
            }
        }
    }
    return items;
}

std::vector<state> lr0_states(const grammar& g) {
    std::vector<state> states;
    // Keyed by set, so kernels with the same items in another order are one state. The state keeps
    // the order in which its kernel was first found, and that order fixes the numbering of what
    // follows.
    std::map<std::set<item>, int> found;
    auto state_of = [&](const std::vector<item>& kernel) {
        std::set<item> key(kernel.begin(), kernel.end());
        // The size before the push is the new state's number; for a known kernel emplace leaves
        // the stored number alone.
        auto [at, fresh] = found.emplace(key, static_cast<int>(states.size()));
        if (fresh) {
            states.push_back(state{kernel, closure(g, kernel), {}});
        }
        return at->second;
    };
    // Makes state 0, with the dot before the start symbol.
    state_of({item{0, 0}});
    // New states are appended during the walk and get their turn later; the loop ends when no
    // state yields an unseen kernel.
    for (std::size_t s = 0; s < states.size(); s++) {
        std::vector<int> order;
        for (const item& it : states[s].items) {
            int x = after_dot(g, it);
            if (x >= 0 && std::find(order.begin(), order.end(), x) == order.end()) {
                order.push_back(x);
            }
        }
        for (int x : order) {
            std::vector<item> kernel;
            for (const item& it : states[s].items) {
                if (after_dot(g, it) == x) {
                    kernel.push_back(item{it.rule, it.dot + 1});
                }
            }
            // Kept apart from the next line, since state_of may grow `states` and move its
            // elements: states[s] must be looked up after the call, not before.
            int target = state_of(kernel);
            states[s].next.emplace_back(x, target);
        }
    }
    return states;
}

// The terminals that may follow each nonterminal, by the usual fixed point
// over first sets; `nullable` for rules with an empty right side.
std::vector<std::set<int>> follow_sets(const grammar& g) {
    const int terminals = static_cast<int>(g.terminals.size());
    const int n = g.symbol_count();
    std::vector<std::set<int>> first(static_cast<std::size_t>(n));
    std::vector<bool> nullable(static_cast<std::size_t>(n), false);
    // A terminal's first set is itself, so the loops below can treat both kinds of symbol alike.
    for (int t = 0; t < terminals; t++) {
        first[static_cast<std::size_t>(t)].insert(t);
    }
    std::vector<std::set<int>> follow(static_cast<std::size_t>(n));
    follow[static_cast<std::size_t>(g.rules[0].rhs[0])].insert(0);  // the end of the input
    // The sets and flags only grow and are bounded, so a round without change must come. `add` may
    // be given one set as both arguments, as for a rule that begins with its own left side:
    // inserting what is there already changes nothing and keeps the iterators valid.
    for (bool changed = true; changed;) {
        changed = false;
        auto add = [&](std::set<int>& to, const std::set<int>& from) {
            for (int x : from) {
                changed |= to.insert(x).second;
            }
        };
        // Rule 0 is left out because its left side is -1 and cannot index the sets; its effect on
        // follow is the end marker inserted above.
        for (std::size_t r = 1; r < g.rules.size(); r++) {
            const auto& rule = g.rules[r];
            auto lhs = static_cast<std::size_t>(rule.lhs);
            // Stays true for an empty right side, which is how the first nullable symbols are
            // found. Otherwise the walk goes on past a symbol only while it can vanish.
            bool all_nullable = true;
            for (int s : rule.rhs) {
                add(first[lhs], first[static_cast<std::size_t>(s)]);
                if (!nullable[static_cast<std::size_t>(s)]) {
                    all_nullable = false;
                    break;
                }
            }
            if (all_nullable && !nullable[lhs]) {
                nullable[lhs] = true;
                changed = true;
            }
            for (std::size_t i = 0; i < rule.rhs.size(); i++) {
                auto s = static_cast<std::size_t>(rule.rhs[i]);
                if (g.is_terminal(rule.rhs[i])) {
                    continue;
                }
                // In s -> a b c with b nullable, follow(a) receives first(b) and first(c); if c is
                // nullable too, it also receives follow(s), as a can then end the rule.
                bool rest_nullable = true;
                for (std::size_t j = i + 1; j < rule.rhs.size() && rest_nullable; j++) {
                    auto t = static_cast<std::size_t>(rule.rhs[j]);
                    add(follow[s], first[t]);
                    rest_nullable = nullable[t];
                }
                if (rest_nullable) {
                    add(follow[s], follow[lhs]);
                }
            }
        }
    }
    return follow;
}

// A shift on `t` against a reduction by `r`: the higher level wins, and on
// one level the reduction (every level groups to the left).
act settle(const grammar& g, int t, int r, int state) {
    int rule_level = g.rules[static_cast<std::size_t>(r)].prec_level;
    int token_level = g.level[static_cast<std::size_t>(t)];
    // Both sides need a level, else there is nothing to compare and the whole run stops.
    if (rule_level < 0 || token_level < 0) {
        throw kalo::grammar::grammar_error("state " + std::to_string(state) + ": shift of " + g.name(t) +
                                           " against rule " + g.rules[static_cast<std::size_t>(r)].name +
                                           ", which no precedence settles");
    }
    // With plus at level 0 and star at 1, after `e plus e` a star is shifted (1 > 0), while
    // another plus reduces (0 > 0 fails), giving (a+b)+c.
    return token_level > rule_level ? act::shift : act::reduce;
}

automaton make_automaton(const grammar& g) {
    automaton a{lr0_states(g), {}};
    const auto follow = follow_sets(g);
    const int terminals = static_cast<int>(g.terminals.size());
    for (std::size_t s = 0; s < a.states.size(); s++) {
        std::vector<action> row(static_cast<std::size_t>(terminals));
        // Shifts go in before any reduction, so that a reduction finds the shift it competes with
        // in the cell.
        for (auto [x, target] : a.states[s].next) {
            if (g.is_terminal(x)) {
                row[static_cast<std::size_t>(x)] = {act::shift, target};
            }
        }
        for (const item& it : a.states[s].items) {
            if (after_dot(g, it) >= 0) {
                continue;
            }
            // Acceptance takes the column of terminal 0, the end of the input, instead of a
            // reduction by rule 0.
            if (it.rule == 0) {
                row[0] = {act::accept, 0};
                continue;
            }
            for (int t : follow[static_cast<std::size_t>(g.rules[static_cast<std::size_t>(it.rule)].lhs)]) {
                action& cell = row[static_cast<std::size_t>(t)];
                // Precedence is not consulted between two reductions, even when the first one has
                // just won the cell from a shift.
                if (cell.kind == act::reduce) {
                    throw kalo::grammar::grammar_error("state " + std::to_string(s) + ": rules " +
                                                       g.rules[static_cast<std::size_t>(cell.arg)].name + " and " +
                                                       g.rules[static_cast<std::size_t>(it.rule)].name +
                                                       " both reduce on " + g.name(t));
                }
                // A shift that wins stays in the cell, and a further reduction is then weighed
                // against it again. The order of the tests keeps settle, which may throw, from
                // being asked where there is no shift.
                if (cell.kind == act::none ||
                    (cell.kind == act::shift && settle(g, t, it.rule, static_cast<int>(s)) == act::reduce)) {
                    cell = {act::reduce, it.rule};
                }
            }
        }
        a.actions.push_back(row);
    }
    return a;
}

std::string item_text(const grammar& g, const item& it) {
    const auto& r = g.rules[static_cast<std::size_t>(it.rule)];
    std::string text = it.rule == 0 ? std::string("(start) ->") : g.name(r.lhs) + " ->";
    // Runs one step past the last symbol so that a dot at the end is printed too, as in `e -> e
    // plus e .`; rule 0 has no left side to name and gets its own text.
    for (std::size_t i = 0; i <= r.rhs.size(); i++) {
        if (static_cast<int>(i) == it.dot) {
            text += " .";
        }
        if (i < r.rhs.size()) {
            text += " " + g.name(r.rhs[i]);
        }
    }
    return text;
}

// A terminal as the tables name it: a token code, or a class.
std::string column_name(const grammar& g, int t) { return g.terminals[static_cast<std::size_t>(t)]; }

void write_tables(const grammar& g, const automaton& a, std::ostream& out) {
    const int terminals = static_cast<int>(g.terminals.size());
    out << "// The parse tables of the puzzle grammar, made by tools/grammar/make_parse_tables\n"
           "// from src/parse/grammar.txt: edit the grammar, never this file (the test\n"
           "// parse/tables_current makes it again and compares; `make parse-tables`\n"
           "// writes it).\n"
           "#pragma once\n\n"
           "#include \"parse/table_records.h\"\n\n"
           "namespace kalo {\n\n";

    out << "// The parse tables' own symbols, numbered on from the token codes: the\n"
           "// column that stands for every symbol a state does not list (`any`), the\n"
           "// classes, and the nonterminals.\n"
           "enum grammar_symbol : int16_t {\n    any = symbol_count,";
    for (const std::string& t : g.terminals) {
        // Names ending in _t are the token codes, which this enum does not declare again. The size
        // test comes first because size() - 2 would wrap round for a one-letter name.
        if (t.size() < 2 || t.compare(t.size() - 2, 2, "_t") != 0) {
            out << " " << t << ",";
        }
    }
    for (const std::string& n : g.nonterminals) {
        out << " " << n << ",";
    }
    // The enumerators count upwards from `any`, so the last nonterminal plus one bounds them all.
    // There is at least one nonterminal, since read_grammar refuses a grammar without rules.
    out << "\n};\ninline constexpr int grammar_symbol_count = " << g.nonterminals.back() << " + 1;\n\n";

    out << "// The tables' columns in the grammar file's order (its terminals).\n"
           "inline constexpr int16_t grammar_columns[] = {";
    for (int t = 0; t < terminals; t++) {
        out << (t ? ", " : "") << column_name(g, t);
    }
    out << "};\n\n";

    out << "// ORDER rule: the grammar's rules by number, as rule_table holds them.\n"
           "enum grammar_rule : int16_t {\n";
    for (const auto& r : g.rules) {
        out << "    rule_" << r.name << ",\n";
    }
    out << "};\ninline constexpr int rule_count = " << g.rules.size() << ";\n\n";

    out << "// ORDER rule: the length of each rule's right side and its left side (the\n"
           "// start rule's slot: no record reduces by it, acceptance replaces it).\n"
           "inline constexpr rule_record rule_table[rule_count] = {\n";
    for (std::size_t r = 0; r < g.rules.size(); r++) {
        const auto& rule = g.rules[r];
        // Rule 0 has no left side to name, so its slot borrows the start symbol, and its length is
        // written as 0.
        int lhs = r == 0 ? rule.rhs[0] : rule.lhs;
        std::string right;
        for (int s : rule.rhs) {
            right += " " + g.name(s);
        }
        std::string record = "{" + std::to_string(r == 0 ? 0 : rule.rhs.size()) + ", " + g.name(lhs) + "},";
        // Pads to 15 characters to line up the comments, with at least one space after a longer
        // record: `{3, e},` has 7 and gets 8 spaces.
        record.resize(std::max<std::size_t>(record.size() + 1, 15), ' ');
        out << "    " << record << "// rule_" << rule.name << ": " << g.name(lhs) << " ->"
            << (r == 0 ? std::string(" (start)") : right) << "\n";
    }
    out << "};\n\n";

    // Collected apart, because the record count is printed ahead of the table and is known only
    // after the last state.
    std::ostringstream records;
    int action_count = 0;
    for (std::size_t s = 0; s < a.states.size(); s++) {
        const auto& row = a.actions[s];
        std::map<int, int> reductions;
        for (const action& c : row) {
            if (c.kind == act::reduce) {
                reductions[c.arg]++;
            }
        }
        int fallback = -1;  // the reduction that `any` makes
        int most = 0;
        for (auto [rule, n] : reductions) {
            // The map runs in rule order and the test is strict, so a tie goes to the lowest rule
            // number: with rules 4 and 6 on three terminals each, 4 is chosen. This keeps the
            // output the same from run to run.
            if (n > most) {
                fallback = rule;
                most = n;
            }
        }
        const std::string label = std::to_string(s) + ": ";
        for (const item& it : a.states[s].kernel) {
            // Compares addresses, so `it` must stay a reference into the kernel; a copy would
            // never match and the state number would be lost.
            bool first = &it == &a.states[s].kernel.front();
            records << "    // " << (first ? label : std::string(label.size(), ' ')) << item_text(g, it) << "\n";
        }
        std::vector<std::string> mine;
        for (int t = 0; t < terminals; t++) {
            const action& c = row[static_cast<std::size_t>(t)];
            // Both cases are left to the `any` record. In a state with a fallback, a terminal that
            // has no action therefore reduces too; an LR parser then meets the error in a later
            // state, before it shifts that terminal.
            if (c.kind == act::none || (c.kind == act::reduce && c.arg == fallback)) {
                continue;
            }
            const char* kind = c.kind == act::shift    ? "shift_kind"
                               : c.kind == act::reduce ? "reduce_kind"
                                                       : "accept_kind";
            mine.push_back("{" + std::to_string(s) + ", " + column_name(g, t) + ", " + kind + ", " +
                           std::to_string(c.arg) + "},");
        }
        // Comes last, after the exceptions to it. State 7 with fallback 3 ends in `{7, any,
        // reduce_kind, 3},`, and without one in `{7, any, error_kind, 0},`.
        mine.push_back("{" + std::to_string(s) + ", any, " +
                       (fallback >= 0 ? "reduce_kind, " + std::to_string(fallback) : std::string("error_kind, 0")) +
                       "},");
        action_count += static_cast<int>(mine.size());
        std::string line = "   ";
        for (const std::string& r : mine) {
            // Breaks before a record that would take the line past 100 columns. `mine` holds at
            // least the `any` record, so the line left over after the loop is not blank.
            if (line.size() + 1 + r.size() > 100) {
                records << line << "\n";
                line = "   ";
            }
            line += " " + r;
        }
        records << line << "\n";
    }
    out << "// Each state's records, the last for `any`; a state is commented with\n"
           "// its kernel items (what it has just read, before the dot).\n"
           "//   state, symbol, kind, argument\n"
           "inline constexpr int action_record_count = "
        << action_count
        << ";\n"
           "inline constexpr action_record action_table[action_record_count] = {\n"
        << records.str() << "};\n\n";

    std::ostringstream gotos;
    int goto_count = 0;
    // The closing record must carry a state other than that of the last row, or the row would run
    // on into it: it gets 0, or 1 when the last row is state 0's. It is not in goto_count, hence
    // the + 1 in the array's size.
    int last_state = 0;
    for (std::size_t s = 0; s < a.states.size(); s++) {
        bool any_here = false;
        for (auto [x, target] : a.states[s].next) {
            if (!g.is_terminal(x)) {
                gotos << (any_here ? " " : "    ") << "{" << s << ", " << g.name(x) << ", " << target << "},";
                any_here = true;
                goto_count++;
                last_state = static_cast<int>(s);
            }
        }
        if (any_here) {
            gotos << "\n";
        }
    }
    out << "// Each state's gotos, a row running until a record of another state; the\n"
           "// last record only ends the last row.\n"
           "//   state, symbol, target\n"
           "inline constexpr int goto_record_count = "
        << goto_count
        << ";\n"
           "inline constexpr goto_record goto_table[goto_record_count + 1] = {\n"
        << gotos.str() << "    {" << (last_state == 0 ? 1 : 0) << ", no_t, 0},  // ends the last row\n};\n\n";

    out << "inline constexpr int parse_state_count = " << a.states.size() << ";\n\n}  // namespace kalo\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Checking takes one more argument and moves both paths up by one. The exit status is 2 for
    // wrong usage, 1 for a failure or a difference, 0 otherwise.
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::cerr << "usage: make_parse_tables GRAMMAR OUTPUT\n"
                     "       make_parse_tables --check GRAMMAR TABLES\n";
        return 2;
    }
    const std::string grammar_path = argv[check ? 2 : 1];
    const std::string output_path = argv[check ? 3 : 2];
    std::string text;
    // The whole text is made before any output is opened, so a faulty grammar leaves the existing
    // tables as they were.
    try {
        grammar g = kalo::grammar::read_grammar_file(grammar_path);
        std::ostringstream made;
        write_tables(g, make_automaton(g), made);
        text = made.str();
    } catch (const kalo::grammar::grammar_error& e) {
        std::cerr << "make_parse_tables: " << e.what() << "\n";
        return 1;
    }
    if (check) {
        // Binary here and in the write below, so that line ends are not translated and the
        // comparison is byte for byte. A file that cannot be opened counts as a difference.
        std::ifstream in(output_path, std::ios::binary);
        std::ostringstream kept;
        kept << in.rdbuf();
        if (!in || kept.str() != text) {
            std::cerr << "make_parse_tables: " << output_path << " is not what " << grammar_path
                      << " makes: run `make parse-tables` and commit the result\n";
            return 1;
        }
        return 0;
    }
    if (output_path == "-") {
        std::cout << text;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream out(output_path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a write that fails only then is still seen by the test that
    // follows.
    out.close();
    if (!out) {
        std::cerr << "make_parse_tables: cannot write " << output_path << "\n";
        return 1;
    }
    return 0;
}
