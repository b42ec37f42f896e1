/*
 * Drives a host held in this process through one test, in a temporary folder of its own. Typed
 * text, forms and written files have "$DIR" replaced by that folder, and what the host shows comes
 * back through a callback that sorts it into three lists. The folder and the configuration
 * variable must exist before the host starts. The free functions read /proc to tell a reader's
 * child processes apart by what their descriptors link to.
 */
#include "tests/support/story.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

#include "host/strings.hpp"

namespace fs = std::filesystem;

Story::Story() {
    std::string name = (fs::temp_directory_path() / "conduva-test-XXXXXX").string();
    // mkdtemp writes over the X's in place, so it needs a string it may change.
    folder_ = mkdtemp(name.data());
    // The key that seals the packages a host writes is the test's own, and so is whatever a host started here makes.
    setenv("CONDUVA_CONFIG_DIR", (folder_ / ".config").c_str(), 1);
    restart();
}

Story::~Story() {
    // The host ends first, so that an error it shows while ending is still counted below, and
    // before its folder goes.
    host_.reset();
    EXPECT_THAT(errors_, IsEmpty()) << "errors that the test did not expect";
    fs::remove_all(folder_);
}

void Story::start_bare_host() {
    // Without this the new host would be built while the old one still lives. The three lists are
    // kept, so lines shown before a restart can still be taken after it.
    host_.reset();
    host_ = std::make_unique<standin::Host>([this](standin::Screen::Kind kind, const std::string& shown) {
        using enum standin::Screen::Kind;
        (kind == message ? messages_ : kind == error ? errors_ : output_).push_back(shown);
    });
}

void Story::restart() {
    start_bare_host();
    host_->load_conduva();
}

std::string Story::expanded(std::string_view text) const {
    return oli::sd_string_replace(text, "$DIR", folder_.string());
}

void Story::type(std::string_view text) {
    standin::InputReader reader{expanded(text)};
    host_->console.run(reader);
}

host::Value Story::evaluate(std::string_view form) {
    return standin::Lisp::evaluate(expanded(form));
}

std::string Story::printed(std::string_view form) {
    return standin::Lisp::evaluate_for_prompt(expanded(form)).value_or("");
}

std::string Story::text(int index) {
    return evaluate("(aref cxmenumessg " + std::to_string(index) + ")").as<std::string>();
}

std::string Story::open_dialog() {
    const standin::Run* run = host_->dialogs.open_run();
    return run ? run->definition().name : "";
}

std::string Story::open_variable() {
    const standin::Run* run = host_->dialogs.open_run();
    return run && run->open_variable() ? run->open_variable()->declaration().name : "";
}

std::string Story::row(std::string_view variable) {
    const standin::Run* run = host_->dialogs.open_run();
    return run ? run->panel().line_of(variable) : "no dialog is open";
}

std::string Story::path(std::string_view name) const {
    // Joining an empty name would leave a slash at the end of the folder.
    return name.empty() ? folder_.string() : (folder_ / name).string();
}

std::string Story::write(std::string_view name, std::string_view contents) const {
    fs::create_directories(fs::path{path(name)}.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller gets the path.
    std::ofstream{path(name), std::ios::binary} << expanded(contents);
    return path(name);
}

Story::Outcome Story::run_process(const std::string& command) const {
    FILE* pipe = popen(("cd '" + path() + "' && " + command).c_str(), "r");
    std::string shown;
    // An int keeps a byte of 0xFF distinct from EOF.
    for (int c = 0; (c = std::fgetc(pipe)) != EOF;) shown += static_cast<char>(c);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

// Each thread has children of its own: a host forks on its own thread, not on the process's first.
std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code missing;
    // With the error code, a parent that has already gone gives an empty list and no exception.
    for (const auto& thread : fs::directory_iterator{"/proc/" + std::to_string(parent) + "/task", missing}) {
        std::ifstream listed{thread.path() / "children"};
        children.insert(children.end(), std::istream_iterator<pid_t>{listed}, {});
    }
    return children;
}

std::vector<pid_t> drawing_children(pid_t reader) {
    std::vector<pid_t> children;
    for (const pid_t child : child_processes(reader)) {
        std::error_code ignored;
        const std::string folder = "/proc/" + std::to_string(child) + "/fd/";
        const auto input = fs::read_symlink(folder + "0", ignored);
        // A socket's link reads like "socket:[123]". Descriptor 3 is tested as a link in itself,
        // whatever it points to; a child that has ended gives an empty path and is left out.
        if (input.string().starts_with("socket:") && fs::is_symlink(folder + "3", ignored)) children.push_back(child);
    }
    return children;
}

std::vector<pid_t> children_with_input(pid_t reader) {
    std::vector<pid_t> children;
    for (const pid_t child : child_processes(reader)) {
        std::error_code ignored;
        const auto input = fs::read_symlink("/proc/" + std::to_string(child) + "/fd/0", ignored);
        if (input.string().starts_with("/memfd:input")) children.push_back(child);
    }
    return children;
}
