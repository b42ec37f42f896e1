#pragma once

namespace orv_cv {

/// For each of the two catalogue folders a dialog that chooses its catalogue and one that shows it, and the runner.
void define_catalogue_choice_dialogs();

}  // namespace orv_cv
