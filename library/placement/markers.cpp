#include "library/placement/markers.hpp"

#include <utility>

#include "host/coordinate_systems.hpp"
#include "host/feedback.hpp"
#include "host/objects.hpp"
#include "host/viewports.hpp"
#include "library/common/globals.hpp"
#include "library/common/object_tree.hpp"
#include "library/placement/frames.hpp"

namespace orv_cv {

TemporaryCoordSys::TemporaryCoordSys(const host::Frame& frame)
    : part{elan_ui::create_part()},
      coord_sys{elan_ui::pos_create_coordinate_system({*part, frame.origin, frame.w, frame.u})} {}

void FrameMarker::show(const host::Frame& frame, std::vector<std::string> not_in_viewports) {
    suspend();
    frame_ = frame;
    not_in_viewports_ = std::move(not_in_viewports);
    resume();
}

void FrameMarker::hide() {
    suspend();
    frame_.reset();
}

void FrameMarker::resume() {
    if (!frame_) return;
    const bool shown = host::guarded([this] {
        elan_ui::set_default_color_coordinate_system(colour_);
        shown_.emplace(*frame_);
        for (const std::string& viewport : not_in_viewports_) {
            if (oli::sd_inq_vp_exists_p(viewport)) elan_ui::remove_from_vp_drawlist(viewport, *shown_->part);
        }
    });
    if (!shown) hide();
}

void Arrow::show(host::gpnt3d point, host::gpnt3d direction) {
    end();
    feedback_ = oli::sd_start_direction_feedback({.point = point, .direction = direction, .disc = true, .color = red});
}

void Arrow::end() {
    if (feedback_) oli::sd_end_feedback(*std::exchange(feedback_, std::nullopt));
}

std::optional<host::Box> find_minmaxbox_of_ass(host::Object object) {
    std::optional<host::Box> whole;
    for (const host::Object part : parts_of(object)) {
        if (const auto box = oli::sd_inq_exact_box(part)) whole = host::merged(whole.value_or(*box), *box);
    }
    return whole;
}

void show_initial_source_frame(FrameMarker& marker, host::Object object, const host::Frame& frame) {
    host::guarded([&] {
        const std::optional<host::Box> box = find_minmaxbox_of_ass(object);
        if (box) elan_ui::set_default_size_coordinate_system(largest_extent(*box) * global::csyssize.value());
    });
    const std::optional<std::string> users_viewport = global::cx_preview.is_true() ? global::nowvp.get() : std::nullopt;
    marker.show(frame, users_viewport ? std::vector{*users_viewport} : std::vector<std::string>{});
}

void restore_coord_sys_size(double nowsize) {
    host::guarded([=] { elan_ui::set_default_size_coordinate_system(nowsize); });
}

}  // namespace orv_cv
