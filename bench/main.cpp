#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>

#include <unistd.h>

#include "bench/support.hpp"

namespace bench {
namespace {

constexpr std::string_view memory_job_option = "--memory-job";

std::map<std::string, std::function<Figures()>>& memory_jobs() {
    static std::map<std::string, std::function<Figures()>> jobs;
    return jobs;
}

int run_memory_job(const std::string& name) {
    const auto job = memory_jobs().find(name);
    if (job == memory_jobs().end()) {
        std::cerr << "There is no memory job " << name << ".\n";
        return 1;
    }
    for (const auto& [figure, value] : job->second()) std::cout << figure << ' ' << value << '\n';
    return 0;
}

}  // namespace

double resident_megabytes() {
    double size = 0;
    double resident = 0;
    std::ifstream{"/proc/self/statm"} >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

MemoryJob::MemoryJob(const std::string& name, std::function<Figures()> job) {
    memory_jobs().emplace(name, std::move(job));
}

Figures measured_in_own_process(const std::string& job) {
    std::array<char, 4096> program{};
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length <= 0) throw std::runtime_error{"The benchmark cannot find its own program."};
    const std::string command = "'" + std::string{program.data(), static_cast<std::size_t>(length)} + "' " +
                                std::string{memory_job_option} + " " + job;
    const std::unique_ptr<FILE, int (*)(FILE*)> output{popen(command.c_str(), "r"), pclose};
    if (!output) throw std::runtime_error{"The memory job " + job + " cannot be started."};
    std::string text;
    std::array<char, 256> chunk{};
    while (fgets(chunk.data(), chunk.size(), output.get())) text += chunk.data();
    Figures figures;
    std::istringstream lines{text};
    std::string figure;
    double value = 0;
    while (lines >> figure >> value) figures[figure] = value;
    if (figures.empty()) throw std::runtime_error{"The memory job " + job + " measured nothing."};
    return figures;
}

}  // namespace bench

int main(int argc, char** argv) {
    if (argc == 3 && argv[1] == bench::memory_job_option) return bench::run_memory_job(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
