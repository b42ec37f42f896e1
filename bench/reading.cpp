#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/support.hpp"

// Reading numbers, which every reader of the host checks, against the host of the commit before the checks, in the
// same run: CONDUVA_BEFORE names its program. Each job is typed as a user would, and times itself in that host.
namespace {

namespace fs = std::filesystem;

/// The numbers that are read, in a folder of their own, which goes with the program.
struct Folder {
    fs::path path;
    ~Folder() { fs::remove_all(path); }
};

const fs::path& folder() {
    static const Folder made{[] {
        fs::path path = fs::temp_directory_path() / ("conduva-reading-" + std::to_string(getpid()));
        fs::create_directories(path);
        std::mt19937 random{1};
        const auto numbers = [&](int count, const char* separator) {
            std::ostringstream text;
            for (int i = 0; i < count; ++i) {
                if (i % 3 == 0) {
                    text << random() % 1000 << '.' << random() % 1000;
                } else {
                    text << random() % 100000;
                }
                text << separator;
            }
            return text.str();
        };
        std::ofstream{path / "numbers.txt"} << numbers(200000, "\n");
        std::ofstream{path / "numbers100k.txt"} << numbers(100000, "\n");
        std::ofstream{path / "numbers40k.txt"} << numbers(40000, " ") << '\n';
        return path;
    }()};
    return made.path;
}

const char* before() {
    return std::getenv("CONDUVA_BEFORE");
}

/// The least time of five that the job took in that host, typed into it as a form that measures itself.
double typed(const std::string& host, const std::string& job) {
    std::ofstream{folder() / "job.lisp"} << R"((defvar *text* (with-open-file (s "numbers40k.txt") (read-line s)))
(sd-display-message (princ-to-string
  (loop repeat 5 minimize (let ((start (get-internal-real-time)))
                           )" << job << R"(
                           (/ (- (get-internal-real-time) start) internal-time-units-per-second 1d0)))))
)";
    const std::string command = "cd '" + folder().string() + "' && " + host + " --batch job.lisp";
    FILE* output = popen(command.c_str(), "r");
    std::string shown;
    for (int c = 0; (c = std::fgetc(output)) != EOF;) shown += static_cast<char>(c);
    if (pclose(output) != 0 || !shown.starts_with("message: ")) throw std::runtime_error{shown};
    return std::stod(shown.substr(9));
}

void compare(benchmark::State& state, const std::string& job) {
    if (before() == nullptr) return state.SkipWithError("CONDUVA_BEFORE names no host to compare with");
    bench::report(state, typed(CONDUVA_HOST, job), typed(before(), job), 1.2);
}

void read_from_string_20000_times(benchmark::State& state) {
    compare(state, R"((dotimes (i 20000) (read-from-string "12")))");
}
CONDUVA_BENCHMARK(read_from_string_20000_times);

void read_40000_numbers_from_a_stream(benchmark::State& state) {
    compare(state, "(let ((s (make-string-input-stream *text*))) (dotimes (i 40000) (read s)))");
}
CONDUVA_BENCHMARK(read_40000_numbers_from_a_stream);

void read_100000_numbers_from_a_file(benchmark::State& state) {
    compare(state, R"((with-open-file (s "numbers100k.txt") (dotimes (i 100000) (read s))))");
}
CONDUVA_BENCHMARK(read_100000_numbers_from_a_file);

/// Each number an input of its own, which the console refuses outside a dialog.
void type_a_file_of_200000_numbers(benchmark::State& state) {
    if (before() == nullptr) return state.SkipWithError("CONDUVA_BEFORE names no host to compare with");
    const auto run = [&](const std::string& host) {
        const std::string command = "cd '" + folder().string() + "' && " + host + " --batch numbers.txt >/dev/null";
        return bench::best_of(
            3, [&] { return bench::seconds([&] { [[maybe_unused]] int ended = std::system(command.c_str()); }); });
    };
    bench::report(state, run(CONDUVA_HOST), run(before()), 1.2);
}
CONDUVA_BENCHMARK(type_a_file_of_200000_numbers);

}  // namespace
