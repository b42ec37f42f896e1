#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/handles.hpp"
#include "host/viewports.hpp"

// The preview viewport, which shows the object that is being placed alone, and the user's own viewports.
namespace orv_cv {

inline constexpr const char* preview_viewport = "Catalix_Preview";

std::vector<std::string> viewports_except(const std::string& viewport);

/// How the preview viewport is set up by the dialog that is first to need it.
struct PreviewSetUp {
    bool maximized = false;
    std::optional<host::gpnt3d> view_direction;
    /// Where the user's viewport goes afterwards.
    std::optional<oli::WindowPlacement> users_placement;
};

/// Makes the preview current, and takes the object out of all other viewports.
void show_in_preview(host::Object object, const PreviewSetUp& set_up);

/// Makes the preview current. Answers false when it was so already, or does not exist.
bool bring_preview_forward();

/// The same, and then the current viewport draws the source frame's part and gets its stored view back.
void make_preview_viewport_active(std::optional<host::Object> csys_dummy1 = std::nullopt);

/// Fits the current viewport and stores that view.
void fit_and_store_view();

/// Keeps the current viewport in `*nowvp*`, and whether it is maximised in `*maxedwp*`.
void remember_users_viewport();
void restore_users_viewport();

/// Draws the object again, which the preview had for itself.
void draw_in_current_viewport(std::optional<host::Object> object);

}  // namespace orv_cv
