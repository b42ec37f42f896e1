#include "library/menus/grid.hpp"

#include <array>
#include <cmath>

namespace orv_cv {
namespace {

// Chosen by eye, in the order of their sizes.
constexpr std::array<Grid, 28> small_grids{{
    {0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 2}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 4}, {3, 6}, {4, 5},
    {3, 7}, {4, 6}, {5, 5}, {4, 7}, {5, 6}, {4, 8}, {5, 7}, {6, 6}, {5, 8}, {6, 7}, {5, 9}, {6, 8}, {7, 7}, {5, 10},
}};

}  // namespace

Grid split_into_rows_colums(int cells) {
    for (const Grid grid : small_grids) {
        if (grid.rows * grid.columns >= cells) return grid;
    }
    const int rows = static_cast<int>(std::sqrt(cells));
    return {rows, (cells + rows - 1) / rows};
}

}  // namespace orv_cv
