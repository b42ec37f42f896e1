#include "library/loading/loader.hpp"

#include "host/attributes.hpp"
#include "host/checkpoints.hpp"
#include "host/coordinate_systems.hpp"
#include "host/files.hpp"
#include "host/guarded_call.hpp"
#include "host/input.hpp"
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "host/shells.hpp"
#include "host/strings.hpp"
#include "host/temporary.hpp"
#include "host/workplanes.hpp"
#include "library/common/database.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"
#include "library/common/object_tree.hpp"
#include "library/placement/markers.hpp"

namespace orv_cv {
namespace {

using Objects = std::vector<host::Object>;

constexpr host::Global<host::Value> libpartname{"libpartname"};
constexpr host::Global<std::string> current_menu_page{"*kw_lib_current_menu_page*"};
constexpr host::Global<bool> kw_close_menu_always{"kw_close_menu_always"};
constexpr host::Global<host::Object> assy_for_auto_copy{"*assy_for_auto_copy*"};

std::string number_of(LoadType type) {
    return std::to_string(static_cast<int>(type));
}

void report_missing(const std::string& identifier) {
    oli::sd_display_message(text(Message::database_error) + " " + oli::sd_db_errors());
    oli::sd_display_message(text(Message::element) + " '" + identifier + "' " + text(Message::element_not_found) +
                            "\n\n" + text(Message::check_the_catalogue_entry));
}

void trace_document_type() {
    trace("Old style MM load - mm_loadtype:0   libpartname:" + host::plain_text(libpartname.get()));
    const std::optional<std::string> type = global::kw_mm_doctype.get();
    trace(type ? "MM Doc type is defined by user as '" + *type + "' "
               : "MM Doc type is not defined by user - that's why we search inside fix class name 'MODEL'");
}

/// Whether a load is to be tried.
bool prepare(const LoadRequest& request) {
    if (request.type == LoadType::file) return true;
    const std::string& identifier = request.load_identifier;
    if (request.has_three_fields()) {
        const bool exists = oli::sd_db_element_exists(requested_element(identifier, request.db_type));
        if (!exists) report_missing(identifier);
        return exists;
    }

    if (request.type == LoadType::by_document_type) trace_document_type();
    global::kw_norm_part.set(false);
    if (request.store != Store::database) return false;
    global::cx_part.set(true);
    trace("We will ask if object '" + identifier + "' exists in database !");
    const bool exists = oli::sd_db_element_exists(element_of_document_type(identifier));
    trace("Element found in MM: " + host::plain_text(exists));
    if (!exists) report_missing(identifier);
    return true;
}

std::optional<Objects> load_package(const std::string& package) {
    if (!oli::sd_inq_file_status(package)) {
        oli::sd_display_message(text(Message::package_missing) + " :\n\n" + package);
        return std::nullopt;
    }
    trace("File system load '" + package + "'");
    if (!take_snapshot() || !host::guarded([&] { frame2_ui::load_package(package); })) return std::nullopt;
    global::cx_part.set(true);
    return new_objects();
}

/// Nothing after a failure, which has been reported.
std::optional<Objects> fetch(const LoadRequest& request) {
    if (request.type == LoadType::file) return load_package(request.elib_pkg.value_or(""));
    bool loaded = false;
    if (request.has_three_fields()) {
        trace("New style MM load: Bef load - mm_loadtype:" + number_of(request.type));
        loaded = cx_now_load_from_db_new(request.load_identifier, request.db_type, request.masterdata_elid);
        trace(loaded ? "Af load - OK !" : "Af load - NOT OK !");
    } else if (request.type == LoadType::by_document_type) {
        trace("Old style MM load (LMM): Bef load - mm_loadtype:" + number_of(request.type));
        loaded = cx_now_load_from_db(request.load_identifier);
        trace(loaded ? "Loaded from MM OK !" : "Loaded from MM NOT OK !!!");
    } else {
        return Objects{};
    }
    return loaded ? global::tmp.get() : std::nullopt;
}

}  // namespace

bool Loader::begin() {
    host::guarded([] { ppg_ui::geometry_mode(ppg_ui::GeometryMode::real); });
    all_back_ = host::guarded(oli::sd_set_model_checkpoint);
    nowsize_ = oli::sd_inq_coord_sys_default_size();
    if (const auto menu = global::cx_menu_control.get()) oli::sd_hide_dialog_shell(*menu);
    if (!all_back_) stop_dialog();
    return all_back_.has_value();
}

void Loader::load(const LoadRequest& request) {
    if (prepare(request) && !load_preview_now(request)) stop_dialog();
}

bool Loader::load_preview_now(const LoadRequest& request) {
    const std::optional<Objects> loaded = fetch(request);
    if (!loaded) return false;
    frame2_ui::display(frame2_ui::OutputBox::clear);
    frame2_ui::display(frame2_ui::OutputBox::hide);
    if (loaded->empty()) {
        oli::sd_display_message(text(Message::nothing_loaded));
        return false;
    }
    if (oli::sd_inq_empty_part_p(loaded->front())) return false;
    highlevel_ = *loaded;
    return true;
}

std::optional<host::Object> Loader::term1part() const {
    return highlevel_.empty() ? std::nullopt : std::optional{highlevel_.front()};
}

void Loader::restore_surroundings() const {
    const std::optional<std::string> menu = current_menu_page.get();
    if (menu && kw_close_menu_always.is_nil()) oli::sd_show_dialog_shell(*menu);
    restore_coord_sys_size(nowsize_);
}

void Loader::undo_all() const {
    if (all_back_) host::guarded([this] { oli::sd_return_to_model_checkpoint(*all_back_); });
}

void Loader::delete_loaded() const {
    for (const host::Object object : highlevel_) host::take_back(object);
}

void Loader::offer_auto_copy() const {
    if (highlevel_.size() != 1 || !oli::sd_inq_obj_exists_p(highlevel_.front())) return;
    if (!oli::sd_inq_item_attribute(highlevel_.front(), "ORV_AUTO_COPY", "V", host::Attachment::instance)) return;
    assy_for_auto_copy.set(highlevel_.front());
    oli::sd_call_dialog("orv_rubber_extrude");
}

host::Declaration stop_button(host::Dialog& dialog) {
    const auto stop = [&dialog] { frame2::terminate(dialog, host::DialogEnd::cancel); };
    return {.name = "stop-d", .title = "Stop-D", .visible = false, .action = stop};
}

void stop_dialog() {
    oli::sd_put_buffer(":STOP-D");
}

std::string show_picture(const std::string& package) {
    std::string file = oli::sd_string_replace(oli::sd_string_downcase(package), ".pkg", ".bmp");
    if (!oli::sd_inq_file_status(file)) file = global::cv_path.get().value_or("") + "/bmp/cx_blank.bmp";
    oli::sd_create_image("Picture", file);
    return file;
}

}  // namespace orv_cv
