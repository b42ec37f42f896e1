#pragma once

#include "library/menus/grid.hpp"
#include "library/menus/menu_file.hpp"

namespace orv_cv {

/// The part of a menu's function that builds its two navigation buttons and, in edit mode, the editing controls.
void write_bottom_row(Source& source, const MenuFile& file, const Menu& menu, Grid grid);

}  // namespace orv_cv
