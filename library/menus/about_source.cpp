#include <algorithm>

#include "library/menus/menu_file.hpp"

namespace orv_cv {
namespace {

constexpr std::string_view banner = "Catalix parts library (c) 2025-2026";

constexpr std::string_view head = R"lisp(

; {credit}

(defun menu_{lowlib}_about ()


   (sd-create-dialog-shell "{lib}_about"
          :Title  "About"
          :pin t
          :bottomLine nil
          :areaBackground  :command)

   (sd-append-area "{lib}_about-1-AA" "{lib}_about-AA"
   ;     :frame            t
   ;     :margin           5
         :titleForeground "#ffff00"
         :background       :option
   )

   (sd-append-grid-area "{lib}_about-11-AA" "{lib}_about-1-AA"
         :Frame t
         :width {width}
         :height 150
         :cellSize 10,10
         :titleForeground "#ffff00"
         :background       :command)

)lisp";

constexpr std::string_view create_label = R"lisp(
   (sd-create-label-control "{lib}_about-{number}-LB" "{lib}_about-11-AA"
         :title "{title}"
         :x 0
         :y {y}
         :width {width}
         :height 2
         :alignment  :left
         )

)lisp";

constexpr std::string_view tail = R"lisp(
)


(menu_{lowlib}_about)
)lisp";

struct Label {
    int number;
    int y;
    std::string_view text;
};

int characters_in(std::string_view utf8) {
    return static_cast<int>(std::ranges::count_if(utf8, [](char byte) { return (byte & 0xC0) != 0x80; }));
}

}  // namespace

void make_about_menu(Source& source, const std::array<std::string, 4>& about) {
    const std::array<Label, 5> labels{
        {{11, 0, about[0]}, {12, 3, banner}, {13, 5, about[1]}, {14, 7, about[2]}, {15, 10, about[3]}}};
    int width = 0;
    for (const Label& label : labels) width = std::max(width, characters_in(label.text) + 2);

    source.write(head, {{"width", 10 * width}});
    for (const Label& label : labels) {
        if (label.text.empty()) continue;
        source.write(create_label, {{"number", label.number}, {"title", label.text}, {"y", label.y}, {"width", width}});
    }
    source.write(tail);
}

}  // namespace orv_cv
