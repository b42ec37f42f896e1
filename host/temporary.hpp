#pragma once

#include <optional>
#include <utility>

#include "host/guarded_call.hpp"
#include "host/modelling.hpp"

namespace host {

/// Owns a part, workplane or coordinate system that a step has just made, and deletes it silently unless it is kept.
/// Make it from the creating command's answer: then it exists only if the creation succeeded, and a failed step can
/// never delete an object of the user's.
template <class Item>
class Temporary {
public:
    explicit Temporary(Item item) : item_{item} {}
    Temporary(Temporary&& other) noexcept : item_{std::exchange(other.item_, std::nullopt)} {}
    Temporary& operator=(Temporary other) noexcept {
        std::swap(item_, other.item_);
        return *this;
    }
    ~Temporary() {
        if (item_) silently([this] { elan::delete_3d(*item_); });
    }

    Item operator*() const { return *item_; }

    /// Deletes it now, and throws when that fails.
    void remove() {
        elan::delete_3d(*item_);
        item_.reset();
    }

    /// Leaves the item in the model.
    Item keep() { return *std::exchange(item_, std::nullopt); }

private:
    std::optional<Item> item_;
};

}  // namespace host
