#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/catalogue/number.hpp"

namespace orv_cv {

/// What stands for "{name}" in a template. Every text is escaped, so that none can leave the string it is put in.
struct Hole {
    Hole(std::string_view its_name, std::string_view text);
    Hole(std::string_view its_name, int number) : Hole{its_name, std::to_string(number)} {}
    Hole(std::string_view its_name, Number number) : Hole{its_name, to_text(number)} {}

    std::string_view name;
    std::string value;
};

/// Source text in the host's language, written from templates. A template is a raw string of whole lines that begins
/// with a line break, which is not written. Blanks at the ends of its lines belong to the format of the menu files.
class Source {
public:
    /// Fills these holes in every template from now on.
    void fill(std::initializer_list<Hole> holes);
    void write(std::string_view lines, std::initializer_list<Hole> holes = {});

    /// What was written since the last call.
    std::string take() { return std::exchange(text_, {}); }

private:
    std::vector<Hole> holes_;
    std::string text_;
};

}  // namespace orv_cv
