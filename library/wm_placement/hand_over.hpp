#pragma once

// WorkManager loads in its own time. Two watches find what it has added, by comparing with a snapshot, and hand it to
// the placing dialog in `lastobj`.
namespace orv_cv {

// The watch on the object tree, which outside code starts before it has WorkManager load something.
bool get_ready_bef_wm_loading();
void define_get_ready_bef_wm_loading_dialog();
void orv_obj_tree_changed();

// The watch on the interactive event, which the part-loading dialog starts. It answers false when it cannot.
bool start_interactive_watch();
bool inter1();
void define_interactive_came();

}  // namespace orv_cv
