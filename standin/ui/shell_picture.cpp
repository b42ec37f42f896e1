/*
 * Draws a shell as text: each child of its top area becomes a column of cells, and the columns
 * stand side by side under the title.
 */
#include <algorithm>
#include <map>

#include "host/strings.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/shells.hpp"

namespace standin {
namespace {

using Lines = std::vector<std::string>;

std::string caption(const Widget& control) {
    std::string title = oli::sd_string_trim(control.title);
    if (control.kind == Widget::Kind::label) return title;
    return "[" + (title.empty() ? control.name : title) + "]";
}

/// A grid with a title is one cell of a menu; any other shows its controls, row by row.
Lines lines_of(const Widget& area) {
    if (!area.title.empty()) return {caption(area)};
    Lines lines;
    std::map<double, std::string> control_rows;
    for (const Widget& child : area.children) {
        if (child.kind == Widget::Kind::area || child.kind == Widget::Kind::grid) {
            std::ranges::move(lines_of(child), std::back_inserter(lines));
        } else {
            // The map sorts the rows by y. Controls with the same y share a line, in the order in
            // which they were appended.
            std::string& row = control_rows[child.y];
            row += (row.empty() ? "" : " ") + caption(child);
        }
    }
    // The rows of controls come after the lines of nested areas, whatever the order of the
    // children.
    for (const auto& [y, row] : control_rows) lines.push_back(row);
    return lines;
}

}  // namespace

Lines picture_of(const Shell& shell) {
    Lines picture{"== " + oli::sd_string_trim(shell.title) + " (" + shell.name + ") =="};
    std::size_t indent = 2;
    for (const Widget& column : shell.top.children) {
        std::size_t row = 1;
        std::size_t width = 0;
        for (const std::string& cell : lines_of(column)) {
            if (row == picture.size()) picture.emplace_back();
            picture[row] = padded(picture[row], indent) + cell;
            width = std::max(width, decode(cell).size());
            ++row;
        }
        // Two blanks part the columns: after a widest cell "[Open]" at 2, the next begins at 10.
        indent += width + 2;
    }
    return picture;
}

}  // namespace standin
