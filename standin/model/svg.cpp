/*
 * Turns flat strokes into the text of an SVG picture. The extent of all lines sets one scale for
 * both axes, which Page fixes when it is made, before any stroke is drawn. Each group of strokes
 * then becomes one path, in the order given, so later groups lie over earlier ones.
 */
#include "standin/model/svg.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "standin/geometry/transform.hpp"

namespace standin {
namespace {

constexpr double largest_width = 1120;
constexpr double largest_height = 720;
constexpr double margin = 40;

class Page {
public:
    explicit Page(const host::Box& box) : box_{box} {
        const host::gpnt3d size = box.max - box.min;
        scale_ = 1 / pixel_size(box);
        const long width = std::lround(size.x * scale_ + 2 * margin);
        const long height = std::lround(size.y * scale_ + 2 * margin);
        // Keeps the decimal point a point and a width of 1200 free of a thousands separator,
        // whatever the global locale is.
        text_.imbue(std::locale::classic());
        text_ << R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" << width << R"(" height=")" << height
              << R"(" viewBox="0 0 )" << width << ' ' << height
              << R"(" fill="none" stroke-linecap="round" stroke-linejoin="round">)" << '\n'
              << R"(<rect width="100%" height="100%" fill="white"/>)" << '\n';
    }

    void draw(const Strokes& strokes) {
        if (strokes.lines.empty()) return;
        text_ << R"(<path stroke="#)" << std::hex << std::setfill('0') << std::setw(6) << strokes.colour << std::dec
              << R"(" stroke-width=")" << strokes.width << (strokes.dashed ? R"(" stroke-dasharray="6 5)" : "")
              << R"(" d=")";
        std::optional<host::gpnt2d> pen;
        for (const geometry::Line& line : strokes.lines) {
            const host::gpnt2d from = on_page(line.from);
            // Both points are rounded alike, so lines that meet on the page compare equal and go
            // on as one path with a joined corner.
            if (pen != from) text_ << 'M' << from.x << ' ' << from.y;
            pen = on_page(line.to);
            text_ << 'L' << pen->x << ' ' << pen->y;
        }
        text_ << "\"/>\n";
    }

    std::string text() const { return text_.str() + "</svg>\n"; }

private:
    /// To a tenth of a pixel, which keeps the file small.
    host::gpnt2d on_page(host::gpnt2d point) const {
        const auto pixels = [this](double length) { return std::round((margin + length * scale_) * 10) / 10; };
        // SVG counts y downwards, so the top of the box lands on the margin, at 40.
        return {pixels(point.x - box_.min.x), pixels(box_.max.y - point.y)};
    }

    host::Box box_;
    double scale_;
    std::ostringstream text_;
};

}  // namespace

// The tighter side decides: an extent of 2240 by 720 gives 2 and 1, so a pixel is 2 and the page
// 1200 by 440 with its margins. The resolution keeps the result above zero when the extent is a
// single point.
double pixel_size(const host::Box& extent) {
    const host::gpnt3d size = extent.max - extent.min;
    return std::max({size.x / largest_width, size.y / largest_height, host::resolution});
}

host::Box extent(const std::vector<Strokes>& drawing) {
    std::optional<host::Box> box;
    for (const Strokes& strokes : drawing) {
        for (const auto& [from, to] : strokes.lines) {
            for (const auto [x, y] : {from, to}) geometry::extend(box, host::Box{{x, y, 0}, {x, y, 0}});
        }
    }
    // Without lines the page is blank, at one pixel to the unit and 1200 by 800 with its margins.
    return box.value_or(host::Box{{}, {largest_width, largest_height, 0}});
}

std::string svg(const std::vector<Strokes>& drawing) {
    Page page{extent(drawing)};
    for (const Strokes& strokes : drawing) page.draw(strokes);
    return page.text();
}

}  // namespace standin
