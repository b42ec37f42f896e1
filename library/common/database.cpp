#include "library/common/database.hpp"

#include "host/messages.hpp"
#include "host/objects.hpp"
#include "host/strings.hpp"
#include "library/common/load_request.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

bool load(const oli::DbElement& element) {
    const std::vector<host::Object> loaded = oli::sd_db_element_load(element);
    global::tmp.set(loaded);
    if (loaded.empty()) oli::sd_display_message(text(Message::database_load_failed) + "\n\n" + oli::sd_db_errors());
    return !loaded.empty();
}

}  // namespace

oli::DbElement requested_element(const std::string& load_identifier, const std::string& db_type) {
    if (requested_load_type() == LoadType::by_elid) return oli::ByElid{load_identifier};
    const std::string capitals = oli::sd_string_upcase(db_type);
    return oli::ByName{load_identifier, capitals == "MODEL" || capitals == "LIBRARY" ? capitals : db_type};
}

oli::DbElement element_of_document_type(const std::string& libpartname) {
    return oli::ByName{libpartname, global::kw_mm_doctype.get().value_or("MODEL")};
}

bool cx_now_load_from_db_new(const std::string& load_identifier, const std::string& db_type,
                             const std::string& masterdata_elid) {
    oli::DbElement element = requested_element(load_identifier, db_type);
    if (auto* by_name = std::get_if<oli::ByName>(&element)) {
        by_name->database_part_elid = masterdata_elid;
        trace("Loading by NAME '" + load_identifier + "' , Class '" + db_type + "' and Masterdata '" + masterdata_elid +
              "' ");
    } else {
        trace("Loading by ELID '" + load_identifier + "' ");
    }
    return load(element);
}

bool cx_now_load_from_db(const std::string& libpartname) {
    if (!load(element_of_document_type(libpartname))) return false;
    const std::vector<host::Object> loaded = global::tmp.value();
    trace("Loaded parts:" + std::to_string(loaded.size()));
    trace("Name:" + oli::sd_inq_obj_pathname(loaded.front()));
    return true;
}

}  // namespace orv_cv
