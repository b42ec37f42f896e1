#pragma once

namespace orv_cv {

inline constexpr const char* question_shell = "ORV_ASK_3Q";

/// The question after a cancelled placement: undo the last placement, all of them, or none.
void define_cv_ask_3q();

/// Builds that question's shell.
void create_show_warning2();

/// Builds a similar shell without actions, for outside code.
void create_orv_3answer_q_ui();

}  // namespace orv_cv
