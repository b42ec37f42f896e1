/*
 * Reads the straight lines out of SVG text and measures how far two sets of them lie apart.
 * `lines_apart` runs `farthest_from` once in each direction; that samples points along each line
 * and asks a `Grid` of the other set for the nearest line. Distances are capped at `beyond`, so a
 * line without a counterpart counts as that far away.
 */
#include "bench/picture_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace bench {
namespace {

double distance(PagePoint point, const PageLine& line) {
    const double dx = line.to.x - line.from.x;
    const double dy = line.to.y - line.from.y;
    const double squared = dx * dx + dy * dy;
    // Where the point projects onto the line, held to its ends: for 0,0 to 10,0 and the point 13,4
    // the share 1.3 becomes 1, and the distance is 5. A line of no length takes 0, which avoids
    // dividing by zero.
    const double share =
        squared > 0 ? std::clamp(((point.x - line.from.x) * dx + (point.y - line.from.y) * dy) / squared, 0.0, 1.0)
                    : 0.0;
    return std::hypot(point.x - (line.from.x + dx * share), point.y - (line.from.y + dy * share));
}

/// Lines filed by the cells of a grid that they cross, so that a point looks only at the lines near it.
class Grid {
public:
    // Files a line under each cell of its bounding box, so a slanted one also lands in cells it
    // misses. Only a reference to `lines` is kept, so they must outlive the grid.
    Grid(const std::vector<PageLine>& lines, double cell) : lines_{lines}, cell_{cell} {
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const auto [low_x, high_x] = std::minmax(lines[index].from.x, lines[index].to.x);
            const auto [low_y, high_y] = std::minmax(lines[index].from.y, lines[index].to.y);
            for (long x = at(low_x); x <= at(high_x); ++x) {
                for (long y = at(low_y); y <= at(high_y); ++y) cells_[{x, y}].push_back(index);
            }
        }
    }

    /// The distance to the nearest line, or `beyond` when none lies within it.
    double nearest(PagePoint point, double beyond) const {
        double best = beyond;
        // Enough cells each way that no line within `beyond` is missed: 20 over cells of 4 gives
        // 5.
        const long reach = static_cast<long>(std::ceil(beyond / cell_));
        for (long x = at(point.x) - reach; x <= at(point.x) + reach; ++x) {
            for (long y = at(point.y) - reach; y <= at(point.y) + reach; ++y) {
                const auto found = cells_.find({x, y});
                if (found == cells_.end()) continue;
                for (const std::size_t index : found->second) best = std::min(best, distance(point, lines_[index]));
            }
        }
        return best;
    }

private:
    // Rounds down rather than toward zero, so that -1 falls in cell -1 and not in cell 0.
    long at(double coordinate) const { return static_cast<long>(std::floor(coordinate / cell_)); }

    const std::vector<PageLine>& lines_;
    double cell_;
    std::map<std::pair<long, long>, std::vector<std::size_t>> cells_;
};

}  // namespace

std::vector<PageLine> picture_lines(std::string_view svg) {
    std::vector<PageLine> lines;
    // The leading space keeps ` id="` from matching.
    constexpr std::string_view path_start = " d=\"";
    for (std::size_t at = svg.find(path_start); at != std::string_view::npos; at = svg.find(path_start, at)) {
        at += path_start.size();
        const std::string path{svg.substr(at, svg.find('"', at) - at)};
        const char* next = path.c_str();
        PagePoint pen;
        while (*next == 'M' || *next == 'L') {
            const char command = *next++;
            char* end = nullptr;
            // Braces evaluate left to right, so `end` is set by x before y is read from it.
            const PagePoint point{std::strtod(next, &end), std::strtod(end, &end)};
            next = end;
            if (command == 'L') lines.push_back({pen, point});
            pen = point;
        }
    }
    return lines;
}

std::vector<double> farthest_from(const std::vector<PageLine>& these, const std::vector<PageLine>& those,
                                  double beyond) {
    constexpr double step = 0.25;
    const Grid grid{those, 4};
    std::vector<double> farthest;
    farthest.reserve(these.size());
    for (const PageLine& line : these) {
        const double length = std::hypot(line.to.x - line.from.x, line.to.y - line.from.y);
        // At least one step, so a line of no length is still sampled and `share` never divides by
        // zero.
        const int steps = std::max(1, static_cast<int>(std::ceil(length / step)));
        double most = 0;
        for (int i = 0; i <= steps; ++i) {
            const double share = 1.0 * i / steps;
            const PagePoint point{line.from.x + (line.to.x - line.from.x) * share,
                                  line.from.y + (line.to.y - line.from.y) * share};
            most = std::max(most, grid.nearest(point, beyond));
        }
        farthest.push_back(most);
    }
    return farthest;
}

LinesApart lines_apart(const std::vector<PageLine>& a, const std::vector<PageLine>& b) {
    LinesApart apart;
    // A line that only one picture has shows up only when measured from that picture.
    for (const auto& [these, those] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        const std::vector<double> farthest = farthest_from(*these, *those);
        for (std::size_t index = 0; index < farthest.size(); ++index) {
            apart.farthest = std::max(apart.farthest, farthest[index]);
            if (farthest[index] <= 1) continue;
            ++apart.over_a_pixel;
            const PageLine& line = (*these)[index];
            apart.length_over += std::hypot(line.to.x - line.from.x, line.to.y - line.from.y);
        }
    }
    return apart;
}

}  // namespace bench
