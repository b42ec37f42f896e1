/*
 * Works out the candidate centres for tubes and the points by which a tube is tested against the
 * profile. The constructor fixes the first point and the counts, and `at` computes each centre
 * from these directly, so rounding does not add up from row to row.
 */
#include "heat_exchanger/boiler/grid.hpp"

#include <cmath>
#include <string>

#include "heat_exchanger/module/refusal.hpp"

namespace orv_cv {
namespace {

constexpr double most_candidates = 10'000'000;

/// The nearest place at or below the bound that lies a whole number of steps from the reference.
double aligned(double bound, double reference, double step) {
    const double near_zero = std::fmod(reference, step);  // Exact, however far away the reference is.
    // For a bound of -50, a reference of 7 and a step of 30, `near_zero` is 7 and floor(-57 / 30)
    // is -2, which gives 7 - 60 = -53.
    return near_zero + std::floor((bound - near_zero) / step) * step;
}

// `std::to_string` writes decimals with the locale's separator, so the text is cut at a point or a
// comma. An infinite number has neither and stays whole.
std::string whole_number(double number) {
    const std::string text = std::to_string(number);
    return text.substr(0, text.find_first_of(".,"));
}

}  // namespace

// The shift is reduced to less than one column, as whole columns change nothing: 70 at a Delta x
// of 30 becomes 10. A shifted row therefore still spans the profile.
Grid::Grid(const host::Box& profile, const TubePattern& pattern)
    : first_{profile.min.x - pattern.pipedia - pattern.delx, profile.min.y - pattern.pipedia - pattern.dely},
      delx_{pattern.delx},
      dely_{pattern.dely},
      xshift_{std::fmod(pattern.xshift, pattern.delx)} {
    if (pattern.refpnt) {
        // The step in y is two rows, so that the reference falls in an even row, which `at` does
        // not shift.
        first_ = {aligned(first_.x, pattern.refpnt->x, delx_), aligned(first_.y, pattern.refpnt->y, 2 * dely_)};
    }
    const double columns = std::ceil((profile.max.x + pattern.pipedia + delx_ - first_.x) / delx_);
    const double rows = std::ceil((profile.max.y + pattern.pipedia + dely_ - first_.y) / dely_);
    // The negated comparison also refuses NaN. It must come before the casts, since converting a
    // double too large for `int` is undefined.
    if (const double candidates = rows * columns; !(candidates <= most_candidates)) {
        throw Refused{"The grid would have " + whole_number(candidates) + " points, but at most " +
                      whole_number(most_candidates) + " are possible !\nPlease check Delta x and Delta y !"};
    }
    rows_ = static_cast<int>(rows);
    columns_ = static_cast<int>(columns);
}

host::gpnt2d Grid::at(int row, int column) const {
    return {first_.x - (row % 2) * xshift_ + column * delx_, first_.y + row * dely_};
}

std::array<host::gpnt2d, 5> test_points(host::gpnt2d centre, double radius) {
    const auto [x, y] = centre;
    return {{centre, {x + radius, y}, {x - radius, y}, {x, y - radius}, {x, y + radius}}};
}

}  // namespace orv_cv
