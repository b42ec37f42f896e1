#include "library/menus/compiler.hpp"

#include <utility>

#include "host/files.hpp"
#include "host/messages.hpp"
#include "library/catalogue/listing.hpp"
#include "library/catalogue/slots.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"
#include "library/menus/menu_file.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<bool> edit_mode{"ccf_for_ccfdefinition"};

/// The records between two stages of a run. A run that stops leaves both files behind, to show how far it came.
struct WorkFile {
    explicit WorkFile(const char* name) : path{oli::sd_inq_temp_dir() + "/" + name} {}

    void write(const std::vector<Record>& records) const {
        std::string text;
        for (const Record& record : records) text.append(record.line().text).append("\r\n");
        host::write_text_file(path, text);
    }

    std::vector<Record> read() const {
        std::vector<Record> records;
        for (Line& line : split_lines(host::read_text_file(path))) records.emplace_back(std::move(line));
        return records;
    }

    std::string path;
};

MenuFile menu_file_of(const std::vector<Line>& header, const std::vector<Record>& named_records) {
    using namespace header_line;
    const auto number = [&](std::size_t place) { return parse_number(header[place].text).value(); };
    return {.name = header[name].text,
            .about = {header[about_1].text, header[about_2].text, header[about_3].text, header[about_4].text},
            .area = {number(area_width), number(area_height)},
            .cell = {number(cell_width), number(cell_height)},
            .button = {number(button_width), number(button_height)},
            .menus = collect_menus(named_records, header[title].text)};
}

void set_globals(const MenuFile& file) {
    for (std::size_t i = 0; i < file.about.size(); ++i) host::setq("abouttext" + std::to_string(i + 1), file.about[i]);
    const std::string main_menu = file.name + "_" + file.menus.front().name;
    global::cx_menu_control.set(main_menu);
    if (const auto name = slot::main_menu_global(file.slot)) host::setq(*name, main_menu);
}

}  // namespace

std::optional<std::string> process_now(const Catalogue& catalogue, const std::string& path, int catalogue_slot) {
    const WorkFile expanded{"jd_temp.txt"};
    const WorkFile named{"jd_temp1.txt"};
    const WorkFile result{"jd_res.txt"};

    global::shortcutlist.set(catalogue.shortcuts);
    expanded.write(catalogue.records);
    named.write(name_submenus(expanded.read()));
    if (catalogue.header.size() < header_line::count) {
        oli::sd_display_message(text(Message::catalogue_incomplete));
        return std::nullopt;
    }
    oli::sd_copy_file(named.path, result.path);
    host::delete_file(expanded.path);
    host::delete_file(named.path);

    MenuFile file = menu_file_of(catalogue.header, result.read());
    file.slot = catalogue_slot;
    if (edit_mode.is_true()) file.edit_lines.emplace(host::read_text_file(path));
    std::string menu_path = oli::sd_inq_temp_dir() + "/" + catalogue_name(path) + ".lsp";
    host::write_text_file(menu_path, "");
    write_source(file, [&](std::string_view piece) { host::append_text_file(menu_path, piece); });
    host::delete_file(result.path);
    set_globals(file);
    return menu_path;
}

}  // namespace orv_cv
