#include "library/common/load_request.hpp"

#include "host/files.hpp"
#include "host/messages.hpp"
#include "host/strings.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<int> mm_loadtype{"mm_loadtype"};
constexpr host::Global<int> elib_loadtype{"elib_loadtype"};
constexpr host::Global<std::string> elib_pkg{"elib_pkg"};
constexpr host::Global<std::string> libpartelid{"libpartelid"};
constexpr host::Global<bool> cx_select_neg_facenormal{"cx_select_neg_facenormal"};

constexpr const char* three_fields_expected = R"(3 Values expected for MM loading !
 - Identifier (ELID or name) for finding the part
 - Database type (MODEL, LIBRARY)
 - String containing the elid of a masterdata related to this element

Please check the integration tool kit command '(sd-db-element-load)' to understand those values !
)";

}  // namespace

std::string LoadRequest::part_name() const {
    return elib_pkg ? get_pkgname(*elib_pkg) : libpartelid;
}

std::optional<LoadType> requested_load_type() {
    const std::optional<int> number = mm_loadtype.get();
    return number ? std::optional{LoadType{*number}} : std::nullopt;
}

std::optional<LoadRequest> read_load_request() {
    if (!elib_pkg.is_set() && !libpartelid.is_set()) return std::nullopt;
    const std::optional<LoadType> type = requested_load_type();
    if (!type) {
        oli::sd_display_message("MM Loadtype is not defined !");
        return std::nullopt;
    }
    const std::string identifier = libpartelid.get().value_or("");
    LoadRequest request{*type, Store{elib_loadtype.get().value_or(0)}, elib_pkg.get(), identifier, identifier};
    if (!request.has_three_fields()) return request;

    const std::vector<std::string> fields = oli::sd_string_split(identifier, "|");
    if (fields.size() != 3) {
        for (const std::string& line : oli::sd_string_split(three_fields_expected, "\n")) frame2_ui::display(line);
        return std::nullopt;
    }
    request.load_identifier = fields[0];
    request.db_type = fields[1];
    request.masterdata_elid = fields[2];
    return request;
}

bool accept(const LoadRequest& request) {
    if (request.elib_pkg && !oli::sd_inq_file_status(*request.elib_pkg)) {
        oli::sd_display_message(text(Message::package_not_found) + " :'" + *request.elib_pkg + "'");
        return false;
    }
    global::usenegative.set(cx_select_neg_facenormal.is_true());
    return true;
}

void trace(const std::string& text) {
    if (global::mm_debug.is_true()) oli::sd_display_message(text);
}

std::string get_pkgname(const std::string& fullname) {
    return oli::sd_string_split(oli::sd_convert_filename_from_platform(fullname), "/").back();
}

}  // namespace orv_cv
