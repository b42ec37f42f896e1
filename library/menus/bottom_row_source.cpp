#include "library/menus/bottom_row_source.hpp"

#include <cmath>

#include "host/strings.hpp"

namespace orv_cv {
namespace {

constexpr std::string_view bottom_area = R"lisp(
  ;----------- [BACK] & [MAIN]     ------------------ 

   (sd-append-newline "{shell}_2-AA")
   (sd-append-grid-area "{bottom}" "{shell}_2-AA"
         :Frame nil
         :width {area_width}
         :height {height}
         :cellSize {cell_width},{cell_height}
         :titleForeground "#ffff00"
         :background       :command)


)lisp";

constexpr std::string_view button_start = R"lisp(
   (sd-create-pushbutton-control "{shell}-{column}{rows}1-LB" "{bottom}"
         :title "{title}"
         :x {x}
         :y {y}
         :width  {width}
         :height {height}
         :pushAction   '(progn 
)lisp";

constexpr std::string_view button_end = R"lisp(
                         ) 
   )


)lisp";

constexpr std::string_view hide_main_menu = R"lisp(
           (sd-hide-dialog-shell "{lib}_MAIN" )
)lisp";

constexpr std::string_view show_about_box = R"lisp(
           (sd-show-dialog-shell "{lib}_about" :position '(:application :center) )
)lisp";

constexpr std::string_view leave_menu = R"lisp(
           (setf backmenu (pop {lib}_call_list))
           (setf backmenu-ds (format nil "~a-DS" backmenu))
           (if (sd-control-visible-p backmenu-ds)
              (sd-hide-dialog-shell backmenu)
           )
)lisp";

constexpr std::string_view show_previous_menu = R"lisp(
           (setf backmenu (pop {lib}_call_list))
           (sd-show-dialog-shell backmenu :position '(:application :center) )
           (push backmenu {lib}_call_list)
           (setf openmenulist {lib}_call_list) 
)lisp";

constexpr std::string_view show_main_menu = R"lisp(
           (setf {lib}_call_list '())
           (push "{lib}_MAIN" {lib}_call_list)
            (setf openmenulist {lib}_call_list) 
           (setf CX_MENU_CONTROL "{lib}_MAIN")
           (sd-show-dialog-shell "{lib}_MAIN" :position '(:application :center) )
)lisp";

constexpr std::string_view edit_range = R"lisp(
   (sd-create-range-control "{shell}-{column}{rows}1-LB" "{bottom}"
         :x 0
         :y 2
         :alignment :center
         :selectionAction  'func_{shell}-{column}{rows}1-LB
         :width  {width}
         :height 2
         :range '({places})
   )


        (defun func_{shell}-{column}{rows}1-LB (value)
            (setf whichlineselectedlist '({lines}))
            (user_wants_to_add_menu_to_ccf value)
         )


)lisp";

constexpr std::string_view add_field = R"lisp(
(setf ORV_CV::ccf_for_ccfdefinition nil)
(sd-call-dialog "call_ccf_add_field")
)lisp";

/// A button's place in the bottom area, in cells.
struct Place {
    Number x;
    int y;
    Number width;
    int height;
};

/// A control is named as if it were a cell of the last row, in a column beyond the grid.
void write_button(Source& source, int column, std::string_view title, const Place& place,
                  std::initializer_list<std::string_view> action) {
    source.write(button_start, {{"column", column},
                                {"title", title},
                                {"x", place.x},
                                {"y", place.y},
                                {"width", place.width},
                                {"height", place.height}});
    for (const std::string_view lines : action) source.write(lines);
    source.write(button_end);
}

/// The cell's line in the catalogue file; 0 when it is not known.
int line_of(const Cell& cell, const SubmenuLines& submenu_lines) {
    constexpr std::string_view prefix = "setf ORV_CV::ccf_gl_linesay";
    if (cell.opens_submenu) return submenu_lines.find(oli::sd_string_split(cell.text, "_"));
    if (!cell.text.starts_with(prefix)) return 0;
    return parse_integer(oli::sd_string_trim(cell.text.substr(prefix.size()))).value_or(0);
}

void write_edit_range(Source& source, const SubmenuLines& submenu_lines, const Menu& menu, Grid grid, Number width) {
    std::string places;
    for (int place = 0; place <= grid.rows * grid.columns + 1; ++place) places += " " + std::to_string(place);
    std::string lines;
    for (const Cell& cell : menu.cells) lines += " " + std::to_string(line_of(cell, submenu_lines));
    source.write(edit_range, {{"column", grid.columns + 3}, {"width", width}, {"places", places}, {"lines", lines}});
}

}  // namespace

void write_bottom_row(Source& source, const MenuFile& file, const Menu& menu, Grid grid) {
    const bool main = menu.name == main_menu_name;
    // Where the cells are small the buttons take more of them, and have signs in place of words.
    const bool small = 2 * file.cell.height.value < 15;
    const int height = small ? 4 : 2;
    const double width = std::floor(file.area.width.value / 3 / file.cell.width.value);
    const Place left{.x = {0}, .y = 0, .width = {width}, .height = height};
    const Place right{.x = {width + 1}, .y = 0, .width = {main ? width + 1 : width}, .height = height};
    const int first = grid.columns + 1;

    source.fill(
        {{"bottom", file.name + "_" + menu.name + "-" + std::to_string(first) + std::to_string(grid.rows) + "-GA"}});
    source.write(bottom_area, {{"height", Number{height * file.cell.height.value, file.cell.height.whole}}});
    if (main) {
        write_button(source, first, small ? "X" : "EXIT", left, {hide_main_menu});
        write_button(source, first + 1, small ? "?" : "ABOUT", right, {show_about_box});
    } else {
        write_button(source, first, small ? "<" : "BACK", left, {leave_menu, show_previous_menu});
        write_button(source, first + 1, small ? "<<" : "MAIN", right, {leave_menu, show_main_menu});
    }
    if (!file.edit_lines) return;
    write_edit_range(source, *file.edit_lines, menu, grid, left.width);
    write_button(source, first + 3, "+ F", {.x = right.x, .y = 2, .width = right.width, .height = 2},
                 {hide_main_menu, add_field});
}

}  // namespace orv_cv
