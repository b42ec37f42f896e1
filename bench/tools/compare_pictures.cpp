// Says how far the lines of pictures lie from those of others, in pixels: `conduva-compare-pictures BEFORE.svg
// AFTER.svg ...`, a pair at a time, with the lines that lie more than a pixel away for `--show`.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/picture_lines.hpp"
#include "standin/system/files.hpp"

namespace {

// Both `printf` and the test read `farthest` by the index of `these`, so a distance belongs to the
// line at the same place. `which` is only the word printed in front.
void show_over_a_pixel(const std::vector<bench::PageLine>& these, const std::vector<bench::PageLine>& those,
                       const char* which) {
    const std::vector<double> farthest = bench::farthest_from(these, those);
    for (std::size_t index = 0; index < these.size(); ++index) {
        // A line exactly one pixel away still passes and is not printed.
        if (farthest[index] <= 1) continue;
        const bench::PageLine& line = these[index];
        std::printf("  %s %.1f %.1f to %.1f %.1f: %.2f px\n", which, line.from.x, line.from.y, line.to.x, line.to.y,
                    farthest[index]);
    }
}

}  // namespace

// Returns 0 when no pair has a line over a pixel away, 1 when some pair has, and 2 when the files
// do not form pairs.
int main(int argc, char** argv) {
    std::vector<std::string> files;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--show") == 0) {
            show = true;
        } else {
            // Whatever is not `--show` counts as a file name, so the switch may stand anywhere
            // among the pairs.
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty() || files.size() % 2 != 0) {
        std::fprintf(stderr, "usage: conduva-compare-pictures [--show] BEFORE.svg AFTER.svg ...\n");
        return 2;
    }
    bool within = true;
    for (std::size_t pair = 0; pair < files.size(); pair += 2) {
        const auto before = bench::picture_lines(standin::read_bytes(files[pair]));
        const auto after = bench::picture_lines(standin::read_bytes(files[pair + 1]));
        const bench::LinesApart apart = bench::lines_apart(before, after);
        std::printf("%s: %zu lines against %zu, farthest %.2f px, %d lines over a pixel (%.1f px long)\n",
                    files[pair + 1].c_str(), after.size(), before.size(), apart.farthest, apart.over_a_pixel,
                    apart.length_over);
        // The lines are compared both ways: one of BEFORE with nothing near it in AFTER was lost,
        // and one of AFTER with nothing near it in BEFORE is new.
        if (show) {
            show_over_a_pixel(before, after, "lost");
            show_over_a_pixel(after, before, "new");
        }
        // One pair over the limit settles the exit code, but the pairs after it are still measured
        // and printed.
        within = within && apart.over_a_pixel == 0;
    }
    return within ? 0 : 1;
}
