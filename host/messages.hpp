#pragma once

#include <string>
#include <string_view>

namespace oli {

void sd_display_message(std::string_view text);
void sd_display_error(std::string_view text);

struct Question {
    std::string text;
    std::string title;
    std::string push_1;
    std::string push_2;
};

/// Waits for the answer: true for the first button, false for the second and when the question is closed.
bool sd_display_question(const Question& question);

}  // namespace oli

namespace frame2_ui {

/// Writes a line to the output box.
void display(std::string_view line);

enum class OutputBox { clear, hide };
void display(OutputBox action);

}  // namespace frame2_ui
