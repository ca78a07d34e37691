// Replays saved inputs through a fuzz target without libFuzzer, so that the
// seeds and every kept finding run in the ordinary test builds.  Each
// argument is a file or a directory walked in name order; in a case
// directory (one that holds a `puzzle` or an `args` file) only the puzzle is
// an input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void collect(const fs::path& dir, std::vector<fs::path>& inputs) {
    if (fs::exists(dir / "puzzle") || fs::exists(dir / "args")) {
        if (fs::is_regular_file(dir / "puzzle")) {
            inputs.push_back(dir / "puzzle");
        }
        return;
    }
    std::vector<fs::path> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        entries.push_back(e.path());
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        if (fs::is_directory(p)) {
            collect(p, inputs);
        } else if (fs::is_regular_file(p)) {
            inputs.push_back(p);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; i++) {
        fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            collect(p, inputs);
        } else {
            inputs.push_back(p);
        }
    }
    for (const fs::path& p : inputs) {
        std::ifstream f(p, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
            return 1;
        }
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no input found\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
