#include "library/placement/frame_inputs.hpp"

#include "library/placement/frames.hpp"
#include "library/placement/preview.hpp"

namespace orv_cv {

void FrameInputs::complete_target() {
    if (!target.lacks_only_x_direction()) return;
    source.complete();
    target.condir2.set(source.frame().u);
}

void FrameInputs::rot90(std::optional<host::Object> object) const {
    if (!object || !target.last()) return oli::sd_display_error("Nothing is placed yet that could be turned.");
    host::guarded([&] { elan::position_pa(*object, quarter_turn(*target.last())); });
}

void FrameInputs::end_arrows() {
    target.fb1.end();
    source.fb2.end();
}

void FrameInputs::take_down() {
    source.csys_dummy1.hide();
    target.csys_dummy2.hide();
    end_arrows();
}

void FrameInputs::look_at_object() {
    if (!bring_preview_forward()) return;
    if (const auto object = placed_.get()) host::guarded([&] { elan_ui::set_vp_drawlist(preview_viewport, *object); });
    target.uselastdir.set(false);
}

}  // namespace orv_cv
