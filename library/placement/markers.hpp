#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/modelling.hpp"
#include "host/temporary.hpp"

// What shows the user the frames while they are given. Nothing of it outlives its owner.
namespace orv_cv {

inline constexpr std::uint32_t red = 0xFF0000;
inline constexpr std::uint32_t green = 0x00FF00;

/// A coordinate system in a temporary part of its own under the root.
struct TemporaryCoordSys {
    /// Throws when a command fails.
    explicit TemporaryCoordSys(const host::Frame& frame);

    host::Temporary<host::Object> part;
    host::CoordSys coord_sys;
};

/// Shows a frame as a coloured coordinate system.
class FrameMarker {
public:
    explicit FrameMarker(std::uint32_t colour) : colour_{colour} {}

    /// Replaces what it showed before.
    void show(const host::Frame& frame, std::vector<std::string> not_in_viewports = {});
    void hide();

    /// Takes it out of the model for a while, so that a checkpoint cannot bring it back.
    void suspend() { shown_.reset(); }
    void resume();

    std::optional<host::Object> part() const { return shown_ ? std::optional{*shown_->part} : std::nullopt; }

private:
    std::uint32_t colour_;
    std::optional<host::Frame> frame_;
    std::vector<std::string> not_in_viewports_;
    std::optional<TemporaryCoordSys> shown_;
};

/// At most one red arrow with a disc.
class Arrow {
public:
    Arrow() = default;
    Arrow(const Arrow&) = delete;
    Arrow& operator=(const Arrow&) = delete;
    ~Arrow() { end(); }

    void show(host::gpnt3d point, host::gpnt3d direction);
    void end();

private:
    std::optional<host::Feedback> feedback_;
};

/// The box over all parts at or below the object; nothing when none of them has geometry.
std::optional<host::Box> find_minmaxbox_of_ass(host::Object object);

/// Shows the source frame that the object is placed from at first: the global one for a freshly loaded object. This
/// and all later coordinate systems get a size that suits the object, until `restore_coord_sys_size`.
void show_initial_source_frame(FrameMarker& marker, host::Object object, const host::Frame& frame = {});
void restore_coord_sys_size(double nowsize);

}  // namespace orv_cv
