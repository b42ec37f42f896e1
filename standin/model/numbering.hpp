#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace standin {

/// Numbers keys from 1 as they are first seen, and never forgets one: that keeps handles stable and unique.
/// `Map` may be unordered, whose elements stay where they are too.
template <class Key, class Map = std::map<Key, std::uint64_t>>
class Numbering {
public:
    std::uint64_t number(const Key& key) {
        const auto [entry, added] = numbers_.try_emplace(key, keys_.size() + 1);
        if (added) keys_.push_back(&entry->first);
        return entry->second;
    }

    /// Null for a number that was never given out.
    const Key* key(std::uint64_t number) const {
        return number >= 1 && number <= keys_.size() ? keys_[number - 1] : nullptr;
    }

private:
    Map numbers_;
    std::vector<const Key*> keys_;
};

}  // namespace standin
