#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/catalogue/lines.hpp"
#include "library/catalogue/number.hpp"
#include "library/menus/menu_tree.hpp"
#include "library/menus/source.hpp"

// The generated menu file: source in the host's language that builds a catalogue's menus and shows the main one.
namespace orv_cv {

struct Size {
    Number width;
    Number height;
};

struct MenuFile {
    std::string name;  ///< The catalogue's; one plain symbol.
    std::array<std::string, 4> about;
    Size area;                ///< Of a menu's cell.
    Size cell;                ///< The unit in which controls are placed within an area.
    Size button;              ///< In those units.
    std::vector<Menu> menus;  ///< The main menu comes first.
    int slot = 0;
    /// With these the menus get the controls for editing their catalogue.
    std::optional<SubmenuLines> edit_lines;
};

/// Hands the text over a menu at a time: that of a large catalogue has tens of megabytes.
void write_source(const MenuFile& file, const std::function<void(std::string_view)>& output);

// The blocks of the file. They count on the holes that `write_source` fills for the file and for each menu.

/// The function that builds the menu's shell, and its call.
void make_menu(Source& source, const MenuFile& file, const Menu& menu);
/// The function that the menu's cells call.
void make_dispatcher(Source& source, int catalogue_slot);
void make_about_menu(Source& source, const std::array<std::string, 4>& about);

}  // namespace orv_cv
