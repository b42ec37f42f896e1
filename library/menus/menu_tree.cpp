#include "library/menus/menu_tree.hpp"

#include <algorithm>

#include "host/strings.hpp"

namespace orv_cv {
namespace {

constexpr std::size_t title_field = 4;
constexpr std::size_t name_field = 5;

Record with_name(const Record& submenu, const std::string& name) {
    std::string text;
    for (std::size_t field = 1; field < name_field; ++field) text += submenu.field(field).value_or("") + "|";
    return Record{{submenu.line().number, text + name}};
}

Cell cell_of(const Record& record) {
    const auto text = record.opens_submenu() ? record.field(name_field) : record.action_text();
    return {record.title(), record.picture(), record.code(), text.value_or(""), record.opens_submenu()};
}

}  // namespace

std::vector<Record> name_submenus(std::vector<Record> records) {
    struct Parent {
        std::string name;
        int children = 0;
    };
    // The submenu whose cells stand at each depth. A record closes every deeper one, so that a record below one that
    // opens no submenu finds no parent.
    std::vector<std::optional<Parent>> parent_at_depth{Parent{"0"}};
    for (Record& record : records) {
        const auto depth = static_cast<std::size_t>(record.depth());
        parent_at_depth.resize(depth + 1);
        std::optional<Parent>& parent = parent_at_depth.back();
        if (parent && (depth > 0 || record.opens_submenu())) ++parent->children;
        if (!record.opens_submenu()) continue;

        const std::string name = parent ? parent->name + "_" + std::to_string(parent->children) : "";
        record = with_name(record, name);
        if (parent) parent_at_depth.emplace_back(Parent{name});
    }
    return records;
}

std::vector<Menu> collect_menus(const std::vector<Record>& named_records, const std::string& main_title) {
    std::vector<Menu> menus{{std::string{main_menu_name}, main_title}};
    // A record below one that opens no submenu belongs to no menu.
    std::vector<std::optional<std::size_t>> menu_at_depth{0};
    for (const Record& record : named_records) {
        menu_at_depth.resize(static_cast<std::size_t>(record.depth()) + 1);
        const Cell cell = cell_of(record);
        if (const auto menu = menu_at_depth.back()) menus[*menu].cells.push_back(cell);
        if (!cell.opens_submenu || cell.text.empty()) continue;
        menu_at_depth.emplace_back(menus.size());
        menus.push_back({cell.text, oli::sd_string_trim(record.field(title_field).value_or(""))});
    }
    return menus;
}

}  // namespace orv_cv
