/*
 * Gathers the origin and two directions of the source frame from typed rows, a picked face or a
 * finished placement. An input first runs catch_up_with_object, then rebuild shows the marker if
 * the frame is complete and its directions are not parallel. After follow, the rows show the
 * placed frame while of_object_ holds where the source frame really lies; shows_placement_ marks
 * that state.
 */
#include "library/placement/source_frame.hpp"

#include <utility>

#include "host/faces.hpp"
#include "library/placement/frames.hpp"
#include "library/placement/preview.hpp"

namespace orv_cv {
namespace {

std::string parallel_text() {
    return text(Message::directions_parallel) + "\n\n" + text(Message::give_another_direction);
}

}  // namespace

// An empty other direction cannot conflict. The given one is dereferenced untested, so it must
// hold a value; on a conflict it alone is emptied.
bool refuse_if_parallel(host::var::Direction& given, const host::var::Direction& other) {
    if (!other || !parallel(*given, *other)) return false;
    oli::sd_display_message(parallel_text());
    given.clear();
    return true;
}

// Each part falls back by itself, and the mix is not tested: with z given as (1,0,0), no x and an
// own u of (1,0,0), both directions come out parallel. check() finds that once complete() has
// stored them.
host::Frame SourceFrame::frame() const {
    return {source_origin.get().value_or(of_object_.origin), source_zdir.get().value_or(of_object_.w),
            source_xdir.get().value_or(of_object_.u)};
}

bool SourceFrame::check() {
    if (!source_origin || !source_zdir || !source_xdir) {
        oli::sd_display_message(text(Message::source_frame_incomplete));
        return false;
    }
    // A face's normal becomes the z direction untested.
    if (parallel(*source_zdir, *source_xdir)) {
        oli::sd_display_message(text(Message::source_frame_faulty) + "  " + parallel_text());
        source_zdir.clear();
        return false;
    }
    return true;
}

void SourceFrame::store(const host::Frame& frame) {
    source_origin.store(frame.origin);
    source_zdir.store(frame.w);
    source_xdir.store(frame.u);
}

void SourceFrame::complete() {
    store(frame());
}

void SourceFrame::follow(const host::Frame& placed, const host::Frame& of_object) {
    store(placed);
    of_object_ = of_object;
    shows_placement_ = true;
}

void SourceFrame::catch_up_with_object(const host::Row* except) {
    // The exchange lets this run once after each follow(), so a second input does not overwrite
    // the first. If the placed origin is (100,0,0) and that of of_object_ is (40,0,0), a new x
    // direction turns the origin row to (40,0,0).
    if (!std::exchange(shows_placement_, false)) return;
    if (except != &source_origin) source_origin.store(of_object_.origin);
    if (except != &source_zdir) source_zdir.store(of_object_.w);
    if (except != &source_xdir) source_xdir.store(of_object_.u);
}

void SourceFrame::clear() {
    csys_dummy1.hide();
    // Otherwise the next input would refill the emptied rows. of_object_ stays, so frame() still
    // has its fallback.
    shows_placement_ = false;
    source_origin.clear();
    source_zdir.clear();
    source_xdir.clear();
}

// A face with the normal (0,0,1) gives the z direction (0,0,-1). If its properties cannot be read,
// the rows stay as they were.
void SourceFrame::take_face() {
    const auto properties = host::guarded([this] { return elan::get_vol_prop(*faceforcenter1); });
    if (!properties) return;
    // Into the material: matched to a target face's normal, that puts the two faces against each other.
    const host::gpnt3d z = -std::get<k2::Plane>(oli::sd_inq_geo_props(*faceforcenter1)).normal;
    // Must precede the new values, which it would otherwise overwrite; nullptr spares no row.
    catch_up_with_object(nullptr);
    source_zdir.store(z);
    source_origin.set(properties->centroid);
    fb2.show(properties->centroid, z);
}

void SourceFrame::take_origin() {
    catch_up_with_object(&source_origin);
    rebuild();
}

void SourceFrame::take_direction(Direction& given, const Direction& other) {
    // Before the parallel test, so that the given direction is compared with the object's real one
    // and not with the placed one.
    catch_up_with_object(&given);
    if (refuse_if_parallel(given, other)) return;
    rebuild();
    if (csys_dummy1.part()) fb2.end();
}

void SourceFrame::rebuild() {
    entered = true;
    csys_dummy1.hide();
    if (!source_origin || !source_zdir || !source_xdir || parallel(*source_zdir, *source_xdir)) return;
    csys_dummy1.show(frame(), global::cx_preview.is_true() ? viewports_except(oli::sd_inq_current_vp())
                                                           : std::vector<std::string>{});
}

void SourceFrame::activate_preview() const {
    make_preview_viewport_active(csys_dummy1.part());
}

}  // namespace orv_cv
