#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/variables.hpp"
#include "library/common/messages.hpp"
#include "library/placement/markers.hpp"
#include "library/placement/placed_object.hpp"

namespace orv_cv {

/// The rows in which the user gives the frame in the model on which the object is to land.
class TargetFrame {
public:
    /// For an origin on no face: when the current workplane's normal becomes the z direction.
    enum class WorkplaneRule { origin_in_its_plane, origin_off_its_plane };

    struct Rules {
        WorkplaneRule workplane;
        host::Hook before_origin;
        std::vector<std::string> after_x_direction;  ///< The first of these that is empty is asked for then.
        /// Runs whenever a direction leaves the frame complete.
        std::function<void(const host::Frame&)> place;
    };

    TargetFrame(host::Dialog& dialog, const PlacedObject& placed, Rules rules)
        : dialog_{dialog}, placed_{placed}, rules_{std::move(rules)} {}

    /// Records a placement, and waits for the next frame.
    void placed(const host::Frame& frame);
    const std::optional<host::Frame>& last() const { return last_; }

    bool lacks_only_x_direction() const { return conori && condir1 && !condir2; }

    FrameMarker csys_dummy2{green};
    Arrow fb1;

private:
    using Direction = host::var::Direction;

    void take_face();
    void take_origin();
    void take_direction(Direction& given, const Direction& other);
    void take_last_directions();
    std::optional<host::Face> face_at(host::gpnt3d point) const;
    std::optional<host::gpnt3d> normal_at(host::gpnt3d point) const;

    host::Dialog& dialog_;
    const PlacedObject& placed_;
    Rules rules_;
    std::optional<host::Frame> last_;
    /// The origin. Its field may be emptied while it stays, as after a repositioning by hand, so that a direction
    /// given next still places there.
    std::optional<host::gpnt3d> conori;

    /// Any of these inputs can place the object, which changes the following rows.
    const std::vector<std::string> placement_rows_{"source_origin", "source_zdir", "source_xdir", "conori_rawpick",
                                                   "uselastdir",    "condir1",     "condir2",     "a_title",
                                                   "repos_it",      "rot90"};

public:
    host::var::Subtitle btitle{dialog_, {.name = "btitle", .title = text(Message::target_frame)}};
    host::var::Push facecenter2{dialog_,
                                {.name = "facecenter2", .title = text(Message::face_centre), .next = "faceforcenter2"}};
    host::var::PlaneFace faceforcenter2{dialog_,
                                        {.name = "faceforcenter2",
                                         .title = "Faceforcenter2",
                                         .prompt = text(Message::ask_planar_face),
                                         .visible = false,
                                         .prefers = [this](host::Face face) { return !placed_.holds(face); },
                                         .after_input = [this] { take_face(); },
                                         .next = "condir2",
                                         .refreshes = placement_rows_}};
    /// The origin.
    host::var::Point3d conori_rawpick{dialog_,
                                      {.name = "conori_rawpick",
                                       .title = text(Message::origin),
                                       .prompt = text(Message::ask_target_origin),
                                       .may_hide = true,
                                       .before_input = rules_.before_origin,
                                       .after_input = [this] { take_origin(); },
                                       .next_if_empty = {"conori_rawpick", "condir1", "condir2"},
                                       .refreshes = placement_rows_}};
    host::var::Toggle uselastdir{dialog_,
                                 {.name = "uselastdir",
                                  .title = text(Message::use_last_directions),
                                  .visible = false,
                                  .after_input = [this] { take_last_directions(); },
                                  .refreshes = placement_rows_}};
    /// The z direction.
    Direction condir1{dialog_,
                      {.name = "condir1",
                       .title = text(Message::z_direction),
                       .prompt = text(Message::ask_target_z_direction),
                       .may_hide = true,
                       .arrow = true,
                       .after_input = [this] { take_direction(condir1, condir2); },
                       .next = "condir2",
                       .refreshes = placement_rows_}};
    /// The x direction.
    Direction condir2{dialog_,
                      {.name = "condir2",
                       .title = text(Message::x_direction),
                       .prompt = text(Message::ask_target_x_direction),
                       .may_hide = true,
                       .arrow = true,
                       .after_input = [this] { take_direction(condir2, condir1); },
                       .next_if_empty = rules_.after_x_direction,
                       .refreshes = placement_rows_}};
};

}  // namespace orv_cv
