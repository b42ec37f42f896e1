#pragma once

#include <optional>
#include <utility>

#include "host/guarded_call.hpp"
#include "host/modelling.hpp"

namespace frame2 {

/// Deletes it unless it is gone already, which passes without a word. When the deletion fails the host's error is
/// shown, once, and the answer is false.
bool delete_unless_gone(host::Object object);
bool delete_unless_gone(host::Workplane workplane);
bool delete_unless_gone(host::CoordSys coord_sys);

/// Tries once more to delete it when the dialog that runs now has ended, and any that its end started or that it was
/// started from: once none runs and the typed input is done, since a Cancel's question can still bring it back. If
/// that fails too, the host's error is shown and it stays, never tried again. Only for what a step made for itself:
/// handles are never reused, so nothing of the user's can be hit. It is tried only while it is as it was now, where it
/// is now; what the user has put in it, changed or moved since makes it theirs, and an error says so.
void delete_at_dialog_end(host::Object object);
void delete_at_dialog_end(host::Workplane workplane);
void delete_at_dialog_end(host::CoordSys coord_sys);

}  // namespace frame2

namespace host {

/// Deletes what a step made for itself. When that fails the user sees the host's error, and the host tries once more
/// at the dialog's end, so that nothing temporary stays in the model unnoticed.
template <class Item>
void discard(Item item) {
    if (!frame2::delete_unless_gone(item)) frame2::delete_at_dialog_end(item);
}

/// Takes an object of the user's that a run brought into the model out again, as Cancel and abort do: once. What is
/// gone already passes without a word. When the deletion fails the user sees why, and the object is theirs from then
/// on: nothing deletes it later.
inline void take_back(Object object) {
    frame2::delete_unless_gone(object);
}

/// Owns a part, workplane or coordinate system that a step has just made, and discards it unless it is kept.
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
        if (item_) discard(*item_);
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
