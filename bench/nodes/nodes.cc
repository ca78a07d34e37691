// Nodes of the walk visited with and without look-ahead, for each puzzle
// file named on the command line, as a Markdown section for RESULTS.md.
// The searches run in process; the output is the same either way (the
// tests see to that), only the count of visited nodes differs.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "solve/solve.h"

namespace {

uint64_t nodes_of(const std::string& puzzle, bool lookahead) {
    std::string out;
    std::string err;
    uint64_t nodes = 0;
    kalo::run_options options;
    options.watch_terminal = false;
    options.solve.lookahead = lookahead;
    options.nodes_visited = &nodes;
    kalo::run(kalo::run_source{nullptr, &puzzle}, kalo::run_streams{&out, &err}, options);
    return nodes;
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
                "condition only at its own depth, and the walk with look-ahead, which also skips "
                "subtrees that no completion can satisfy. A node counts once its own conditions "
                "are tested, whether its subtree is then walked or skipped. Both print the same "
                "bytes.\n\n");
    std::printf("| puzzle | without look-ahead | with look-ahead | fraction visited |\n");
    std::printf("| --- | ---: | ---: | ---: |\n");
    for (int i = 1; i < argc; i++) {
        std::ifstream file(argv[i], std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        uint64_t plain = nodes_of(text.str(), false);
        uint64_t cut = nodes_of(text.str(), true);
        std::printf("| `%s` | %llu | %llu | %.5f |\n", one_line(text.str()).c_str(),
                    static_cast<unsigned long long>(plain), static_cast<unsigned long long>(cut),
                    plain == 0 ? 1.0 : static_cast<double>(cut) / static_cast<double>(plain));
    }
    return 0;
}
