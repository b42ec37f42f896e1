#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// A catalogue file as lines of text.
namespace orv_cv {

/// U+FEFF, hidden in most editors.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct Line {
    int number;  ///< From 1, counting every line of the file.
    std::string text;
};

/// Every line, without the carriage returns at its ends and the byte-order marks at its start.
std::vector<Line> split_lines(std::string_view text);

/// False for a blank line and for a comment line.
bool is_content(std::string_view line);

/// The text before the first "#", trimmed.
std::string cleantext(std::string_view line);

/// The blanks at the start of the line: a record's depth in the menu tree.
int count_the_spaces(std::string_view line);

/// Leads from the name of a submenu back to a line of its catalogue file.
class SubmenuLines {
public:
    explicit SubmenuLines(std::string_view file_text);

    /// For the parts of the name "0_k_m_n": the line of the kth top-level submenu, or else the line after the file's
    /// last, plus m and n. Throws when the parts are not those of such a name.
    int find(const std::vector<std::string>& name_parts) const;

private:
    std::map<int, int> line_of_top_level_;
    int line_after_last_ = 1;
};

}  // namespace orv_cv
