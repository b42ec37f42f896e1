/*
 * Prepares messages and errors for the sink, and leads the host's display functions to the one
 * Screen.
 */
#include "standin/ui/screen.hpp"

#include "host/messages.hpp"
#include "host/strings.hpp"
#include "standin/system/text.hpp"

namespace standin {

void Screen::message(std::string_view text) const {
    sink_(Kind::message, with_long_numbers_shortened(text));
}

// Joins the lines that are not blank with single blanks: at location "a:3", the text "bad\n
// value" becomes "a:3: bad value".
void Screen::error(std::string_view text) {
    std::string whole = location.empty() ? "" : location + ":";
    for (const std::string& piece : oli::sd_string_split(with_long_numbers_shortened(text), "\n")) {
        const std::string words = oli::sd_string_trim(piece);
        if (!words.empty()) whole += (whole.empty() ? "" : " ") + words;
    }
    // Counted before the sink runs, so a sink that reads the count finds this error in it.
    ++errors_shown_;
    sink_(Kind::error, whole);
}

}  // namespace standin

void oli::sd_display_message(std::string_view text) {
    standin::Screen::get().message(text);
}

void oli::sd_display_error(std::string_view text) {
    standin::Screen::get().error(text);
}

void frame2_ui::display(std::string_view line) {
    standin::Screen::get().line(line);
}

// The output box is the terminal, which keeps what it has shown.
void frame2_ui::display(OutputBox /*action*/) {}
