#include "standin/system/seal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standin/system/scope_exit.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

namespace fs = std::filesystem;
using Key = SealKeys::Key;

fs::path key_folder() {
    if (const char* folder = std::getenv("CONDUVA_CONFIG_DIR"); folder && *folder) return folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return fs::path{config} / "conduva";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path{home} / ".config" / "conduva";
    return {};
}

/// Why there is no key; thrown on the way to one.
struct NoKey {
    std::string reason;
};

std::string quoted(const fs::path& path) {
    return '"' + path.string() + '"';
}

std::string system_error(int number) {
    return std::error_code{number, std::generic_category()}.message();
}

bool trusted_owner(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

/// Whether a user other than this one or the system could put another thing at `entry` in `folder`: one who owns the
/// folder, or any who may write it, unless the sticky bit keeps them off entries that are not theirs. An entry that
/// is not there yet is the key's, whose owner is checked when it is read.
bool others_may_change(const fs::path& folder, const fs::path& entry) {
    struct stat held {};
    if (stat(folder.c_str(), &held) != 0 || !trusted_owner(held.st_uid)) return true;
    if ((held.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
    if ((held.st_mode & S_ISVTX) == 0) return true;
    struct stat put {};
    return lstat(entry.c_str(), &put) == 0 && !trusted_owner(put.st_uid);
}

NoKey open_to_others(const fs::path& folder) {
    return {quoted(folder) + " may be changed by other users, who could put their own key in it."};
}

/// The folder as it really is, having found that no other user can change what lies on the way to it, a link's
/// target and the folders on its way included. Throws when one could.
fs::path real_folder(const fs::path& folder, bool resolved = false) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (error) throw NoKey{quoted(folder) + " cannot be found: " + error.message() + '.'};
    fs::path reached = "/";
    for (const fs::path& name : absolute.lexically_normal().relative_path()) {
        if (name.empty()) continue;
        const fs::path entry = reached / name;
        if (others_may_change(reached, entry)) throw open_to_others(reached);
        if (!resolved && fs::is_symlink(entry, error)) {
            const fs::path target = fs::canonical(entry, error);
            if (error) throw NoKey{quoted(entry) + " cannot be followed: " + error.message() + '.'};
            reached = real_folder(target, true);
        } else {
            reached = entry;
        }
    }
    return reached;
}

/// The key, or nothing. `unfit` says why a file of that name cannot be a key (not a regular file, another user's, one
/// that others could read, or of another size), and is left empty when there is no such file. A FIFO does not block
/// the open.
std::optional<Key> read_key(const fs::path& file, std::string& unfit) {
    unfit.clear();
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            unfit = "it is a symbolic link";
        } else if (errno != ENOENT) {
            unfit = "it cannot be read: " + system_error(errno);
        }
        return std::nullopt;
    }
    const ScopeExit closing{[fd] { close(fd); }};
    struct stat kind {};
    Key key{};
    if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        unfit = "it is not a regular file";
    } else if (kind.st_uid != geteuid()) {
        unfit = "it belongs to another user";
    } else if ((kind.st_mode & 077) != 0) {
        constexpr std::string_view digits = "01234567";
        unfit = std::string{"other users may read it (its mode was "} + digits[(kind.st_mode >> 6U) & 7U] +
                digits[(kind.st_mode >> 3U) & 7U] + digits[kind.st_mode & 7U] + ')';
    } else if (kind.st_size != static_cast<off_t>(sizeof key) ||
               read(fd, key.data(), sizeof key) != static_cast<ssize_t>(sizeof key)) {
        unfit = "it holds " + std::to_string(kind.st_size) + " bytes, not " + std::to_string(sizeof key);
    } else {
        return key;
    }
    return std::nullopt;
}

/// Writes a new key whole to a file of its own, and then puts it in place: linked where there is none, so that of
/// hosts that start at once the first wins and every one reads its key, or renamed over one that cannot be a key.
void put_new_key(const fs::path& file, bool replace) {
    Key key{};
    if (getrandom(key.data(), sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
        throw NoKey{"No random bytes for a seal key: " + system_error(errno) + '.'};
    }
    const fs::path draft = file.string() + '.' + std::to_string(getpid());
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw NoKey{quoted(draft) + " cannot be written: " + system_error(errno) + '.'};
    const ScopeExit removing{[&draft] { unlink(draft.c_str()); }};
    const ssize_t wrote = write(fd, key.data(), sizeof key);
    const int write_error = wrote < 0 ? errno : EIO;  // A short write sets none.
    const int close_error = close(fd) == 0 ? 0 : errno;
    if (wrote != static_cast<ssize_t>(sizeof key) || close_error != 0) {
        throw NoKey{quoted(draft) +
                    " cannot be written: " + system_error(close_error != 0 ? close_error : write_error) + '.'};
    }
    if (!replace) {
        // Another host's key, linked first, is as good.
        if (link(draft.c_str(), file.c_str()) != 0 && errno != EEXIST) {
            throw NoKey{quoted(file) + " cannot be made: " + system_error(errno) + '.'};
        }
        return;
    }
    // A folder in its place goes if it is empty; one that holds anything is left alone, and the rename says why.
    rmdir(file.c_str());
    if (rename(draft.c_str(), file.c_str()) != 0) {
        throw NoKey{quoted(file) + " cannot be a seal key, and cannot be replaced: " + system_error(errno) + '.'};
    }
}

/// The key, and why the file that was there before could not be one, when it was replaced.
struct FoundKey {
    SealKeys::Found found;
    std::string replaced_since;
};

FoundKey key_in(const fs::path& configured) {
    if (configured.empty()) {
        throw NoKey{"There is no folder for a seal key: neither $CONDUVA_CONFIG_DIR nor $HOME is set."};
    }
    std::error_code error;
    if (fs::create_directories(configured, error)) fs::permissions(configured, fs::perms::owner_all, error);
    if (error) throw NoKey{quoted(configured) + " cannot be made: " + error.message() + '.'};
    const fs::path folder = real_folder(configured);
    const fs::path file = folder / "seal-key";
    if (others_may_change(folder, file)) throw open_to_others(folder);
    std::string unfit;
    if (const std::optional<Key> known = read_key(file, unfit)) return {{known.value(), folder}, {}};
    const std::string replaced_since = unfit;
    put_new_key(file, !unfit.empty());
    if (const std::optional<Key> made = read_key(file, unfit)) return {{made.value(), folder}, replaced_since};
    throw NoKey{quoted(file) + " cannot be a seal key."};
}

// SipHash-2-4 with a 128-bit result: a keyed hash made for short keys and fast on long texts.
class SipHash {
public:
    explicit SipHash(const Key& key)
        : v_{0x736f6d6570736575ULL ^ key[0], 0x646f72616e646f6dULL ^ key[1] ^ 0xee, 0x6c7967656e657261ULL ^ key[0],
             0x7465646279746573ULL ^ key[1]} {}

    std::array<std::uint64_t, 2> operator()(std::string_view text) && {
        const std::size_t whole = text.size() / 8 * 8;
        for (std::size_t at = 0; at < whole; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            take(word);
        }
        std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56U;
        for (std::size_t at = whole; at < text.size(); ++at) {
            last |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at])) << (8 * (at - whole));
        }
        take(last);
        v_[2] ^= 0xee;
        rounds(4);
        const std::uint64_t first = v_[0] ^ v_[1] ^ v_[2] ^ v_[3];
        v_[1] ^= 0xdd;
        rounds(4);
        return {first, v_[0] ^ v_[1] ^ v_[2] ^ v_[3]};
    }

private:
    void take(std::uint64_t word) {
        v_[3] ^= word;
        rounds(2);
        v_[0] ^= word;
    }
    void rounds(int count) {
        auto& [v0, v1, v2, v3] = v_;
        for (int round = 0; round < count; ++round) {
            v0 += v1;
            v1 = std::rotl(v1, 13) ^ v0;
            v0 = std::rotl(v0, 32);
            v2 += v3;
            v3 = std::rotl(v3, 16) ^ v2;
            v0 += v3;
            v3 = std::rotl(v3, 21) ^ v0;
            v2 += v1;
            v1 = std::rotl(v1, 17) ^ v2;
            v2 = std::rotl(v2, 32);
        }
    }

    std::array<std::uint64_t, 4> v_;
};

std::string hex(const std::array<std::uint64_t, 2>& hash) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint64_t part : hash) {
        for (int shift = 60; shift >= 0; shift -= 4) text += digits[(part >> static_cast<unsigned>(shift)) & 0xfU];
    }
    return text;
}

using Hash = std::array<std::uint64_t, 2>;

constexpr std::string_view passed_name = "passed-files";

Hash file_hash(const Key& key, std::string_view bytes, std::string_view kernel_version) {
    // The version comes first, with its size, so that no file's bytes can stand for another version's.
    std::string text = std::to_string(kernel_version.size()) + ' ' + std::string{kernel_version};
    text += bytes;
    return SipHash{key}(text);
}

/// The record of files that passed, as the key is checked: a regular file of this user's that no other may read, of
/// whole hashes. Anything else holds none.
std::vector<Hash> read_passed(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    const ScopeExit closing{[fd] { close(fd); }};
    struct stat kind {};
    if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode) || kind.st_uid != geteuid() || (kind.st_mode & 077) != 0 ||
        kind.st_size % static_cast<off_t>(sizeof(Hash)) != 0 ||
        kind.st_size > static_cast<off_t>(SealKeys::passed_files * sizeof(Hash))) {
        return {};
    }
    std::vector<Hash> hashes(static_cast<std::size_t>(kind.st_size) / sizeof(Hash));
    const auto size = static_cast<ssize_t>(hashes.size() * sizeof(Hash));
    if (read(fd, hashes.data(), static_cast<std::size_t>(size)) != size) return {};
    return hashes;
}

/// Written whole beside it and renamed over it, so that a reader finds the old record or the new one. Of hosts that
/// write at once, one wins, and a file the other remembered is rehearsed once more.
void write_passed(const fs::path& file, const std::vector<Hash>& hashes) {
    const fs::path draft = file.string() + '.' + std::to_string(getpid());
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const auto size = static_cast<ssize_t>(hashes.size() * sizeof(Hash));
    const bool whole = write(fd, hashes.data(), static_cast<std::size_t>(size)) == size;
    if (close(fd) != 0 || !whole || rename(draft.c_str(), file.c_str()) != 0) unlink(draft.c_str());
}

}  // namespace

std::optional<SealKeys::Found> SealKeys::find() {
    const fs::path folder = key_folder();
    const auto [found, first] = found_.try_emplace(folder.string());
    if (!first) return found->second;
    try {
        const FoundKey found_key = key_in(folder);
        found->second = found_key.found;
        // The user's own packages were sealed with the old key, and would load slowly from now on without a word.
        if (!found_key.replaced_since.empty()) {
            Screen::get().message("The seal key in " + quoted(folder) + " was replaced by a new one, since " +
                                  found_key.replaced_since +
                                  ". Packages saved before are read as files from elsewhere from now on, each in a "
                                  "process of its own, which takes longer; saved again, they are sealed anew.");
        }
    } catch (const NoKey& no_key) {
        if (!std::exchange(said_, true)) {
            Screen::get().message("There is no seal key. " + no_key.reason +
                                  " Packages are saved without a seal, and each is read in a process of its own.");
        }
    }
    return found->second;
}

std::optional<std::string> seal_of(std::string_view document) {
    const std::optional<Key> known = SealKeys::get().key();
    if (!known) return std::nullopt;
    return hex(SipHash{*known}(document));
}

bool is_own_seal(std::string_view document, std::string_view seal) {
    const std::optional<std::string> own = seal.empty() ? std::nullopt : seal_of(document);
    return own && *own == seal;
}

bool passed_before(std::string_view bytes, std::string_view kernel_version) {
    const std::optional<SealKeys::Found> found = SealKeys::get().find();
    if (!found) return false;
    const std::vector<Hash> hashes = read_passed(fs::path{found->folder} / passed_name);
    return std::ranges::find(hashes, file_hash(found->key, bytes, kernel_version)) != hashes.end();
}

void remember_passed(std::string_view bytes, std::string_view kernel_version) {
    const std::optional<SealKeys::Found> found = SealKeys::get().find();
    if (!found) return;
    const fs::path file = fs::path{found->folder} / passed_name;
    if (others_may_change(found->folder, file)) return;
    std::vector<Hash> hashes = read_passed(file);
    const Hash hash = file_hash(found->key, bytes, kernel_version);
    if (std::ranges::find(hashes, hash) != hashes.end()) return;
    // The oldest make room.
    if (hashes.size() >= SealKeys::passed_files)
        hashes.erase(hashes.begin(), hashes.end() - SealKeys::passed_files + 1);
    hashes.push_back(hash);
    write_passed(file, hashes);
}

}  // namespace standin
