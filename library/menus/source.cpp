#include "library/menus/source.hpp"

#include <algorithm>
#include <stdexcept>

#include "library/common/lisp_text.hpp"

namespace orv_cv {

Hole::Hole(std::string_view its_name, std::string_view text) : name{its_name}, value{escaped(text)} {}

void Source::fill(std::initializer_list<Hole> holes) {
    for (const Hole& hole : holes) {
        const auto known = std::ranges::find(holes_, hole.name, &Hole::name);
        if (known == holes_.end()) {
            holes_.push_back(hole);
        } else {
            *known = hole;
        }
    }
}

void Source::write(std::string_view lines, std::initializer_list<Hole> holes) {
    const auto value_of = [&](std::string_view name) -> const std::string& {
        if (const auto* own = std::ranges::find(holes, name, &Hole::name); own != holes.end()) return own->value;
        if (const auto kept = std::ranges::find(holes_, name, &Hole::name); kept != holes_.end()) return kept->value;
        throw std::logic_error{"Nothing fills the hole " + std::string{name} + "."};
    };
    lines.remove_prefix(1);
    for (std::size_t open = 0; (open = lines.find('{')) != std::string_view::npos;) {
        const std::size_t close = lines.find('}', open);
        text_.append(lines.substr(0, open)).append(value_of(lines.substr(open + 1, close - open - 1)));
        lines.remove_prefix(close + 1);
    }
    text_.append(lines);
}

}  // namespace orv_cv
