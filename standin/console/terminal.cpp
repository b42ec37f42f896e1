#include "standin/console/terminal.hpp"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include <editline/readline.h>
#include <unistd.h>

#include "host/strings.hpp"
#include "standin/console/console.hpp"
#include "standin/dialogs/dialogs.hpp"

namespace standin {
namespace {

std::string prompt_for(bool continuing) {
    return continuing ? "... " : Console::get().prompt();
}

std::optional<std::string> read_plain_line(bool continuing) {
    std::cout << prompt_for(continuing) << std::flush;
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    std::cout << line << '\n';
    return got ? std::optional{line} : std::nullopt;
}

volatile std::sig_atomic_t interrupted = 0;

/// Ctrl-C takes back what is being typed. Only while the host is working does it end the process.
std::optional<std::string> read_edited_line(bool continuing) {
    interrupted = 0;
    struct sigaction note {};
    struct sigaction before {};
    note.sa_handler = [](int /*signal*/) { interrupted = 1; };
    sigaction(SIGINT, &note, &before);
    const std::unique_ptr<char, decltype(&std::free)> line{readline(prompt_for(continuing).c_str()), std::free};
    sigaction(SIGINT, &before, nullptr);

    if (!line) {
        std::cout << std::endl;
        if (interrupted != 0) throw InputReader::TakenBack{};
        return std::nullopt;
    }
    if (*line != '\0') add_history(line.get());
    return line.get();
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
    const std::string wanted = oli::sd_string_downcase(start);
    std::erase_if(words, [&](const std::string& word) { return !word.starts_with(wanted); });
    return words;
}

}  // namespace standin
