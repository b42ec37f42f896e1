#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/ui/screen.hpp"

namespace standin {

/// The screen's sink for standard output.
void print_to_terminal(Screen::Kind kind, const std::string& text);

/// From here on, Ctrl-C while the host works only says that it is busy, and a second one ends it. Ctrl-C while a
/// line is being typed takes that line back, as before.
void note_interrupts_while_busy();

/// Takes inputs from standard input until it ends; on a terminal with line editing, history and completion.
void run_prompt();

/// The dialog names, the open dialog's keywords and the ending words that begin so.
std::vector<std::string> completions(std::string_view start);

}  // namespace standin
