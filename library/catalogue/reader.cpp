#include "library/catalogue/reader.hpp"

#include <algorithm>
#include <array>

#include "host/strings.hpp"
#include "library/catalogue/number.hpp"

namespace orv_cv {
namespace {

using enum Finding::Kind;

/// A shortcut's path may name these variables; the finding is for one that is not set.
constexpr std::array<std::pair<std::string_view, Finding::Kind>, 3> folder_variables{{
    {"SDCORPCUSTOMIZEDIR", corporate_folder_unset},
    {"SDSITECUSTOMIZEDIR", site_folder_unset},
    {"SDUSERCUSTOMIZEDIR", user_folder_unset},
}};

/// A menu becomes one function, and the host's language cannot load one of many more cells.
constexpr int most_cells = 2000;
/// A shortcut is also replaced in what later ones have put in, so a few of them can multiply a record's length. A
/// record may be long as written; this bounds what the shortcuts add.
constexpr std::size_t longest_growth = 65536;

bool contains_ignoring_case(std::string_view text, std::string_view lower_case) {
    return oli::sd_string_downcase(text).find(lower_case) != std::string::npos;
}

/// The name becomes part of the names of functions and variables, where nothing can be escaped. The host's reader
/// ends a name at a blank, a control character or a byte-order mark.
bool is_plain_symbol(std::string_view name) {
    const auto blank_or_control = [](unsigned char c) { return c <= ' ' || c == 0x7F; };
    return name.find_first_of("()\"';`,|\\:") == std::string_view::npos &&
           std::ranges::none_of(name, blank_or_control) && name.find(byte_order_mark) == std::string_view::npos &&
           !parse_number(name);
}

class Reader {
public:
    explicit Reader(const Surroundings& surroundings) : surroundings_{surroundings} {}

    Catalogue read(std::string_view text) && {
        for (Line& line : split_lines(text)) {
            line_number_ = line.number;
            if (line.text.find('\0') != std::string::npos) {
                note(binary);
                break;
            }
            if (!is_content(line.text)) continue;
            if (catalogue_.header.size() < header_line::count) {
                read_header_line(cleantext(line.text));
            } else if (contains_ignoring_case(line.text, "shortcut|")) {
                read_shortcut(cleantext(line.text));
            } else {
                read_record(std::move(line.text));
            }
        }
        return std::move(catalogue_);
    }

private:
    void note(Finding::Kind kind, std::string detail = {}) {
        catalogue_.findings.push_back({kind, line_number_, std::move(detail)});
    }

    void read_header_line(const std::string& text) {
        const std::size_t place = catalogue_.header.size();
        catalogue_.header.push_back({line_number_, text});
        if (place == header_line::name && !is_plain_symbol(text)) note(name_not_plain);
        if (place < header_line::area_width) return;
        const std::optional<Number> number = parse_number(text);
        if (!number) return note(number_not_plain);
        if (place == header_line::cell_width && number->value == 0) note(cell_width_zero);
    }

    void read_shortcut(const std::string& text) {
        const std::vector<std::string> fields = oli::sd_string_split(text, "|");
        if (fields.size() != 3) return note(shortcut_fields);
        if (oli::sd_string_downcase(oli::sd_string_trim(fields[0])) != "shortcut") return note(shortcut_keyword);
        const std::string folder = without_placeholders(oli::sd_string_trim(fields[2]));
        if (!surroundings_.is_folder(folder)) return note(shortcut_folder);
        const std::string name = oli::sd_string_trim(fields[1]);
        catalogue_.shortcuts.emplace_back(name, folder);
        expansions_.emplace(expansions_.begin(), oli::sd_string_downcase(name), folder);
    }

    std::string without_placeholders(std::string path) {
        const auto replace = [&path](std::string_view placeholder, const std::optional<std::string>& value) {
            if (!contains_ignoring_case(path, placeholder)) return true;
            if (value) path = oli::sd_string_replace(oli::sd_string_downcase(path), placeholder, *value);
            return value.has_value();
        };
        replace("[installdir]", surroundings_.installation_folder);
        for (const auto& [variable, unset] : folder_variables) {
            if (!replace(oli::sd_string_downcase(variable), surroundings_.environment(variable))) note(unset);
        }
        return path;
    }

    void read_record(std::string text) {
        const std::size_t written = text.size();
        for (const auto& [name, folder] : expansions_) {
            text = oli::sd_string_replace(text, name, folder);
            if (text.size() > written + longest_growth) return note(record_too_long);
        }
        Record record{{line_number_, std::move(text)}};
        const Record* previous = catalogue_.records.empty() ? nullptr : &catalogue_.records.back();
        const int step = previous ? record.depth() - previous->depth() : 0;
        if (step > 1) note(step_too_deep, std::to_string(step));
        if (record.kind() == "los") check_package(record.action_text());
        if (previous && previous->opens_submenu() && step != 1) note(submenu_not_indented);
        if (const auto code = record.code();
            code && !is_dispatched(*code) && is_dispatched(oli::sd_string_upcase(*code))) {
            note(code_not_upper_case, *code);
        }
        count_cell(static_cast<std::size_t>(record.depth()));
        catalogue_.records.push_back(std::move(record));
    }

    void count_cell(std::size_t depth) {
        cells_.resize(depth + 1);
        if (++cells_.back() == most_cells + 1) note(menu_too_large, std::to_string(most_cells));
    }

    void check_package(const std::optional<std::string>& path) {
        if (!path) return note(package_not_named);
        if (!surroundings_.exists(*path)) note(package_not_found, *path);
    }

    const Surroundings& surroundings_;
    Catalogue catalogue_;
    /// The shortcuts as records spell them, in lower case, the newest first.
    std::vector<std::pair<std::string, std::string>> expansions_;
    std::vector<int> cells_;  ///< So far, in the open menu of each depth.
    int line_number_ = 0;
};

}  // namespace

Catalogue read_catalogue(std::string_view text, const Surroundings& surroundings) {
    return Reader{surroundings}.read(text);
}

}  // namespace orv_cv
