#include "host/strings.hpp"
#include "library/menus/bottom_row_source.hpp"
#include "library/menus/grid.hpp"
#include "library/menus/menu_file.hpp"

namespace orv_cv {
namespace {

constexpr std::string_view head = R"lisp(

; {credit}

(defun menu_{lowlib}_{menu} ()


  ; Automatic created menu {rows} rows by {columns} columns

)lisp";

constexpr std::string_view create_picture = R"lisp(
   (sd-create-image "{shell}_Image{index}" :filename (format nil "{file}"))
)lisp";

constexpr std::string_view destroy_picture = R"lisp(
   (sd-destroy-image  "{shell}_Image{index}" )
)lisp";

constexpr std::string_view create_shell = R"lisp(

   (sd-create-dialog-shell "{shell}"
          :Title  "{title}"
          :pin t
          :bottomLine nil
          :closeAction '(cancel_kw_ui_meu "{lib}" "{menu}") 
          :areaBackground  :command)

)lisp";

constexpr std::string_view remember_main_menu = R"lisp(
      (setf *KW_CURRENT_MAIN_MENU* "{shell}" )
)lisp";

constexpr std::string_view start_column = R"lisp(
   ; Create one Area
   (sd-append-area "{shell}_{area}-AA" "{shell}-AA"
   ;     :frame            t
   ;     :margin           5
         :titleForeground "#ffff00"
         :background       :option
   )


)lisp";

constexpr std::string_view continue_column = R"lisp(
   ; Area -> One time  shift to down

   (sd-append-newline "{shell}_{area}-AA")


)lisp";

constexpr std::string_view cell_and_button = R"lisp(
   (sd-append-grid-area "{shell}-{column}{row}-GA" "{shell}_{area}-AA"
         :Frame t
         :width {area_width}
         :height {area_height}
         :Title "{title}"
         :cellSize {cell_width},{cell_height}
         :titleForeground "#ffff00"
         :background       :command)


   (sd-create-pushbutton-control "{shell}-{column}{row}1-LB" "{shell}-{column}{row}-GA"
)lisp";

constexpr std::string_view button_picture = R"lisp(
         :image "{shell}_Image{index}"
)lisp";

constexpr std::string_view button_place = R"lisp(
         :x 0
         :y 0
         :width  {button_width}
         :height {button_height}
)lisp";

constexpr std::string_view submenu_action = R"lisp(
         :pushAction   '(push_action_{shell} "{code}" "{lib}_{text}" "{shell}" )
)lisp";

constexpr std::string_view other_action = R"lisp(
         :pushAction   '(push_action_{shell} "{code}" "{text}" "{shell}"  )
)lisp";

constexpr std::string_view button_end = R"lisp(
   )


)lisp";

constexpr std::string_view next_row = R"lisp(
  ;----------- NEXT ROW ---------------------------- 
)lisp";

constexpr std::string_view tail = R"lisp(

)


(menu_{lowlib}_{menu})

 ; ----------------------------

)lisp";

void write_pictures(Source& source, const std::vector<Cell>& cells) {
    int index = 0;
    for (const Cell& cell : cells) {
        // The path is a format string there, in which "~" would start a directive.
        const std::string file = oli::sd_string_replace(cell.picture.value_or(""), "~", "~~");
        source.write(file.empty() ? destroy_picture : create_picture, {{"index", index++}, {"file", file}});
    }
}

void write_cell(Source& source, const Cell& cell, int index, Grid grid) {
    const int row = index / grid.columns + 1;
    const int column = index % grid.columns + 1;
    const std::string title = oli::sd_string_trim(cell.title).empty() ? "-" : cell.title;
    if (row > 1 && column == 1) source.write(next_row);
    source.write(row == 1 ? start_column : continue_column, {{"area", column + 1}});
    source.write(cell_and_button, {{"area", column + 1}, {"column", column}, {"row", row}, {"title", title}});
    if (cell.picture) source.write(button_picture, {{"index", index}});
    source.write(button_place);
    if (cell.code) {
        source.write(cell.opens_submenu ? submenu_action : other_action, {{"code", *cell.code}, {"text", cell.text}});
    }
    source.write(button_end);
}

}  // namespace

void make_menu(Source& source, const MenuFile& file, const Menu& menu) {
    const int cells = static_cast<int>(menu.cells.size());
    const Grid grid = split_into_rows_colums(cells);
    source.fill({{"rows", grid.rows},
                 {"columns", grid.columns},
                 {"area_width", file.area.width},
                 {"area_height", file.area.height},
                 {"cell_width", file.cell.width},
                 {"cell_height", file.cell.height},
                 {"button_width", file.button.width},
                 {"button_height", file.button.height}});
    source.write(head);
    write_pictures(source, menu.cells);
    source.write(create_shell, {{"title", menu.title}});
    if (menu.name == main_menu_name) source.write(remember_main_menu);
    const Cell spare;
    for (int index = 0; index < grid.rows * grid.columns; ++index) {
        write_cell(source, index < cells ? menu.cells[static_cast<std::size_t>(index)] : spare, index, grid);
    }
    if (cells > 0) write_bottom_row(source, file, menu, grid);
    source.write(tail);
}

}  // namespace orv_cv
