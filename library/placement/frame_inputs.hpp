#pragma once

#include "library/placement/source_frame.hpp"
#include "library/placement/target_frame.hpp"

namespace orv_cv {

/// The two frames of a placing dialog, in panel order. The dialog must also have the rows `a_title`, `repos_it` and
/// `rot90`, which a placement refreshes.
class FrameInputs {
    PlacedObject placed_;

public:
    FrameInputs(host::Dialog& dialog, PlacedObject placed, TargetFrame::Rules rules)
        : placed_{std::move(placed)},
          source{dialog, placed_, [this] { look_at_object(); }},
          target{dialog, placed_, std::move(rules)} {}

    /// For OK: a target frame that lacks only its x direction takes the source's, which places the object.
    void complete_target();

    /// Turns the object by a right angle about the z direction of the last placement.
    void rot90(std::optional<host::Object> object) const;

    void end_arrows();
    /// Takes the arrows and the temporary parts away.
    void take_down();

    SourceFrame source;
    TargetFrame target;

private:
    void look_at_object();
};

}  // namespace orv_cv
