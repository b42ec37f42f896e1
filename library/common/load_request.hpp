#pragma once

#include <optional>
#include <string>

namespace orv_cv {

/// The values of `mm_loadtype`.
enum class LoadType { file = -2, workmanager = -1, by_document_type = 0, by_elid = 1, by_name = 2 };

/// The values of `elib_loadtype`.
enum class Store { none = 0, file_system = 1, database = 2, workmanager = 3 };

/// What a menu cell asks a loading dialog for, through four globals.
struct LoadRequest {
    LoadType type = LoadType::file;
    Store store = Store::none;
    std::optional<std::string> elib_pkg;  ///< The package's path.
    std::string libpartelid;              ///< The PDM's identifier, as the cell gives it.

    // The three fields of `libpartelid` for the types `by_elid` and `by_name`; otherwise the first is all of it.
    std::string load_identifier;
    std::string db_type;
    std::string masterdata_elid;

    bool has_three_fields() const { return type == LoadType::by_elid || type == LoadType::by_name; }
    bool for_workmanager() const {
        return type != LoadType::file && !has_three_fields() && store == Store::workmanager;
    }

    /// For the panel.
    std::string part_name() const;
};

std::optional<LoadType> requested_load_type();

/// Nothing when there is no request, or after saying what is wrong with it.
std::optional<LoadRequest> read_load_request();

/// The last check of a request, which says so when the package is missing. It also sets `usenegative`.
bool accept(const LoadRequest& request);

/// Shows the text while `*mm_debug*` is true.
void trace(const std::string& text);

/// A path's last component.
std::string get_pkgname(const std::string& fullname);

}  // namespace orv_cv
