#include "library/menus/generator_dialog.hpp"

#include <map>

#include "host/files.hpp"
#include "host/messages.hpp"
#include "host/variables.hpp"
#include "library/catalogue/checker.hpp"
#include "library/catalogue/listing.hpp"
#include "library/catalogue/slots.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"
#include "library/menus/compiler.hpp"

namespace orv_cv {
namespace {

namespace var = host::var;

constexpr host::Global<bool> favorites_menu_generated{"*favorites_menu_generated*"};

std::optional<std::string> cache_folder() {
    const std::optional<std::string> folder = global::ccflistdir.get();
    return folder ? std::optional{*folder + "/LIB_LSP/"} : std::nullopt;
}

void keep_in_cache(const std::string& menu_file, const std::string& name) try {
    const std::optional<std::string> folder = cache_folder();
    if (!folder) return;
    if (!oli::sd_directory_p(*folder)) oli::sd_make_directory(*folder);
    oli::sd_copy_file(menu_file, *folder + name + ".lsp");
} catch (const host::Error&) {
    // A catalogue folder may well be read-only, and the menus work without the cache.
}

/// The copy is never compared with its catalogue file; giving that file generates it afresh.
bool load_from_cache(const std::string& name) {
    const std::optional<std::string> folder = cache_folder();
    if (!folder) return false;
    // The host would also find the copy of a catalogue whose name differs only in case.
    for (const std::string& file : host::directory(*folder, "*.lsp")) {
        if (!file.ends_with("/" + name + ".lsp")) continue;
        host::load(file);
        return true;
    }
    return false;
}

/// Checks, compiles, loads and caches the catalogue file. Answers whether its menus are there.
bool generate(const std::string& path, bool verbose) {
    global::use_this_ccf.set(path);
    const std::optional<Catalogue> catalogue = checked_catalogue(path, verbose);
    if (!catalogue) {
        // An error, and not only a message, so that a script learns that the menus it asked for were not made.
        oli::sd_display_error(text(Message::catalogue_faulty) + "\n\n" + text(Message::correct_the_catalogue));
        return false;
    }
    const int catalogue_slot = slot::of(global::ccf_code.get().value_or(host::Value{}));
    const std::optional<std::string> menu_file = process_now(*catalogue, path, catalogue_slot);
    if (!menu_file) return false;

    if (const auto name = slot::file_global(catalogue_slot)) host::setq(*name, path);
    host::load(*menu_file);
    if (catalogue_slot == slot::favourites) favorites_menu_generated.set(true);
    keep_in_cache(*menu_file, catalogue_name(path));
    return true;
}

class Generator : public host::Dialog {
    void initial_action() override {
        const std::optional<host::Value> offered = global::global_templist.get();
        if (!offered) return;
        const auto [names, files] = offered->as<CatalogueList>();
        if (!names.empty()) afile.set_range(names);
        for (const auto& [name, path] : files) paths_[name] = oli::sd_convert_filename_from_platform(path);
    }

    /// The dialog stays open, so that the user can look at one catalogue after another.
    void accept_name() {
        if (load_from_cache(*afile) || !paths_.contains(*afile)) return;
        const std::string& path = paths_.at(*afile);
        if (const host::Refusal refusal = pers::check_file_status(path)) return oli::sd_display_error(*refusal);
        fnamefull.store(path);
        // Left in the field, the failed file would seem to be the catalogue in use.
        if (!generate(path, static_cast<bool>(verbose))) fnamefull.clear();
    }

    void accept_file() {
        const std::string path = fnamefull.get().value_or("");
        if (!path.empty() && generate(path, static_cast<bool>(verbose))) frame2::terminate(*this, host::DialogEnd::ok);
    }

    var::Subtitle ctitle{*this, {.name = "ctitle", .title = text(Message::check_options), .may_hide = true}};
    var::Toggle verbose{*this, {.name = "verbose", .title = text(Message::verbose)}};
    var::Subtitle file_title{*this, {.name = "title-184", .title = "Catalog Configuration File"}};
    var::Subtitle atitle{*this, {.name = "atitle", .title = text(Message::choose_a_catalogue)}};
    var::Range afile{*this,
                     {.name = "afile",
                      .title = text(Message::catalogue),
                      .initial = "none",
                      .range = {"none"},
                      .after_input = &Generator::accept_name,
                      .refreshes = {"fnamefull"}}};
    var::Expand param1{*this, {.name = "param1", .title = text(Message::other_file), .group = {"fnamefull"}}};
    var::FileName fnamefull{*this,
                            {.name = "fnamefull",
                             .title = text(Message::catalogue_file),
                             .prompt = text(Message::ask_catalogue_file),
                             .pattern = "*.ccf",
                             .check = pers::check_file_status,
                             .after_input = &Generator::accept_file}};

    std::map<std::string, std::string> paths_;  ///< Of the offered catalogues, by name.
};

}  // namespace

void define_generator_dialog() {
    host::define_dialog<Generator>({.name = "cx_set_e_library", .title = text(Message::set_catalogue)});
}

}  // namespace orv_cv
