#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/geometry.hpp"

// Shells, areas and controls are known by name. A shell brings its top area "<name>-AA" and its window "<name>-DS".
// Creating a shell again replaces it. Hiding or destroying what does not exist is harmless.
namespace oli {

struct ShellOptions {
    std::string title;
    bool close = true;  ///< Whether it has a Close button besides that of its window.
};
void sd_create_dialog_shell(std::string_view name, const ShellOptions& options);
void sd_destroy_dialog_shell(std::string_view name);

void sd_append_area(std::string_view name, std::string_view parent);

struct GridOptions {
    host::gpnt2d cell_size;
    double width = 0;
    double height = 0;
    std::string title;
};
void sd_append_grid_area(std::string_view name, std::string_view parent, const GridOptions& options);

/// A control's place is counted in the cells of its grid area.
struct ControlOptions {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string title;
};
void sd_create_pushbutton_control(std::string_view name, std::string_view parent, const ControlOptions& options);
void sd_create_label_control(std::string_view name, std::string_view parent, const ControlOptions& options);

/// Sets the text that is taken as input when a button is pushed, or when a shell's window is closed.
void sd_set_control_action(std::string_view name, std::string_view input);

enum class ShellPosition { unchanged, application_center };

/// For a shell that does not exist the host shows an error and answers false.
bool sd_show_dialog_shell(std::string_view name, ShellPosition position = ShellPosition::unchanged);

struct HideOptions {
    bool ignore_pin = false;  ///< Hide it even though the user has pinned it.
};
void sd_hide_dialog_shell(std::string_view name, HideOptions options = {});

struct WindowGeometry {
    int x = 0;
    int y = 0;
};
std::optional<WindowGeometry> sd_get_toplevel_window_geometry(std::string_view window);

/// A missing file gives an empty picture.
void sd_create_image(std::string_view name, std::string_view filename);

}  // namespace oli
