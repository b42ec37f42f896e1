#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/viewports.hpp"
#include "standin/model/model.hpp"

namespace standin {

struct View {
    host::gpnt3d direction = oli::sd_vec_normalize({1, -1, 1});  ///< From the model to the eye.
    std::optional<host::Box> fitted;                             ///< What it was last fitted to.
};

class Viewport {
public:
    enum class State { normal, maximized, iconified };

    std::string name;
    State state = State::normal;
    oli::WindowPlacement placement{.width = 1200, .height = 800};
    View view;
    std::optional<View> stored_view;

    /// For a part or a workplane.
    bool draws(host::Object leaf) const;

    /// The parts and workplanes of the draw list, in the order of the tree.
    std::vector<Occurrence> drawn() const;

    /// A box round what it draws, at a cost that grows with what came or was added since it was last cleared, not
    /// with the model. Like an assembly's index it may hold more than that, never less: it keeps what was taken out.
    std::optional<host::Box> drawn_box() const;

    void set_drawn(host::Object object, bool shown);
    void clear();

private:
    // The draw list is all that was born after it was last cleared, with exceptions. So a new object is in every list
    // at no cost, and one that a checkpoint brings back is drawn where it was before.
    Id cleared_ = 0;
    std::map<host::Object, bool> exceptions_;
};

class Viewports : public Service<Viewports> {
public:
    Viewports();

    const std::vector<Viewport>& all() const { return viewports_; }
    Viewport* find(std::string_view name);

    /// Throws for an unknown name.
    Viewport& at(std::string_view name);

    Viewport& current() { return at(current_); }
    Viewport& make_current(std::string_view name);

    /// It becomes the current one.
    Viewport& add(const std::string& name);
    void remove(std::string_view name);

private:
    std::vector<Viewport> viewports_;
    std::string current_;
};

}  // namespace standin
