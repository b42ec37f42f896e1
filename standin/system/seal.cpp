#include "standin/system/seal.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standin/system/scope_exit.hpp"

namespace standin {
namespace {

namespace fs = std::filesystem;
using Key = std::array<std::uint64_t, 2>;

fs::path key_folder() {
    if (const char* folder = std::getenv("CONDUVA_CONFIG_DIR"); folder && *folder) return folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return fs::path{config} / "conduva";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path{home} / ".config" / "conduva";
    return {};
}

/// A key that others could read, or that another user put there, is no key.
std::optional<Key> read_key(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const ScopeExit closing{[fd] { close(fd); }};
    struct stat kind {};
    if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode) || kind.st_uid != geteuid() || (kind.st_mode & 077) != 0) {
        return std::nullopt;
    }
    Key key{};
    if (read(fd, key.data(), sizeof key) != static_cast<ssize_t>(sizeof key)) return std::nullopt;
    return key;
}

/// Two hosts that start at once agree on one key: the second finds the first one's.
std::optional<Key> made_key(const fs::path& folder, const fs::path& file) {
    std::error_code ignored;
    if (fs::create_directories(folder, ignored)) fs::permissions(folder, fs::perms::owner_all, ignored);
    Key key{};
    if (getrandom(key.data(), sizeof key, 0) != static_cast<ssize_t>(sizeof key)) return std::nullopt;
    const fs::path draft = folder / ("seal-key." + std::to_string(getpid()));
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    const bool written = write(fd, key.data(), sizeof key) == static_cast<ssize_t>(sizeof key);
    close(fd);
    // Of hosts that start at once, the first to link its key wins, and every one reads that key.
    if (written) {
        [[maybe_unused]] const int linked = link(draft.c_str(), file.c_str());
    }
    unlink(draft.c_str());
    return read_key(file);
}

std::optional<Key> key() {
    const fs::path folder = key_folder();
    if (folder.empty()) return std::nullopt;
    const fs::path file = folder / "seal-key";
    if (std::optional<Key> known = read_key(file)) return known;
    return made_key(folder, file);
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

}  // namespace

std::optional<std::string> seal_of(std::string_view document) {
    const std::optional<Key> known = key();
    if (!known) return std::nullopt;
    return hex(SipHash{*known}(document));
}

bool is_own_seal(std::string_view document, std::string_view seal) {
    const std::optional<std::string> own = seal.empty() ? std::nullopt : seal_of(document);
    return own && *own == seal;
}

}  // namespace standin
