#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

/// A keyed hash of a package's document, which only this user's hosts can make: a package that carries it was written
/// by one of them and can be read in the host itself. The key is made when it is first needed, and kept in a file
/// that only the user may read, in $CONDUVA_CONFIG_DIR, or else in conduva/ under $XDG_CONFIG_HOME or ~/.config.
/// Nothing when there is no key to be had, and then nothing is trusted.
std::optional<std::string> seal_of(std::string_view document);

/// Whether the seal is this user's own for the document.
bool is_own_seal(std::string_view document, std::string_view seal);

}  // namespace standin
