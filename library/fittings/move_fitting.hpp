#pragma once

namespace orv_cv {

/// The dialog that moves a fitting as often as wanted, and re-routes its hose each time.
void define_cv_move_fitting();

}  // namespace orv_cv
