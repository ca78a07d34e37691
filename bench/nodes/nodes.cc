// Nodes of the walk visited without look-ahead, with its bounds alone and
// with its rules for equations too, for each puzzle
// file named on the command line, as a Markdown section for RESULTS.md.
// The searches run in process; the output is the same either way (the
// tests see to that), only the count of visited nodes differs.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"

namespace {

uint64_t nodes_of(const std::string& puzzle, bool lookahead, bool equation_rules) {
    std::string out;
    std::string err;
    kalo::run_options options;
    options.watch_terminal = false;
    kalo::solve_switches switches{.lookahead = lookahead, .equation_rules = equation_rules};
    kalo::walk_record record;
    kalo::solve_testing_use(&switches, &record);
    kalo::run(kalo::run_source{nullptr, &puzzle}, kalo::run_streams{&out, &err}, options);
    kalo::solve_testing_use(nullptr, nullptr);
    return record.nodes_visited;
}

std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("\n## Nodes visited\n\n");
    std::printf("Nodes of the walk, counted in process: the plain walk, which tests each "
                "condition only at its own depth; the walk with the look-ahead's bounds alone, "
                "which also skips subtrees that no completion can satisfy; and the walk with its "
                "rules for equations too (their columns, the letters they pin, and only the "
                "digits they leave for the next letter). A node counts once its own conditions "
                "are tested, whether its subtree is then walked or skipped. All print the same "
                "bytes.\n\n");
    std::printf("| puzzle | without look-ahead | bounds only | with the equation rules | fraction "
                "visited |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: |\n");
    for (int i = 1; i < argc; i++) {
        std::ifstream file(argv[i], std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        uint64_t plain = nodes_of(text.str(), false, false);
        uint64_t bounds = nodes_of(text.str(), true, false);
        uint64_t cut = nodes_of(text.str(), true, true);
        std::printf("| `%s` | %llu | %llu | %llu | %.5f |\n", one_line(text.str()).c_str(),
                    static_cast<unsigned long long>(plain), static_cast<unsigned long long>(bounds),
                    static_cast<unsigned long long>(cut),
                    plain == 0 ? 1.0 : static_cast<double>(cut) / static_cast<double>(plain));
    }
    return 0;
}
