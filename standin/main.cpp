#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "standin/console/terminal.hpp"
#include "standin/host.hpp"
#include "standin/system/progress.hpp"

int main(int argc, char** argv) try {
    CLI::App app{"The stand-in CAD host of Conduva. Type help at its prompt; Ctrl-D ends it.", "conduva-host"};
    bool batch = false;
    std::vector<std::string> files;
    app.add_flag("--batch", batch, "End after the files, with status 1 if an error was shown");
    app.add_option("FILE", files, "Read as if it were typed");
    CLI11_PARSE(app, argc, argv);

    return standin::run_on_host_thread([&] {
        try {
            standin::note_interrupts_while_busy();
            // Someone watches a terminal, and a script's output should hold only what it asked for.
            if (!batch && isatty(STDOUT_FILENO) != 0) standin::ProgressLine::show_on(STDOUT_FILENO);
            // The reader readies itself while the host starts and the user types.
            standin::Host host{standin::print_to_terminal, /*reader_early=*/true};
            host.load_conduva();
            for (const std::string& file : files) host.console.run_file(file);
            if (!batch) standin::run_prompt();
            return batch && host.screen.errors_shown() > 0 ? 1 : 0;
        } catch (const std::exception& error) {
            std::cout << "error: " << error.what() << '\n';
            return 1;
        }
    });
} catch (const std::exception& error) {
    std::cout << "error: " << error.what() << '\n';
    return 1;
}
