#include "library/catalogue/listing.hpp"

#include <algorithm>
#include <string_view>

#include "host/files.hpp"
#include "host/functions.hpp"
#include "host/messages.hpp"
#include "host/strings.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<std::string> ccffilesprefix{"ccffilesprefix"};
constexpr host::Global<host::Value> last_read_result{"ok1"};

}  // namespace

CatalogueList make_ccffiles_list(const std::optional<std::string>& folder) {
    if (!folder) return {};
    const std::string pattern = oli::sd_string_downcase(ccffilesprefix.get().value_or("") + "*");
    std::vector<std::string> files = host::directory(*folder, "*.ccf");
    std::ranges::reverse(files);
    CatalogueList list;
    for (const std::string& file : files) {
        const std::string name = catalogue_name(file);
        if (!oli::sd_string_match_pattern_p(pattern, oli::sd_string_downcase(name))) continue;
        list.first.push_back(name);
        list.second.emplace_back(name, oli::sd_convert_filename_to_platform(file));
    }
    return list;
}

host::Value read_first_default_ccf(bool deliver_list) {
    const std::optional<std::string> folder = global::ccflistdir.get();
    if (!folder) {
        oli::sd_display_message("Folder where to search ccf files are not set !");
        return {};
    }
    if (!oli::sd_directory_p(*folder)) {
        oli::sd_display_message("Folder where to search ccf files does not exist !\n\n" + *folder);
    }
    const CatalogueList list = make_ccffiles_list(folder);
    if (deliver_list) return list;
    if (list.second.empty()) return {};
    host::Value result = host::call_function("read_the_ccffile", {list.second.front().second, false});
    last_read_result.set(result);
    return result;
}

std::string catalogue_name(const std::string& path) {
    constexpr std::string_view suffix = ".ccf";
    std::string name = oli::sd_convert_filename_from_platform(path);
    name.erase(0, name.rfind('/') + 1);
    if (oli::sd_string_downcase(name).ends_with(suffix)) name.resize(name.size() - suffix.size());
    return name;
}

}  // namespace orv_cv
