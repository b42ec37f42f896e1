#pragma once

namespace orv_cv {

struct Grid {
    int rows = 0;
    int columns = 0;
    bool operator==(const Grid&) const = default;
};

/// The grid of a menu with that many cells.
Grid split_into_rows_colums(int cells);

}  // namespace orv_cv
