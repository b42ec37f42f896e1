#pragma once

#include <string_view>
#include <vector>

// How far apart the lines of two pictures lie, on the page, to judge a change of how pictures are drawn: a line that
// moves by less than a pixel shows no difference.
namespace bench {

struct PagePoint {
    double x = 0;
    double y = 0;
};

struct PageLine {
    PagePoint from;
    PagePoint to;
};

/// The lines of a picture as the host writes it: paths of moves and straight lines, in page pixels.
std::vector<PageLine> picture_lines(std::string_view svg);

/// For each line of `these`, the farthest that a point of it lies from every line of `those`, in pixels; a distance
/// beyond `beyond` counts as `beyond`.
std::vector<double> farthest_from(const std::vector<PageLine>& these, const std::vector<PageLine>& those,
                                  double beyond = 20);

/// Both ways at once: how far the lines of one picture lie from the other's.
struct LinesApart {
    double farthest = 0;     ///< In pixels.
    int over_a_pixel = 0;    ///< Lines of either picture farther than a pixel from the other's.
    double length_over = 0;  ///< Their length together, in pixels.
};

LinesApart lines_apart(const std::vector<PageLine>& a, const std::vector<PageLine>& b);

}  // namespace bench
