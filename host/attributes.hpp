#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/handles.hpp"

// An attribute has a name and values under keys. Attributes follow copies and are saved with a package.
namespace host {

using AttributeValue = std::variant<double, std::string>;
using AttributeValues = std::map<std::string, AttributeValue, std::less<>>;

/// An object keeps the attributes of its instance and those of its contents apart. A face has one set.
enum class Attachment { instance, contents };

}  // namespace host

namespace oli {

std::optional<host::AttributeValue> sd_inq_item_attribute(host::Object object, std::string_view name,
                                                          std::string_view key, host::Attachment attachment);
std::optional<host::AttributeValue> sd_inq_item_attribute(host::Face face, std::string_view name, std::string_view key);

/// Commands; they replace an attribute of the same name.
void sd_attach_item_attribute(host::Object object, std::string_view name, const host::AttributeValues& values,
                              host::Attachment attachment);
void sd_attach_item_attribute(host::Face face, std::string_view name, const host::AttributeValues& values);

}  // namespace oli
