// Times each puzzle of a file in process through the C interface: one
// handle, one thread, every puzzle solved `rounds` times in turn (the
// file's order, round after round), then each puzzle's median in
// microseconds, its solution count and its text, one line each (a comment
// line of the file, `# ...`, comes out in its place: it names a group),
// and the total of the medians.  Built against any tree's include/kalo.h and
// libkalo.a, so that two builds can be run side by side (bench/wrapping/run.sh).
//
//   time_each FILE [ROUNDS]     one puzzle a line; `#` starts a comment line
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kalo.h"

namespace {

void discard(void*, const char*, size_t) {}

void count_solution(void* ctx, unsigned long, const char*, const unsigned char*, int) {
    ++*static_cast<unsigned long*>(ctx);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: time_each FILE [ROUNDS]\n");
        return 1;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream in(argv[1]);
    std::vector<std::string> puzzles;
    std::vector<std::string> comments;  // before each puzzle
    std::string comment;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#') {
            comment += line + "\n";
        } else if (!line.empty()) {
            puzzles.push_back(line + "\n");
            comments.push_back(comment);
            comment.clear();
        }
    }
    kalo_run* run = kalo_new();
    kalo_set_output(run, discard, discard, nullptr);
    kalo_set_threads(run, 1);
    unsigned long solutions = 0;
    kalo_set_solution(run, count_solution, &solutions);
    std::vector<std::vector<double>> times(puzzles.size());
    std::vector<unsigned long> counts(puzzles.size());
    for (int r = 0; r < rounds; r++) {
        for (std::size_t i = 0; i < puzzles.size(); i++) {
            solutions = 0;
            auto start = std::chrono::steady_clock::now();
            int status = kalo_solve(run, puzzles[i].data(), puzzles[i].size());
            auto end = std::chrono::steady_clock::now();
            if (status != 0) {
                std::fprintf(stderr, "status %d: %s", status, puzzles[i].c_str());
                return 1;
            }
            times[i].push_back(std::chrono::duration<double, std::micro>(end - start).count());
            counts[i] = solutions;
        }
    }
    double total = 0;
    for (std::size_t i = 0; i < puzzles.size(); i++) {
        std::vector<double>& t = times[i];
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        double median = t[t.size() / 2];
        total += median;
        std::fputs(comments[i].c_str(), stdout);
        std::printf("%10.1f %6lu %s", median, counts[i], puzzles[i].c_str());
    }
    std::printf("total %.1f us over %zu puzzles\n", total, puzzles.size());
    kalo_free(run);
    return 0;
}
