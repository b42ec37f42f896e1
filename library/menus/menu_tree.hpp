#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue/record.hpp"

// From a catalogue's indented records to its menus.
namespace orv_cv {

inline constexpr std::string_view main_menu_name = "MAIN";

struct Cell {
    std::string title;
    std::optional<std::string> picture;
    std::optional<std::string> code;
    std::string text;  ///< What the code acts on; for a submenu its name.
    bool opens_submenu = false;
};

struct Menu {
    std::string name;
    std::string title;
    std::vector<Cell> cells;
};

/// Gives each submenu's record exactly five fields, the last being its name: "0_k" for the kth submenu of the main
/// menu, and "<parent>_n" for one that is the nth record below its parent, the submenu among whose cells it stands.
/// Without a parent the name is empty.
std::vector<Record> name_submenus(std::vector<Record> records);

/// The main menu, and then the named submenus in file order.
std::vector<Menu> collect_menus(const std::vector<Record>& named_records, const std::string& main_title);

}  // namespace orv_cv
