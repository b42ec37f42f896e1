#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "standin/system/service.hpp"

namespace standin {

/// A keyed hash of a package's document, which only this user's hosts can make: a package that carries it was written
/// by one of them and can be read in the host itself. The key is made when it is first needed, and kept in a file
/// that only the user may read, in $CONDUVA_CONFIG_DIR, or else in conduva/ under $XDG_CONFIG_HOME or ~/.config.
/// Nothing when there is no key to be had, and then nothing is trusted.
std::optional<std::string> seal_of(std::string_view document);

/// Whether the seal is this user's own for the document.
bool is_own_seal(std::string_view document, std::string_view seal);

/// Whether a file of these bytes passed the reader's rehearsal before, in this session or another, with this version
/// of the kernel. The record lies beside the seal key, is kept to the last `SealKeys::passed_files` files, and is
/// made with the key, so that no other user's can pass for it; with no key there is none.
bool passed_before(std::string_view bytes, std::string_view kernel_version);
/// Remembers that a file of these bytes passed.
void remember_passed(std::string_view bytes, std::string_view kernel_version);

/// The keys that a session has found, by their folder: each is looked for once. A file there that cannot be a key is
/// replaced by a new one, and why is said, since what was sealed before is trusted no longer. A folder that another
/// user could change keeps no key, since they could put their own there; where there is no key, why is said once in a
/// session.
class SealKeys : public Service<SealKeys> {
public:
    using Key = std::array<std::uint64_t, 2>;
    struct Found {
        Key key;
        std::string folder;  ///< Where it lies, as it really is.
    };
    static constexpr std::size_t passed_files = 4096;

    SealKeys() = default;

    /// The key in the folder that the environment names now.
    std::optional<Key> key() {
        const std::optional<Found> found = find();
        return found ? std::optional{found->key} : std::nullopt;
    }
    std::optional<Found> find();

private:
    std::map<std::string, std::optional<Found>> found_;
    bool said_ = false;
};

}  // namespace standin
