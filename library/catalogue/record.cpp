#include "library/catalogue/record.hpp"

#include <algorithm>
#include <utility>

#include "host/strings.hpp"

namespace orv_cv {
namespace {

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    return text ? std::optional{oli::sd_string_trim(*text)} : std::nullopt;
}

std::optional<std::string> with_slashes(std::optional<std::string> path) {
    if (path) std::ranges::replace(*path, '\\', '/');
    return path;
}

}  // namespace

Record::Record(Line line)
    : line_{std::move(line)},
      fields_{oli::sd_string_split(line_.text, "|")},
      kind_{oli::sd_string_downcase(code().value_or(""))} {}

std::optional<std::string> Record::field(std::size_t number) const {
    return number <= fields_.size() ? std::optional{fields_[number - 1]} : std::nullopt;
}

std::optional<std::string> Record::picture() const {
    return with_slashes(field(2));
}

std::optional<std::string> Record::code() const {
    return trimmed(field(3));
}

std::optional<std::string> Record::action_text() const {
    if (kind_ != "mme" && kind_ != "mmn") return trimmed(with_slashes(field(4)));
    // The loading dialog needs all three parts of these identifiers, and the database compares them as they stand.
    const auto part = [this](std::size_t number) { return field(number).value_or("NIL"); };
    return part(4) + "|" + part(5) + "|" + part(6);
}

bool is_dispatched(std::string_view code) {
    const auto among = [](const auto& codes, std::string_view text) {
        return std::ranges::find(codes, text) != codes.end();
    };
    if (among(whole_codes, code)) return true;
    const std::string_view first = code.substr(0, code.find(','));
    return first.size() < code.size() && among(extended_codes, first.substr(0, 3));
}

}  // namespace orv_cv
