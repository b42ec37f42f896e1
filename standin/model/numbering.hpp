#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace standin {

/// Numbers keys from 1 as they are first seen, and never forgets one: that keeps handles stable and unique.
/// `Map` may be unordered.
template <class Key, class Map = std::map<Key, std::uint64_t>>
class Numbering {
public:
    /// A walk that meets keys in the order in which they were numbered passes the number that it expects, which is
    /// checked in the list of keys by number instead of being looked up in the map.
    std::uint64_t number(const Key& key, std::uint64_t expected = 0) {
        if (const Key* at = this->key(expected); at != nullptr && *at == key) return expected;
        const auto [entry, added] = numbers_.try_emplace(key, keys_.size() + 1);
        if (added) keys_.push_back(key);
        return entry->second;
    }

    /// Null for a number that was never given out.
    const Key* key(std::uint64_t number) const {
        return number >= 1 && number <= keys_.size() ? &keys_[number - 1] : nullptr;
    }

private:
    Map numbers_;
    std::deque<Key> keys_;  ///< Keeps its elements where they are as it grows.
};

}  // namespace standin
