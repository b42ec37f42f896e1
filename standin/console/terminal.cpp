#include "standin/console/terminal.hpp"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

#include <editline/readline.h>
#include <unistd.h>

#include "host/strings.hpp"
#include "standin/console/console.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/model/model.hpp"
#include "standin/system/progress.hpp"
#include "standin/system/stopping.hpp"

namespace standin {
namespace {

std::string prompt_for(bool continuing) {
    return continuing ? "... " : Console::get().prompt();
}

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t busy_interrupts = 0;

/// Ending the process would lose the user's model, and a command cannot be stopped halfway without leaving it
/// changed; so the first Ctrl-C only says so. Work in another process, such as reading a file, can be stopped.
void on_interrupt_while_busy(int signal) {
    if (stop_the_wait()) return;
    if (busy_interrupts != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    busy_interrupts = 1;
    ProgressLine::erase_for_a_note();
    constexpr std::string_view note =
        "message: The host is busy. Ctrl-C again ends it, and what is not saved is lost.\n";
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, note.data(), note.size());
}

/// Without a terminal nothing is being typed, so Ctrl-C while waiting for a line ends the host as it always did.
std::optional<std::string> read_plain_line(bool continuing) {
    std::cout << prompt_for(continuing) << std::flush;
    std::string line;
    struct sigaction ending {};
    struct sigaction before {};
    ending.sa_handler = SIG_DFL;
    ending.sa_flags = SA_ONSTACK;
    keep_collector_out(ending.sa_mask);
    sigaction(SIGINT, &ending, &before);
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    sigaction(SIGINT, &before, nullptr);
    busy_interrupts = 0;
    std::cout << line << '\n';
    return got ? std::optional{line} : std::nullopt;
}

/// Whether ending the host now would lose work that a Ctrl-D typed by mistake should not cost.
bool work_would_be_lost() {
    Model& model = Model::get();
    return Dialogs::get().open_run() != nullptr || !model.members(model.at(Model::root)).empty();
}

/// Ctrl-C takes back what is being typed. Only while the host is working does it end the process.
std::optional<std::string> read_edited_line(bool continuing) {
    bool ending_asked = false;  // By a Ctrl-D that was only warned about; the next one ends the host.
    for (;;) {
        interrupted = 0;
        struct sigaction note {};
        struct sigaction before {};
        note.sa_handler = [](int /*signal*/) { interrupted = 1; };
        note.sa_flags = SA_ONSTACK;
        keep_collector_out(note.sa_mask);
        sigaction(SIGINT, &note, &before);
        const std::unique_ptr<char, decltype(&std::free)> line{readline(prompt_for(continuing).c_str()), std::free};
        sigaction(SIGINT, &before, nullptr);
        busy_interrupts = 0;
        const bool asked_before = std::exchange(ending_asked, false);

        if (line) {
            if (*line != '\0') add_history(line.get());
            return line.get();
        }
        std::cout << std::endl;
        if (interrupted != 0) throw InputReader::TakenBack{};
        if (asked_before || !work_would_be_lost()) return std::nullopt;
        ending_asked = true;
        Screen::get().message("Ctrl-D again ends the host, and what is not saved is lost.");
    }
}

/// The editor asks for match 0, 1, 2... until it gets null, and frees each.
char* nth_completion(const char* start, int n) {
    const std::vector<std::string> matches = completions(start);
    return n < std::ssize(matches) ? strdup(matches[static_cast<std::size_t>(n)].c_str()) : nullptr;
}

}  // namespace

void print_to_terminal(Screen::Kind kind, const std::string& text) {
    const char* prefix = kind == Screen::Kind::message ? "message: " : kind == Screen::Kind::error ? "error: " : "";
    std::cout << prefix << text << std::endl;
}

void note_interrupts_while_busy() {
    struct sigaction noting {};
    noting.sa_handler = on_interrupt_while_busy;
    // What the host was doing goes on, reading and writing files included. Its stack may be nearly full.
    noting.sa_flags = SA_RESTART | SA_ONSTACK;
    keep_collector_out(noting.sa_mask);
    sigaction(SIGINT, &noting, nullptr);
}

void run_prompt() {
    const bool on_terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    if (on_terminal) {
        std::setlocale(LC_CTYPE, "");
        rl_completion_entry_function = nth_completion;
        std::cout << "Conduva. Type help; Ctrl-D ends it.\n";
    }
    InputReader reader{InputReader::LineSource{on_terminal ? read_edited_line : read_plain_line}};
    Console::get().run(reader, Console::Echo::values);
}

std::vector<std::string> completions(std::string_view start) {
    std::vector<std::string> words{"help"};
    if (const Run* run = Dialogs::get().open_run()) {
        words = run->keywords();
        words.insert(words.end(), {":on", ":off", "ok", "cancel", "abort", "help"});
    }
    for (const host::DialogDefinition& dialog : Dialogs::get().registry.toolbox()) words.push_back(dialog.name);
    for (const host::DialogDefinition& dialog : Dialogs::get().registry.subactions()) words.push_back(dialog.name);
    const std::string wanted = oli::sd_string_downcase(start);
    std::erase_if(words, [&](const std::string& word) { return !word.starts_with(wanted); });
    return words;
}

}  // namespace standin
