// The limit of the walk itself: ten letters, no condition, every one of the
// 9,864,101 nodes visited.  Prints the node count.
#include <cstdio>

#include "walk.h"

int main() {
    long nodes = 0;
    auto visit = [&](int) { nodes++; return true; };
    auto leaf = [] {};
    limit::walk<10>(visit, leaf);
    std::printf("%ld nodes\n", nodes);
    return 0;
}
