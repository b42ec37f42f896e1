#pragma once

namespace orv_cv {

/// `cx_set_e_library`, which turns a catalogue, chosen by name or given as a file, into menus on the screen.
void define_generator_dialog();

}  // namespace orv_cv
