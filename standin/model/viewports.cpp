#include "standin/model/viewports.hpp"

#include <algorithm>

namespace standin {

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

void Viewport::set_drawn(host::Object object, bool shown) {
    Model& model = Model::get();
    for (const Occurrence& leaf : model.leaves(model.at(object))) exceptions_[leaf.handle] = shown;
}

void Viewport::clear() {
    cleared_ = Model::get().new_id();
    exceptions_.clear();
}

Viewports::Viewports() {
    add("vport1").state = Viewport::State::maximized;
}

Viewport* Viewports::find(std::string_view name) {
    const auto found = std::ranges::find(viewports_, name, &Viewport::name);
    return found != viewports_.end() ? &*found : nullptr;
}

Viewport& Viewports::at(std::string_view name) {
    if (Viewport* found = find(name)) return *found;
    throw host::Error{"There is no viewport \"" + std::string{name} + "\"."};
}

Viewport& Viewports::make_current(std::string_view name) {
    Viewport& viewport = at(name);
    current_ = viewport.name;
    return viewport;
}

Viewport& Viewports::add(const std::string& name) {
    if (find(name)) throw host::Error{"The viewport \"" + name + "\" already exists."};
    Viewport& viewport = viewports_.emplace_back();
    viewport.name = current_ = name;
    viewport.clear();
    return viewport;
}

void Viewports::remove(std::string_view name) {
    const auto position = &at(name) - viewports_.data();
    if (viewports_.size() == 1) throw host::Error{"The last viewport cannot be deleted."};
    viewports_.erase(viewports_.begin() + position);
    if (!find(current_)) current_ = viewports_.front().name;
}

}  // namespace standin
