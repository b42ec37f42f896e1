#pragma once

#include <string>
#include <vector>

#include "host/globals.hpp"
#include "host/pdm.hpp"

// Loading from ZovedErudozu.
namespace orv_cv {

namespace global {
inline constexpr host::Global<std::string> kw_mm_doctype{"kw_mm_doctype"};
/// What the last of the loaders below has loaded.
inline constexpr host::Global<std::vector<host::Object>> tmp{"*tmp*"};
}  // namespace global

/// The element that a request of the types 1 and 2 means: by ELID or by name, as `mm_loadtype` says.
oli::DbElement requested_element(const std::string& load_identifier, const std::string& db_type);

/// The element of that name in the document type `kw_mm_doctype`.
oli::DbElement element_of_document_type(const std::string& libpartname);

/// Both answer whether something was loaded, and otherwise show the database's error.
bool cx_now_load_from_db_new(const std::string& load_identifier, const std::string& db_type,
                             const std::string& masterdata_elid);
bool cx_now_load_from_db(const std::string& libpartname);

}  // namespace orv_cv
