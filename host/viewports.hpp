#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Viewports are known by name; an unknown name throws. There is always a current one. Creating, maximising or
// restoring one makes it current. New objects enter every draw list, and an assembly stands for its parts.
namespace oli {

struct WindowPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const WindowPlacement&) const = default;
};

std::string sd_inq_current_vp();
std::vector<std::string> sd_inq_vp_names();
bool sd_inq_vp_exists_p(std::string_view viewport);
bool sd_inq_vp_maximized_p(std::string_view viewport);
WindowPlacement sd_get_window_placement(std::string_view viewport);

void sd_set_current_vp(std::string_view viewport);
void sd_maximize_vp(std::string_view viewport);
void sd_iconify_vp(std::string_view viewport);
void sd_restore_vp(std::string_view viewport);

/// A command, as is everything below. The viewport is no longer maximised afterwards.
void sd_resize_vp(std::string_view viewport, const WindowPlacement& placement);

}  // namespace oli

namespace frame2_ui {

struct NewViewport {
    std::string name;
    bool maximized = false;
};

/// Its draw list starts empty.
void create_vp(const NewViewport& viewport);

/// The last viewport cannot be deleted.
void delete_vp(std::string_view viewport);

void fit_vp(std::string_view viewport);

}  // namespace frame2_ui

namespace elan_ui {

// Each of these takes the object together with its workplanes.
void add_to_vp_drawlist(std::string_view viewport, host::Object object);
void remove_from_vp_drawlist(std::string_view viewport, host::Object object);

/// Leaves the object alone in the draw list and fits the view to it.
void set_vp_drawlist(std::string_view viewport, host::Object object);

}  // namespace elan_ui

namespace ui {

// These work on the current viewport.

/// The direction from the model to the eye.
void uic_set_vp_dir(host::gpnt3d direction);
void uic_store_vp_view();
/// Does nothing when no view was stored.
void uic_recall_vp_view();

}  // namespace ui
