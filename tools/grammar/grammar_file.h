// Reading the grammar file (src/parse/grammar.txt): its columns, its
// precedence levels and its rules.  Shared by the table maker and the test
// that holds the tables to the grammar.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalo::grammar {

// Turns the grammar text into numbered symbols and rules in two passes. The first gathers
// terminals, precedence levels and rules, with the rules' symbols still held as names; the second
// turns those names into numbers once the whole input is read, so a rule may use a symbol that a
// later line introduces. Terminals and nonterminals share one numbering, terminals first from 0.
// Rule 0 is added ahead of the rules read, and bad input ends in a grammar_error that says where.
struct rule {
    std::string name;  // "start" for rule 0
    // Rule 0 holds -1 here, which is no symbol: it must not go to name() or serve as an index.
    int lhs;           // a nonterminal, numbered after the terminals
    std::vector<int> rhs;
    int prec_level = -1;  // its own level ("prec X"), else that of its last terminal with one
};

struct grammar {
    std::vector<std::string> terminals;     // the first is the end of the input
    std::vector<std::string> nonterminals;  // in order of first use as a left side
    std::vector<int> level;                 // of each terminal or precedence name: -1 for none
    std::map<std::string, int> level_of;    // precedence names that are no terminal, too
    std::vector<rule> rules;                // rules[0]: start -> the first rule's left side

    int symbol_count() const { return static_cast<int>(terminals.size() + nonterminals.size()); }
    bool is_terminal(int s) const { return s < static_cast<int>(terminals.size()); }
    // With 5 terminals, symbol 6 is nonterminals[1].
    const std::string& name(int s) const {
        return is_terminal(s) ? terminals[static_cast<std::size_t>(s)]
                              : nonterminals[static_cast<std::size_t>(s) - terminals.size()];
    }
};

struct grammar_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline grammar read_grammar(std::istream& in, const std::string& where) {
    grammar g;
    std::map<std::string, int> terminal_of;
    std::map<std::string, int> nonterminal_of;
    struct pending {
        std::string name, lhs, prec;
        std::vector<std::string> rhs;
        int line;
    };
    std::vector<pending> rules;
    std::string text;
    int line = 0;
    int levels = 0;
    // Throws on every call, so the code after a failed test need not handle the bad case. It reads
    // `line` by reference, which lets the second pass report a rule's own line.
    auto fail = [&](const std::string& why) -> void {
        throw grammar_error(where + ":" + std::to_string(line) + ": " + why);
    };
    while (std::getline(in, text)) {
        line++;
        std::istringstream words(text.substr(0, text.find('#')));
        std::string keyword;
        if (!(words >> keyword)) {
            continue;
        }
        std::vector<std::string> rest;
        for (std::string w; words >> w;) {
            rest.push_back(w);
        }
        if (keyword == "terminals") {
            for (const std::string& t : rest) {
                if (!terminal_of.emplace(t, static_cast<int>(g.terminals.size())).second) {
                    fail("terminal " + t + " named twice");
                }
                g.terminals.push_back(t);
            }
        } else if (keyword == "left") {
            for (const std::string& t : rest) {
                if (!g.level_of.emplace(t, levels).second) {
                    fail(t + " has two precedence levels");
                }
            }
            // A later `left` line binds tighter: with plus on the first and star on the second,
            // plus has level 0 and star level 1.
            levels++;
        } else if (keyword == "rule") {
            // Missing words become empty strings here, as the shape of the rule is only tested on
            // the next line.
            pending r{rest.size() > 0 ? rest[0] : "", rest.size() > 1 ? rest[1] : "", "", {}, line};
            if (rest.size() < 3 || rest[2] != "->") {
                fail("a rule is: rule NAME LHS -> SYMBOLS [prec X]");
            }
            for (std::size_t i = 3; i < rest.size(); i++) {
                if (rest[i] == "prec") {
                    // In `rule neg e -> minus e prec unary`, prec is word 5 of 7, and 5 + 2 = 7
                    // passes.
                    if (i + 2 != rest.size()) {
                        fail("prec takes one name, at the end of the rule");
                    }
                    r.prec = rest[i + 1];
                    break;
                }
                r.rhs.push_back(rest[i]);
            }
            rules.push_back(r);
            // The size is taken before the insertion, so a new left side gets the next free index;
            // a repeated one leaves the map as it was and is not pushed again.
            nonterminal_of.emplace(r.lhs, static_cast<int>(nonterminal_of.size()));
            if (nonterminal_of.size() > g.nonterminals.size()) {
                g.nonterminals.push_back(r.lhs);
            }
        } else {
            fail("unknown keyword " + keyword);
        }
    }
    if (g.terminals.empty() || rules.empty()) {
        throw grammar_error(where + ": no terminals or no rules");
    }
    const int terminal_count = static_cast<int>(g.terminals.size());
    // Setting `line` first makes a failure here, and the later ones for the same rule, point at
    // that rule.
    auto symbol = [&](const std::string& name, int at) {
        line = at;
        if (auto t = terminal_of.find(name); t != terminal_of.end()) {
            return t->second;
        }
        auto n = nonterminal_of.find(name);
        if (n == nonterminal_of.end()) {
            fail(name + " is neither a terminal nor the left side of a rule");
        }
        return terminal_count + n->second;
    };
    g.level.assign(static_cast<std::size_t>(terminal_count), -1);
    // Names that are no terminal stay in level_of alone, where `prec` finds them.
    for (const auto& [name, lv] : g.level_of) {
        if (auto t = terminal_of.find(name); t != terminal_of.end()) {
            g.level[static_cast<std::size_t>(t->second)] = lv;
        }
    }
    g.rules.push_back(rule{"start", -1, {symbol(rules[0].lhs, rules[0].line)}, -1});
    std::map<std::string, int> names;
    for (const pending& p : rules) {
        rule r{p.name, symbol(p.lhs, p.line), {}, -1};
        // "start" is refused because rule 0 already bears it.
        if (!names.emplace(p.name, 0).second || p.name == "start") {
            fail("rule name " + p.name + " taken");
        }
        for (const std::string& s : p.rhs) {
            r.rhs.push_back(symbol(s, p.line));
            // Each terminal with a level overwrites the one before, so the last one decides.
            if (g.is_terminal(r.rhs.back()) && g.level[static_cast<std::size_t>(r.rhs.back())] >= 0) {
                r.prec_level = g.level[static_cast<std::size_t>(r.rhs.back())];
            }
        }
        if (!p.prec.empty()) {
            auto lv = g.level_of.find(p.prec);
            if (lv == g.level_of.end()) {
                fail(p.prec + " has no precedence level");
            }
            r.prec_level = lv->second;
        }
        g.rules.push_back(r);
    }
    return g;
}

inline grammar read_grammar_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw grammar_error(path + ": cannot be read");
    }
    return read_grammar(in, path);
}

}  // namespace kalo::grammar
