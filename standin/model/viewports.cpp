/*
 * Keeps the viewports and decides what each one draws. A draw list is not stored as a list: it
 * follows from the id at which it was last cleared and from exceptions for single leaves, both
 * compared with the model when asked. Viewports holds at least one viewport at all times, and
 * current_ names one that exists.
 */
#include "standin/model/viewports.hpp"

#include <algorithm>

#include "standin/geometry/transform.hpp"
#include "standin/system/text.hpp"

namespace standin {

// An exception decides first, then the age. With cleared_ at 40, a leaf born at 41 is drawn and
// one born at 39 is not, unless an exception says otherwise.
bool Viewport::draws(host::Object leaf) const {
    const auto exception = exceptions_.find(leaf);
    return exception != exceptions_.end() ? exception->second : Model::get().birth(leaf) > cleared_;
}

std::vector<Occurrence> Viewport::drawn() const {
    Model& model = Model::get();
    std::vector<Occurrence> leaves = model.leaves(model.at(Model::root));
    std::erase_if(leaves, [this](const Occurrence& leaf) { return !draws(leaf.handle); });
    return leaves;
}

std::optional<host::Box> Viewport::drawn_box() const {
    Model& model = Model::get();
    const Document& document = model.document();
    std::optional<host::Box> box;
    const auto add = [&](const Occurrence& object) {
        // An object's extent is in its own space, so its placement has to move it before the boxes
        // are joined.
        if (const auto own = document.extent(*object.contents)) geometry::extend(box, object.placement(*own));
    };
    const Id* first_arrival = document.arrivals.first_key();
    if (first_arrival && *first_arrival > cleared_) {
        // All that is in the model came after, and the root's index has a box round it.
        box = model.at(Model::root).body<AssemblyBody>().where.bounds();
    } else {
        document.arrivals.for_each_after(cleared_, [&](Id, const Place& place) {
            // A place may no longer lead to an object, which is then passed over.
            if (const auto found = model.find(place)) add(*found);
        });
    }
    for (const auto& [object, shown] : exceptions_) {
        // Only exceptions that show something can widen the box; hidden ones are not taken off it.
        // The object may be gone from the model, so it is looked up with find.
        const auto found = shown ? model.find(object) : std::nullopt;
        if (found) add(*found);
    }
    return box;
}

void Viewport::set_drawn(host::Object object, bool shown) {
    Model& model = Model::get();
    // An assembly is resolved to the leaves it has now. A leaf that joins it later gets no
    // exception from this call.
    for (const Occurrence& leaf : model.leaves(model.at(object))) exceptions_[leaf.handle] = shown;
}

void Viewport::clear() {
    // The mark is a new id from the model, so what is there already was born before it and what
    // comes later is born after it.
    cleared_ = Model::get().new_id();
    exceptions_.clear();
}

Viewports::Viewports() {
    add("vport1").state = Viewport::State::maximized;
}

// The pointer goes into the vector, so it holds only until a viewport is added or removed.
Viewport* Viewports::find(std::string_view name) {
    const auto found = std::ranges::find(viewports_, name, &Viewport::name);
    return found != viewports_.end() ? &*found : nullptr;
}

Viewport& Viewports::at(std::string_view name) {
    if (Viewport* found = find(name)) return *found;
    throw host::Error{"There is no viewport " + in_quotes(name) + "."};
}

Viewport& Viewports::make_current(std::string_view name) {
    // An unknown name throws here, before current_ changes.
    Viewport& viewport = at(name);
    current_ = viewport.name;
    return viewport;
}

Viewport& Viewports::add(const std::string& name) {
    if (find(name)) throw host::Error{"The viewport " + in_quotes(name) + " already exists."};
    Viewport& viewport = viewports_.emplace_back();
    viewport.name = current_ = name;
    // A new viewport starts with an empty draw list; with cleared_ left at 0 it would show the
    // objects that are already there.
    viewport.clear();
    return viewport;
}

void Viewports::remove(std::string_view name) {
    // An index, worked out from the address that at returns: 1 for the second viewport. An unknown
    // name throws here, even when only one viewport is left.
    const auto position = &at(name) - viewports_.data();
    if (viewports_.size() == 1) throw host::Error{"The last viewport cannot be deleted."};
    viewports_.erase(viewports_.begin() + position);
    // When the current viewport was the one removed, the first of the rest takes over.
    if (!find(current_)) current_ = viewports_.front().name;
}

}  // namespace standin
