/*
 * Splits catalogue text into numbered lines, strips comments, measures indentation and leads
 * submenu names back to lines. SubmenuLines builds its index once, with the same line functions,
 * and find then only looks up and adds. Blank and comment lines are numbered too, so that the
 * numbers match the file.
 */
#include "library/catalogue/lines.hpp"

#include <algorithm>

#include "host/error.hpp"
#include "host/strings.hpp"
#include "library/catalogue/number.hpp"

namespace orv_cv {
namespace {

/// Also without the byte-order marks at its start, which an editor leaves where files were joined. The host's reader
/// would take one for a blank, and it would hide a record's indentation.
std::string_view trimmed_at_ends(std::string_view line) {
    // Carriage returns and marks may alternate, so this repeats until neither is left in front.
    while (true) {
        if (line.starts_with('\r')) {
            line.remove_prefix(1);
        } else if (line.starts_with(byte_order_mark)) {
            line.remove_prefix(byte_order_mark.size());
        } else {
            break;
        }
    }
    while (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

bool is_submenu_code(const std::string& field) {
    return oli::sd_string_downcase(oli::sd_string_trim(field)) == "s";
}

int number_at(const std::vector<std::string>& name_parts, std::size_t index) {
    const auto number = index < name_parts.size() ? parse_integer(name_parts[index]) : std::nullopt;
    if (!number) throw host::Error{R"(Expected the parts of a submenu's name, such as ("0" "2" "1").)"};
    return *number;
}

}  // namespace

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        lines.push_back({static_cast<int>(lines.size()) + 1, std::string{trimmed_at_ends(line)}});
        // The last line may lack a line feed, so the step is capped at what remains. A final line
        // feed opens no further line.
        text.remove_prefix(std::min(line.size() + 1, text.size()));
    }
    return lines;
}

bool is_content(std::string_view line) {
    return !cleantext(line).empty();
}

std::string cleantext(std::string_view line) {
    return oli::sd_string_trim(line.substr(0, line.find('#')));
}

int count_the_spaces(std::string_view line) {
    // A line of blanks alone counts its whole length, and a tab ends the count.
    return static_cast<int>(std::min(line.find_first_not_of(' '), line.size()));
}

SubmenuLines::SubmenuLines(std::string_view file_text) {
    int submenus = 0;
    for (const Line& line : split_lines(file_text)) {
        ++line_after_last_;
        if (!is_content(line.text) || count_the_spaces(line.text) > 0) continue;
        const auto codes = std::ranges::count_if(oli::sd_string_split(line.text, "|"), is_submenu_code);
        if (codes > 0) line_of_top_level_[submenus += static_cast<int>(codes)] = line.number;
    }
}

int SubmenuLines::find(const std::vector<std::string>& name_parts) const {
    const auto top_level = line_of_top_level_.find(number_at(name_parts, 1));
    int line = top_level == line_of_top_level_.end() ? line_after_last_ : top_level->second;
    for (std::size_t i = 2; i < name_parts.size(); ++i) line += number_at(name_parts, i);
    return line;
}

}  // namespace orv_cv
