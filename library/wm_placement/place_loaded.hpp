#pragma once

namespace orv_cv {

/// The dialog that places `lastobj`, which WorkManager has loaded, and further shared copies of it by frames.
void define_after_wm_repos_cx_wo_loading();

}  // namespace orv_cv
