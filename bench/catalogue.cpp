#include "bench/fresh_process.hpp"
#include "bench/support.hpp"
#include "host/files.hpp"
#include "library/catalogue/checker.hpp"
#include "library/catalogue/slots.hpp"
#include "library/menus/compiler.hpp"

namespace {

constexpr int cells_per_menu = 50;

/// A catalogue file in which the first cells of the first menus open all the others; the rest load a package.
class CatalogueFile {
public:
    explicit CatalogueFile(int menus) : menus_{menus}, path_{oli::sd_inq_temp_dir() + "/large.ccf"} {
        host::write_text_file(oli::sd_inq_temp_dir() + "/part.pkg", "");
        std::string text = "Large\na\nb\nc\nd\nLarge\n100\n80\n10\n10\n9\n7\nshortcut|$lib|" + oli::sd_inq_temp_dir();
        append_menu(text, 0, "\n");
        host::write_text_file(path_, text);
    }

    /// Answers the path of the menu file.
    std::string compile() const {
        return orv_cv::process_now(orv_cv::checked_catalogue(path_, false).value(), path_, orv_cv::slot::general)
            .value();
    }

    double compile_time() const {
        return bench::best_of(5, [this] { return bench::seconds([this] { compile(); }); });
    }

private:
    void append_menu(std::string& text, int menu, const std::string& line_start) const {
        for (int cell = menu * cells_per_menu + 1; cell <= (menu + 1) * cells_per_menu; ++cell) {
            text += line_start + "Cell " + std::to_string(cell) + "|$lib/part.bmp|";
            text += cell < menus_ ? "S|Submenu" : "LOS|$lib/part.pkg";
            if (cell < menus_) append_menu(text, cell, line_start + " ");
        }
    }

    int menus_;
    std::string path_;
};

const std::string idle_host_functions =
    "(do-external-symbols (name :oli) (when (fboundp name) (setf (fdefinition name) (constantly nil))))";
const std::string ecl_load = "(let ((*readtable* standin::*point-readtable*)) (cl:load menu_file))";

double load_time(const std::string& set_up, const std::string& load) {
    return bench::best_of(2, [&] {
        bench::Host host;
        host::setq("menu_file", CatalogueFile{2000}.compile());
        host.type(set_up);
        return bench::seconds([&] { host.type(load); });
    });
}

double host_load_time() {
    static const double time = load_time("", "(load menu_file)");
    return time;
}

void compile_2000_menus_against_200(benchmark::State& state) {
    const bench::Host host;
    const double small = CatalogueFile{200}.compile_time();
    bench::report(state, CatalogueFile{2000}.compile_time(), small, 12);
}
CONDUVA_BENCHMARK(compile_2000_menus_against_200);

void compile_2000_menus_against_loading_them(benchmark::State& state) {
    const double load = host_load_time();
    const bench::Host host;
    bench::report(state, CatalogueFile{2000}.compile_time(), load, 0.1);
}
CONDUVA_BENCHMARK(compile_2000_menus_against_loading_them);

void load_2000_menus_against_ecl_with_idle_host_functions(benchmark::State& state) {
    const double own = load_time(idle_host_functions, ecl_load);
    bench::report(state, host_load_time(), own, 1.5);
}
CONDUVA_BENCHMARK(load_2000_menus_against_ecl_with_idle_host_functions);

constexpr int menus_of_10000_cells = 10'000 / cells_per_menu;

/// Checks and compiles the catalogue, and loads its menus.
void generate(bench::Host& host, const CatalogueFile& catalogue, const std::string& load = "(load menu_file)") {
    host::setq("menu_file", catalogue.compile());
    host.type(load);
}

// The second generation replaces every menu of the first, so the memory of the first can serve it again.
bench::Measurement memory_of_generations() {
    bench::Host host;
    const CatalogueFile catalogue{menus_of_10000_cells};
    const double before = bench::resident_megabytes();
    generate(host, catalogue);
    const double first = bench::resident_megabytes();
    generate(host, catalogue);
    return {first - before, bench::resident_megabytes() - first};
}

/// What the first generation adds, and then the second, in the process where the second added least. The collector
/// takes any word that looks like an address for one, so what garbage it keeps differs a little from one process to
/// the next, as a time differs from run to run.
const bench::Measurement& generations() {
    static const bench::Measurement memory = [] {
        bench::Measurement least = bench::in_fresh_process(memory_of_generations);
        for (int run = 1; run < 3; ++run) {
            const bench::Measurement next = bench::in_fresh_process(memory_of_generations);
            if (next[1] / next[0] < least[1] / least[0]) least = next;
        }
        return least;
    }();
    return memory;
}

bench::Measurement memory_of_ecl_load() {
    bench::Host host;
    host.type(idle_host_functions);
    const CatalogueFile catalogue{menus_of_10000_cells};
    const double before = bench::resident_megabytes();
    generate(host, catalogue, ecl_load);
    return {bench::resident_megabytes() - before};
}

void second_generation_of_10000_cells_against_the_first(benchmark::State& state) {
    bench::report_memory(state, generations()[1], generations()[0], 0.1);
}
CONDUVA_BENCHMARK(second_generation_of_10000_cells_against_the_first);

void memory_of_10000_cells_against_ecl_with_idle_host_functions(benchmark::State& state) {
    const double host = generations()[0];
    const double own = bench::in_fresh_process(memory_of_ecl_load)[0];
    bench::report_memory(state, host, own, 1.5);
    state.counters["host_KB_a_cell"] = host * 1e3 / 10'000;
    state.counters["ecl_KB_a_cell"] = own * 1e3 / 10'000;
}
CONDUVA_BENCHMARK(memory_of_10000_cells_against_ecl_with_idle_host_functions);

}  // namespace
