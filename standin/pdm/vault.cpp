/*
 * Keeps a list of package files with their database attributes and finds and loads them. Entries
 * come in through the function "vault-add" and are not removed, so a later entry hides an earlier
 * one that fits the same search. A failed search or load leaves its reason in last_error, which
 * sd_db_errors reads.
 */
#include "standin/pdm/vault.hpp"

#include <algorithm>

#include "host/files.hpp"
#include "host/functions.hpp"
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "standin/system/files.hpp"

namespace standin {
namespace {

// Searches from the back, so the last one added wins. The pointer goes into the vector and holds
// only until the next element is added.
template <class Test>
const Vault::Element* newest(const std::vector<Vault::Element>& elements, Test fits) {
    const auto found = std::find_if(elements.rbegin(), elements.rend(), fits);
    return found == elements.rend() ? nullptr : &*found;
}

}  // namespace

Vault::Vault() {
    host::define_function("vault-add", [this](const std::string& file, const host::Rest& options) {
        options.allow_only({":elid", ":name", ":type", ":masterdata"});
        if (!oli::sd_inq_file_status(file)) throw host::Error{"There is no file " + file + "."};
        // Made absolute now, so that a later change of the working directory does not matter.
        const std::filesystem::path path = std::filesystem::absolute(resolve(file));
        // Options left out get defaults: the third file added, parts/bolt.pkg say, gets the ELID
        // "E3", the name "bolt" and the type "MODEL". Missing masterdata stays missing, which find
        // treats differently from a value.
        elements_.push_back({
            .file = path.string(),
            .elid = options.get<std::string>(":elid").value_or("E" + std::to_string(elements_.size() + 1)),
            .name = options.get<std::string>(":name").value_or(path.stem().string()),
            .type = options.get<std::string>(":type").value_or("MODEL"),
            .masterdata = options.get<std::string>(":masterdata"),
        });
        return elements_.back().elid;
    });
}

const Vault::Element* Vault::find(const oli::DbElement& wanted) {
    const Element* found = nullptr;
    if (const auto* by_elid = std::get_if<oli::ByElid>(&wanted)) {
        found = newest(elements_, [&](const Element& element) { return element.elid == by_elid->database_elid; });
        // The message is written before the outcome is known, and cleared below when something was
        // found.
        last_error = "No element has the ELID '" + by_elid->database_elid + "'.";
    } else {
        const auto& by_name = std::get<oli::ByName>(wanted);
        const std::string masterdata = by_name.database_part_elid.value_or("");
        // Masterdata narrows the search only when it was asked for, and an element without any
        // fits every wish: wanting "M1" finds elements with "M1" or with none, but not one with
        // "M2".
        found = newest(elements_, [&](const Element& element) {
            return element.name == by_name.identifier && element.type == by_name.database_type &&
                   (masterdata.empty() || element.masterdata.value_or(masterdata) == masterdata);
        });
        last_error = "No element of the type " + by_name.database_type + " has the name '" + by_name.identifier + "'" +
                     (masterdata.empty() ? "." : " and the masterdata '" + masterdata + "'.");
    }
    if (found) last_error.clear();
    return found;
}

// Goes by the name alone, whatever the type, and leaves last_error as it is.
const Vault::Element* Vault::find_by_name(std::string_view name) const {
    return newest(elements_, [&](const Element& element) { return element.name == name; });
}

}  // namespace standin

namespace oli {

using standin::Vault;

bool sd_db_element_exists(const DbElement& element) {
    return Vault::get().find(element) != nullptr;
}

std::vector<host::Object> sd_db_element_load(const DbElement& element) {
    const Vault::Element* found = Vault::get().find(element);
    if (!found) return {};
    const host::Object root = sd_pathname_to_obj("/").value();
    // What was loaded is found by comparison: if the root held A and B before and holds A, B and C
    // after, C is returned. So this list must be taken before the load.
    const std::vector<host::Object> before = sd_inq_obj_children(root);
    try {
        frame2_ui::load_package(std::string{found->file});
    } catch (const host::Error& error) {
        // Replaces the empty message that the successful search left, so an empty result can be
        // explained.
        Vault::get().last_error = error.what();
        return {};
    }
    std::vector<host::Object> loaded = sd_inq_obj_children(root);
    std::erase_if(loaded, [&](host::Object object) { return std::ranges::count(before, object) > 0; });
    return loaded;
}

std::string sd_db_errors() {
    return Vault::get().last_error;
}

}  // namespace oli
