#pragma once

#include <optional>

#include "host/variables.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"
#include "library/placement/markers.hpp"
#include "library/placement/placed_object.hpp"

namespace orv_cv {

/// The rows in which the user gives the frame on the object that is to land on the target frame.
class SourceFrame {
public:
    /// `on_toggle` runs whenever the group of these rows is opened or closed.
    SourceFrame(host::Dialog& dialog, const PlacedObject& placed, host::Hook on_toggle)
        : dialog_{dialog}, placed_{placed}, on_toggle_{std::move(on_toggle)} {}

    /// What is not given comes from the object's own frame, which is the global one until it is placed.
    host::Frame frame() const;
    bool empty() const { return !source_origin && !source_zdir && !source_xdir; }

    /// Whether it is complete and its directions are not parallel. Says what is wrong otherwise.
    bool check();

    /// Shows the frame of a placement in the rows. `of_object` is where the source frame really lies now: when the user
    /// changes one field, the others are taken from there.
    void follow(const host::Frame& placed, const host::Frame& of_object);

    /// For an object that lies where it was placed before: its frame then stands for the global one.
    void start_from(const host::Frame& of_object) { of_object_ = of_object; }

    /// Fills the empty rows from the object's own frame.
    void complete();
    void complete_origin() { source_origin.store(frame().origin); }

    /// Whether the user has changed it; the dialog may reset that.
    bool entered = false;
    FrameMarker csys_dummy1{red};
    Arrow fb2;

private:
    using Direction = host::var::Direction;

    void clear();
    void take_face();
    void take_origin();
    void take_direction(Direction& given, const Direction& other);
    void catch_up_with_object(const host::Row* except);
    void rebuild();
    void activate_preview() const;
    void store(const host::Frame& frame);

    host::Dialog& dialog_;
    const PlacedObject& placed_;
    host::Hook on_toggle_;
    host::Frame of_object_;
    bool shows_placement_ = false;

    host::var::Expand new_sourceparams{
        dialog_,
        {.name = "new_sourceparams",
         .title = text(Message::source_frame),
         .group = {"clear_source", "facecenter1", "source_origin", "source_zdir", "source_xdir"},
         .after_input = on_toggle_,
         .next = "source_origin",
         .refreshes = {"uselastdir", "condir1", "condir2"}}};
    host::var::Push clear_source{dialog_,
                                 {.name = "clear_source",
                                  .title = text(Message::clear_source),
                                  .action = [this] { clear(); },
                                  .refreshes = {"source_origin", "source_zdir", "source_xdir"}}};
    host::var::Push facecenter1{dialog_,
                                {.name = "facecenter1", .title = text(Message::face_centre), .next = "faceforcenter1"}};
    host::var::Point3d source_origin{dialog_,
                                     {.name = "source_origin",
                                      .title = text(Message::origin),
                                      .prompt = text(Message::ask_source_origin),
                                      .before_input = [this] { activate_preview(); },
                                      .after_input = [this] { take_origin(); },
                                      .next = "source_zdir"}};
    Direction source_zdir{dialog_,
                          {.name = "source_zdir",
                           .title = text(Message::z_direction),
                           .prompt = text(Message::ask_source_z_direction),
                           .starts_negative = [] { return global::usenegative.is_true(); },
                           .before_input = [this] { activate_preview(); },
                           .after_input = [this] { take_direction(source_zdir, source_xdir); },
                           .next = "source_xdir"}};
    Direction source_xdir{dialog_,
                          {.name = "source_xdir",
                           .title = text(Message::x_direction),
                           .prompt = text(Message::ask_source_x_direction),
                           .before_input = [this] { activate_preview(); },
                           .after_input = [this] { take_direction(source_xdir, source_zdir); },
                           .next = "conori_rawpick"}};
    host::var::PlaneFace faceforcenter1{dialog_,
                                        {.name = "faceforcenter1",
                                         .title = "Faceforcenter1",
                                         .prompt = text(Message::ask_planar_face),
                                         .visible = false,
                                         .prefers = [this](host::Face face) { return placed_.holds(face); },
                                         .listed_after = "facecenter1",
                                         .after_input = [this] { take_face(); },
                                         .next = "source_xdir",
                                         .refreshes = {"source_origin", "source_zdir"}}};
};

/// Empties a direction that is parallel to the frame's other one, and says so. Answers whether it did.
bool refuse_if_parallel(host::var::Direction& given, const host::var::Direction& other);

}  // namespace orv_cv
