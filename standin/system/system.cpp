/*
 * Making a `System` registers the functions for text, files, version and jobs under the names they
 * are called by; the `oli` functions at the end do part of that work themselves. Those for the
 * version and for jobs reach the living `System` through `get()`, so one must exist before they
 * are called. A job's command line is split into words and spawned without waiting, and its
 * process id stays in `jobs` until a later call finds that it has ended.
 */
#include "standin/system/system.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/functions.hpp"
#include "host/strings.hpp"
#include "host/system.hpp"
#include "host/workplanes.hpp"
#include "standin/system/child_process.hpp"
#include "standin/system/files.hpp"

namespace standin {
namespace {

// Only spaces outside quotes separate, and a quote may open or close within a word: `run "a b"c
// ""` gives `run`, `a bc` and an empty word. A backslash escapes nothing, and a quote left open
// runs to the end.
std::vector<std::string> words_of(std::string_view command_line) {
    std::vector<std::string> words;
    bool quoted = false;
    bool in_word = false;
    for (const char c : command_line) {
        const bool separator = c == ' ' && !quoted;
        if (!separator && !in_word) words.emplace_back();
        in_word = !separator;
        if (c == '"') {
            quoted = !quoted;
        } else if (in_word) {
            words.back().push_back(c);
        }
    }
    return words;
}

void define_text_functions() {
    host::define_function("oli::sd-string=", [](std::string_view a, std::string_view b) { return a == b; });
    host::define_function("oli::sd-string/=", [](std::string_view a, std::string_view b) { return a != b; });
    host::define_function("oli::sd-string-trim", oli::sd_string_trim);
    host::define_function("oli::sd-string-downcase", oli::sd_string_downcase);
    host::define_function("oli::sd-string-upcase", oli::sd_string_upcase);
    host::define_function("oli::sd-string-split", oli::sd_string_split);
    host::define_function("oli::sd-string-replace", oli::sd_string_replace);
    host::define_function("oli::sd-string-match-pattern-p", oli::sd_string_match_pattern_p);

    // Every external format is UTF-8 here.
    host::define_function("oli::sd-string-to-octets", [](std::string_view text, const host::Rest&) {
        std::vector<int> octets;
        // Through unsigned char, since a plain char may be signed: "é" gives 195 and 169, not
        // negative numbers.
        for (const char byte : text) octets.push_back(static_cast<unsigned char>(byte));
        return octets;
    });
    host::define_function("oli::sd-octets-to-string", [](const std::vector<int>& octets, const host::Rest&) {
        return std::string(octets.begin(), octets.end());
    });
}

}  // namespace

System::System() {
    define_text_functions();
    host::define_function("elan::current_wp", elan::current_wp);
    host::define_function("oli::sd-inq-temp-dir", oli::sd_inq_temp_dir);
    host::define_function("oli::sd-inq-file-status", [](std::string_view path, const host::Symbol& /*existence*/) {
        return oli::sd_inq_file_status(path);
    });
    host::define_function("oli::sd-make-directory", oli::sd_make_directory);
    host::define_function("oli::sd-sys-background-job", oli::sd_sys_background_job);
    host::define_function("oli::sd-inq-version", [this] {
        return host::List{host::Symbol{":major"}, std::to_string(major_version)};
    });
}

}  // namespace standin

namespace oli {

Version sd_inq_version() {
    return {standin::System::get().major_version};
}

std::optional<std::string> sd_sys_getenv(std::string_view name) {
    // The name is copied because a view need not end in NUL, as getenv requires. A variable that
    // is set but empty gives an empty string, not nothing.
    const char* value = std::getenv(std::string{name}.c_str());
    return value ? std::optional<std::string>{value} : std::nullopt;
}

// True says only that the program was started; how it ends is not reported. False means an empty
// command line or a failed spawn.
bool sd_sys_background_job(std::string_view command_line) {
    // Earlier jobs that have ended since are let go here.
    std::erase_if(standin::System::get().jobs, [](int job) { return waitpid(job, nullptr, WNOHANG) != 0; });

    // The program's name and its arguments would end at a NUL, and so name another program or file.
    if (command_line.find('\0') != std::string_view::npos) {
        throw host::Error{"A command line cannot hold a NUL character."};
    }
    std::vector<std::string> words = standin::words_of(command_line);
    if (words.empty()) return false;
    // Only a name with a slash or backslash is taken as a path; a bare one is left for
    // `posix_spawnp` to look up in PATH.
    if (words[0].find_first_of("/\\") != std::string::npos) words[0] = standin::resolve(words[0]).string();
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    // These pointers lead into the strings of `words`, so the program's name is replaced before
    // this, and `words` must stay unchanged until the spawn.
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    // The job must not eat what the user types. Of the host's files it gets only its output and error: the Lisp opens
    // files that a started program would inherit.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Nor the host's blocked signals and handlers.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    standin::set_default_signals(attributes);
    pid_t job = 0;
    // The error comes back as the result, not in errno, and `job` holds a process id only when it
    // is 0.
    const int failure = posix_spawnp(&job, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return false;
    standin::System::get().jobs.push_back(job);
    return true;
}

}  // namespace oli
