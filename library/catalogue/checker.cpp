/*
 * Reads a catalogue file, publishes its header and counts as host globals, lists what was found
 * and hands the catalogue on only when no finding is a fault. checked_catalogue runs these steps
 * in that order, and check_now reduces its answer to yes or no. The globals outlive the call, so a
 * rejected catalogue leaves its values there too. A submenu's line is looked up separately, by
 * reading the file named in use_this_ccf again.
 */
#include "library/catalogue/checker.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "host/files.hpp"
#include "host/messages.hpp"
#include "host/system.hpp"
#include "library/catalogue/findings.hpp"
#include "library/catalogue/number.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<int> tsay{"tsay"};      ///< The number of table cells.
constexpr host::Global<int> spaces{"spaces"};  ///< The depth of the last record.

struct HeaderEntry {
    Message label;
    std::string_view global;  ///< Empty for the about texts.
};

// Indexed by a header line's place, so the order here must follow header_line. An entry without a
// global appears in the report but is never set.
constexpr std::array<HeaderEntry, header_line::count> header_entries{{
    {Message::label_name, "mainlibname"},
    {Message::label_about_1},
    {Message::label_about_2},
    {Message::label_about_3},
    {Message::label_about_4},
    {Message::label_title, "libmaintitle"},
    {Message::label_area_width, "libmainlen"},
    {Message::label_area_height, "libmainwid"},
    {Message::label_cell_width, "libcelllen"},
    {Message::label_cell_height, "libcellwid"},
    {Message::label_button_width, "libbmph"},
    {Message::label_button_height, "libbmpv"},
}};

// A place past the end of the header gives an empty value. Places before area_width stay text even
// when they look like numbers, so a title of 2024 is still a string. Later ones become an integer
// if to_text of the number parses as one, else a floating-point value; text that is no number
// passes through unchanged.
host::Value header_value(const Catalogue& catalogue, std::size_t place) {
    if (place >= catalogue.header.size()) return {};
    const std::string& text = catalogue.header[place].text;
    const auto number = place >= header_line::area_width ? parse_number(text) : std::nullopt;
    if (!number) return text;
    const auto integer = parse_integer(to_text(*number));
    return integer ? host::Value(*integer) : host::Value(number->value);
}

int count_of(const Catalogue& catalogue, std::string_view kind) {
    return static_cast<int>(std::ranges::count(catalogue.records, kind, &Record::kind));
}

// Header lines that the catalogue lacks leave their globals as they were. Without records, spaces
// also keeps its old value, while tsay becomes 0.
void set_globals(const Catalogue& catalogue) {
    for (std::size_t place = 0; place < catalogue.header.size(); ++place) {
        const std::string_view name = header_entries[place].global;
        if (!name.empty()) host::setq(name, header_value(catalogue, place));
    }
    tsay.set(count_of(catalogue, "t"));
    if (!catalogue.records.empty()) spaces.set(catalogue.records.back().depth());
}

void display_rule() {
    for (const char* line : {"", "", "=============", ""}) frame2_ui::display(line);
}

void report(const Catalogue& catalogue) {
    display_rule();
    // Runs over the whole table and not over the header that was read, so a short header still
    // gets a line for each label.
    for (std::size_t place = 0; place < header_line::count; ++place) {
        const HeaderEntry& entry = header_entries[place];
        frame2_ui::display(text(entry.label) + (entry.global.empty() ? " :" : ":") +
                           host::plain_text(header_value(catalogue, place)));
    }
    display_rule();
    const std::vector<std::pair<std::string, std::string_view>> counts{
        {text(Message::label_submenus), "s"},
        {text(Message::label_dialogs), "d"},
        {text(Message::label_functions), "f"},
        {text(Message::label_programs), "p"},
        {"Table", "t"},
        {text(Message::label_files), "los"},
        {text(Message::label_lwm_or_mme), "lwm"},
        {text(Message::label_lmm_or_mmn), "lmm"},
        {text(Message::label_lwm_or_mme), "mme"},
        {text(Message::label_lmm_or_mmn), "mmn"},
    };
    for (const auto& [label, kind] : counts) {
        frame2_ui::display(label + ":" + std::to_string(count_of(catalogue, kind)));
    }
}

}  // namespace

std::optional<Catalogue> checked_catalogue(const std::string& path, bool verbose) {
    Catalogue catalogue = read_catalogue(host::read_text_file(path), {.installation_folder = global::cv_path.get(),
                                                                      .environment = oli::sd_sys_getenv,
                                                                      .is_folder = oli::sd_directory_p,
                                                                      .exists = oli::sd_inq_file_status});
    set_globals(catalogue);
    show(catalogue.findings);
    if (verbose) report(catalogue);
    // Findings that are no faults have been shown by now, but do not hold the catalogue back.
    if (std::ranges::any_of(catalogue.findings, is_fault)) return std::nullopt;
    return catalogue;
}

bool check_now(const std::string& path, bool verbose) {
    return checked_catalogue(path, verbose).has_value();
}

int find_linenr_in_file(const std::vector<std::string>& name_parts) {
    return SubmenuLines{host::read_text_file(global::use_this_ccf.value())}.find(name_parts);
}

}  // namespace orv_cv
