#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/catalogue/lines.hpp"
#include "library/catalogue/record.hpp"

// The one reader of catalogue files: what the checker has passed is what the compiler writes.
// docs/catalogue-format.md describes the format.
namespace orv_cv {

/// The header's lines, in their order.
namespace header_line {
enum : std::size_t {
    name,
    about_1,
    about_2,
    about_3,
    about_4,
    title,
    area_width,
    area_height,
    cell_width,
    cell_height,
    button_width,
    button_height,
    count
};
}  // namespace header_line

/// Something in a line that its author must be told.
struct Finding {
    enum class Kind {
        binary,
        name_not_plain,
        number_not_plain,
        cell_width_zero,
        corporate_folder_unset,
        site_folder_unset,
        user_folder_unset,
        shortcut_fields,
        shortcut_keyword,
        shortcut_folder,
        step_too_deep,
        package_not_named,
        package_not_found,
        submenu_not_indented,
        menu_too_large,
        record_too_long,
        code_not_upper_case,  ///< No fault: the menus are made, but its cell does nothing.
    };

    Kind kind;
    int line;
    std::string detail;
};

struct Catalogue {
    std::vector<Line> header;                                    ///< Without comments. A short file has fewer lines.
    std::vector<std::pair<std::string, std::string>> shortcuts;  ///< Names and folders, in file order.
    std::vector<Record> records;                                 ///< With the shortcuts expanded.
    std::vector<Finding> findings;                               ///< In file order.
};

/// What a catalogue refers to outside itself.
struct Surroundings {
    std::optional<std::string> installation_folder;
    std::function<std::optional<std::string>(std::string_view)> environment;
    std::function<bool(std::string_view)> is_folder;
    std::function<bool(std::string_view)> exists;
};

Catalogue read_catalogue(std::string_view text, const Surroundings& surroundings);

}  // namespace orv_cv
