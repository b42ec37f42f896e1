#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/picture_lines.hpp"
#include "bench/support.hpp"
#include "host/files.hpp"
#include "standin/system/files.hpp"

// What a user waits for from a file from elsewhere, and for a picture, measured in this build and in the build of an
// earlier commit, in one run: each time in a fresh host, from the command as typed to its end. CONDUVA_BEFORE names
// the earlier build's folder (its bin/conduva-host); without it these rows are skipped.
namespace {

std::optional<std::string> host_before() {
    const char* folder = std::getenv("CONDUVA_BEFORE");
    if (!folder || !*folder) return std::nullopt;
    return std::string{folder} + "/bin/conduva-host";
}

/// A folder of the run's own, since a host's temporary folder goes with it.
std::string temporary(const std::string& name) {
    static const std::string folder = [] {
        std::string pattern = std::filesystem::temp_directory_path() / "conduva-side-by-side-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error{"No temporary folder."};
        return pattern;
    }();
    return folder + "/" + name;
}

/// The seconds that the host took for `timed`, typed after `setup` in a fresh process whose settings, and so whose
/// seal key and record of files, lie in `settings`.
double timed_in(const std::string& host, const std::string& settings, const std::string& setup,
                const std::string& timed) {
    const std::string script = temporary("timed.lsp");
    host::write_text_file(script, setup + " (let ((start (get-internal-real-time))) " + timed +
                                      " (format t \"~%took ~,6f~%\" (/ (- (get-internal-real-time) start) "
                                      "internal-time-units-per-second)))");
    const std::string command = "CONDUVA_CONFIG_DIR='" + settings + "' '" + host + "' --batch '" + script + "' 2>&1";
    std::string output;
    {
        const std::unique_ptr<FILE, decltype(&pclose)> pipe{popen(command.c_str(), "r"), &pclose};
        if (!pipe) throw std::runtime_error{"Cannot run " + host};
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    }
    const std::size_t at = output.rfind("took ");
    if (at == std::string::npos || output.find("error:") != std::string::npos) {
        throw std::runtime_error{host + " failed: " + output.substr(0, 500)};
    }
    return std::stod(output.substr(at + 5));
}

/// The same at a terminal, where the host shows how far long work has come; it prompts after the script, and is then
/// ended.
double timed_at_terminal(const std::string& host, const std::string& settings, const std::string& setup,
                         const std::string& timed) {
    const std::string script = temporary("timed.lsp");
    host::write_text_file(script, setup + " (let ((start (get-internal-real-time))) " + timed +
                                      " (format t \"~%took ~,6f~%\" (/ (- (get-internal-real-time) start) "
                                      "internal-time-units-per-second)))");
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error{"No terminal."};
    if (child == 0) {
        setenv("CONDUVA_CONFIG_DIR", settings.c_str(), 1);
        execl(host.c_str(), host.c_str(), script.c_str(), nullptr);
        _exit(127);
    }
    std::string output;
    std::array<char, 4096> buffer{};
    pollfd waiting{terminal, POLLIN, 0};
    // The time is printed, and then the prompt.
    const auto answered = [&] {
        const std::size_t took = output.rfind("took ");
        return took != std::string::npos && output.find("conduva> ", took) != std::string::npos;
    };
    while (!answered() && poll(&waiting, 1, 600'000) > 0) {
        const ssize_t got = read(terminal, buffer.data(), buffer.size());
        if (got <= 0) break;
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(terminal);
    const std::size_t at = output.rfind("took ");
    if (at == std::string::npos || output.find("error:") != std::string::npos) {
        throw std::runtime_error{host + " failed: " + output.substr(0, 500)};
    }
    return std::stod(output.substr(at + 5));
}

/// A settings folder that no host has used: its key is new, so every file is from elsewhere, and nothing passed.
std::string fresh_settings() {
    static int made = 0;
    const std::string folder = temporary("settings" + std::to_string(++made));
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

std::string load(const std::string& file) {
    return "(load-package \"" + file + "\")";
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Runs `now` in this build and `before` in the other, in turn; reports the medians, their ratio against the limit,
/// and the largest ratio of a run against its turn's partner.
void side_by_side(benchmark::State& state, int runs, double limit,
                  const std::function<double(const std::string& host)>& now,
                  const std::function<double(const std::string& host)>& before) {
    const std::optional<std::string> earlier = host_before();
    if (!earlier) {
        state.SkipWithError("CONDUVA_BEFORE does not name the build to compare with.");
        return;
    }
    std::vector<double> these, those, ratios;
    for (int run = 0; run < runs; ++run) {
        those.push_back(before(*earlier));
        these.push_back(now(CONDUVA_HOST));
        ratios.push_back(these.back() / those.back());
    }
    bench::report(state, median(these), median(those), limit);
    state.counters["largest_ratio"] = *std::ranges::max_element(ratios);
}

/// The files of the rows, written once by this build: the valve, 12 hoses, a package of 700, and coils of one, six and
/// 16 turns, each one solid of many faces.
const std::string& files() {
    static const std::string folder = [] {
        bench::Host host;
        const auto save = [&](const std::string& object, const std::string& name) {
            host.type("(save-package \"" + object + "\" \"" + temporary(name) + "\")");
        };
        host.type(R"((make-assembly "/valve" :origin 5,0,0 :normal 0,1,0)
                     (make-box "/valve/body" 0,0,0 10,20,40 :round 3)
                     (make-tube "/valve/pipe" '(0,0,0 30,10,0 60,0,20) :outer 12 :inner 8))");
        save("/valve", "valve.pkg");
        save("/valve", "valve.step");
        host.type(R"((make-assembly "/hoses") (dotimes (i 12) (make-tube (format nil "/hoses/hose~a" i)
                       (list 0,0,0 100,40,0 200,0,60 300,50,20) :outer (+ 10 i) :inner 8)))");
        save("/hoses", "hoses.pkg");
        save("/hoses", "hoses.step");
        host.type(R"((make-assembly "/many") (dotimes (i 700) (make-tube (format nil "/many/hose~a" i)
                       (list 0,0,0 100,40,0 200,0,60 (standin::make-point (list 300 50 (+ 20 (* 0.01 i))))) :outer (+ 10 (mod i 12)) :inner 8)))");
        save("/many", "hoses_700.pkg");
        host.type(R"((make-box "/box" 0,0,0 200,100,150 :round 20))");
        for (const int turns : {1, 6, 16}) {
            host.type("orv_pipe_around_box :climbdir 0,0,1 :rectpart \"/box\" :turns " + std::to_string(turns) +
                      " :startpnt 100,0,30 :fback_dist1 10 ok");
            save("/Pipe_wrap_1", "coil" + std::to_string(turns) + ".step");
            host.type(R"((delete-object "/Pipe_wrap_1"))");
        }
        return temporary("");
    }();
    return folder;
}

/// The first load of a file from elsewhere, and the first load of `before_file` in the other build.
void first_loads(benchmark::State& state, const std::string& file, const std::string& before_file, double limit) {
    const std::string now = files() + file, before = files() + before_file;
    side_by_side(
        state, 5, limit, [&](const std::string& host) { return timed_in(host, fresh_settings(), "", load(now)); },
        [&](const std::string& host) { return timed_in(host, fresh_settings(), "", load(before)); });
}

/// A load in a later session than the first, under the same key.
void later_loads(benchmark::State& state, const std::string& file) {
    const std::string path = files() + file;
    const auto again = [&](const std::string& host) {
        const std::string settings = fresh_settings();
        timed_in(host, settings, "", load(path));
        return timed_in(host, settings, "", load(path));
    };
    side_by_side(state, 5, 1.5, again, again);
}

// The files against the same files in the earlier build, then packages against the earlier build's load of the same
// parts as STEP.
CONDUVA_BENCHMARK_CASE(first_loads, the_valve_as_step, "valve.step", "valve.step", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, 12_hoses_as_step, "hoses.step", "hoses.step", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, a_coil_of_1_turn_as_step, "coil1.step", "coil1.step", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, a_coil_of_6_turns_as_step, "coil6.step", "coil6.step", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, a_coil_of_16_turns_as_step, "coil16.step", "coil16.step", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, the_valve_as_the_same_package_from_elsewhere, "valve.pkg", "valve.pkg", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, 12_hoses_as_the_same_package_from_elsewhere, "hoses.pkg", "hoses.pkg", 1.5);
CONDUVA_BENCHMARK_CASE(first_loads, the_valve_as_a_package_from_elsewhere, "valve.pkg", "valve.step", 1.0);
CONDUVA_BENCHMARK_CASE(first_loads, 12_hoses_as_a_package_from_elsewhere, "hoses.pkg", "hoses.step", 1.0);

CONDUVA_BENCHMARK_CASE(later_loads, 12_hoses_as_step, "hoses.step");
CONDUVA_BENCHMARK_CASE(later_loads, 12_hoses_as_a_package_from_elsewhere, "hoses.pkg");
CONDUVA_BENCHMARK_CASE(later_loads, a_coil_of_16_turns_as_step, "coil16.step");

// It loads at all: once each, as it takes a while.
void first_load_of_700_hoses_as_a_package_from_elsewhere(benchmark::State& state) {
    const std::string path = files() + "hoses_700.pkg";
    const auto first = [&](const std::string& host) { return timed_in(host, fresh_settings(), "", load(path)); };
    side_by_side(state, 1, 30, first, first);
}
CONDUVA_BENCHMARK(first_load_of_700_hoses_as_a_package_from_elsewhere);

// At a terminal, where a load and a picture show how far they have come, against the build before at a terminal too.
void first_loads_at_a_terminal(benchmark::State& state, const std::string& file) {
    const std::string path = files() + file;
    const auto first = [&](const std::string& host) {
        return timed_at_terminal(host, fresh_settings(), "", load(path));
    };
    side_by_side(state, 5, 1.2, first, first);
}

CONDUVA_BENCHMARK_CASE(first_loads_at_a_terminal, the_valve_as_step, "valve.step");
CONDUVA_BENCHMARK_CASE(first_loads_at_a_terminal, 12_hoses_as_step, "hoses.step");

// With how far the lines of this build's picture lie from the other's, in pixels.
void picture_of_12_hoses(benchmark::State& state) {
    const std::string setup = R"((make-assembly "/hoses") (dotimes (i 12) (make-tube (format nil "/hoses/hose~a" i)
                                   (list 0,0,0 100,40,0 200,0,60 300,50,20) :outer (+ 10 i) :inner 8)))";
    const auto drawn_into = [&](const std::string& file) {
        return [&setup, file](const std::string& host) {
            return timed_in(host, fresh_settings(), setup, "(snapshot \"" + temporary(file) + "\")");
        };
    };
    side_by_side(state, 3, 0.2, drawn_into("now.svg"), drawn_into("before.svg"));
    if (!host_before()) return;
    const bench::LinesApart apart =
        bench::lines_apart(bench::picture_lines(standin::read_bytes(temporary("before.svg"))),
                           bench::picture_lines(standin::read_bytes(temporary("now.svg"))));
    state.counters["farthest_px"] = apart.farthest;
    state.counters["lines_over_a_pixel"] = apart.over_a_pixel;
}
CONDUVA_BENCHMARK(picture_of_12_hoses);

void picture_of_12_hoses_at_a_terminal(benchmark::State& state) {
    const std::string setup = R"((make-assembly "/hoses") (dotimes (i 12) (make-tube (format nil "/hoses/hose~a" i)
                                   (list 0,0,0 100,40,0 200,0,60 300,50,20) :outer (+ 10 i) :inner 8)))";
    const std::string picture = "(snapshot \"" + temporary("hoses.svg") + "\")";
    const auto drawn = [&](const std::string& host) {
        return timed_at_terminal(host, fresh_settings(), setup, picture);
    };
    side_by_side(state, 3, 1.2, drawn, drawn);
}
CONDUVA_BENCHMARK(picture_of_12_hoses_at_a_terminal);

}  // namespace
