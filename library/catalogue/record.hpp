#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue/lines.hpp"

namespace orv_cv {

/// One cell of a menu: "title|picture|code|text", indented by a blank for each level of the menu tree.
class Record {
public:
    explicit Record(Line line);

    const Line& line() const { return line_; }
    int depth() const { return count_the_spaces(line_.text); }

    /// As written; they are counted from 1.
    std::optional<std::string> field(std::size_t number) const;

    /// As written, with the indentation.
    const std::string& title() const { return fields_.front(); }
    std::optional<std::string> picture() const;
    std::optional<std::string> code() const;
    /// The code in lower case; empty when there is none.
    const std::string& kind() const { return kind_; }
    bool opens_submenu() const { return kind_ == "s"; }
    /// What the code acts on, as the menu hands it to its dispatch function.
    std::optional<std::string> action_text() const;

private:
    Line line_;
    std::vector<std::string> fields_;
    std::string kind_;
};

/// The codes that a menu's dispatch function compares with the whole code, and those that it compares with the first
/// three letters of a code that has a comma, such as "LOSA,2,MyAssy". The dispatch function is written from these.
inline constexpr std::array<std::string_view, 10> whole_codes{"S",   "D",   "F",   "P",   "T",
                                                              "LOS", "LWM", "LMM", "MME", "MMN"};
inline constexpr std::array<std::string_view, 3> extended_codes{"LOS", "LWM", "LMM"};

/// Whether pressing a cell of that code reaches one of the menu's actions. The menu's dispatch function compares the
/// code as written with upper-case texts, so "los" reaches none, and neither does "s".
bool is_dispatched(std::string_view code);

}  // namespace orv_cv
