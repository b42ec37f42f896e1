#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/ui/screen.hpp"

namespace standin {

/// The screen's sink for standard output.
void print_to_terminal(Screen::Kind kind, const std::string& text);

/// Takes inputs from standard input until it ends; on a terminal with line editing, history and completion.
void run_prompt();

/// The dialog names, the open dialog's keywords and the ending words that begin so.
std::vector<std::string> completions(std::string_view start);

}  // namespace standin
