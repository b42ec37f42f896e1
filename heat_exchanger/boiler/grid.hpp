#pragma once

#include <array>
#include <optional>

#include "host/geometry.hpp"

// Where tubes may stand, in the profile's own coordinates.
namespace orv_cv {

/// All numbers are above zero.
struct TubePattern {
    double pipedia;
    double delx;                         ///< Between the tubes of a row.
    double dely;                         ///< Between rows.
    double xshift;                       ///< Of every other row, towards negative x.
    std::optional<host::gpnt2d> refpnt;  ///< Lies on the grid, in a row that is not shifted.
};

/// The candidates for tubes, which cover a profile's box with a margin.
class Grid {
public:
    /// Refuses a grid of more than ten million candidates.
    Grid(const host::Box& profile, const TubePattern& pattern);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    host::gpnt2d at(int row, int column) const;

private:
    host::gpnt2d first_;
    double delx_, dely_, xshift_;
    int rows_, columns_;
};

/// A tube counts as inside the profile when its centre and these four points of its outline do.
std::array<host::gpnt2d, 5> test_points(host::gpnt2d centre, double radius);

}  // namespace orv_cv
