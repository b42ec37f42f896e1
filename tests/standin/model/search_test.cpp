/*
 * Drives a model through 120 pseudo-random edits and after each one checks that a point search
 * names the same faces as a plain walk over the parts. The walk is the yardstick: it tests each
 * leaf's shape directly, while the search goes through the selection call. Both sides return
 * sorted lists, so they compare as whole vectors. Probe points gather from step to step, so a
 * place is still asked about after its part has moved or gone.
 */
#include <algorithm>
#include <numbers>
#include <random>

#include "host/checkpoints.hpp"
#include "host/guarded_call.hpp"
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "host/selection.hpp"
#include "standin/geometry/faces.hpp"
#include "standin/geometry/solids.hpp"
#include "standin/model/edits.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using standin::Model;
using standin::Occurrence;

/// A search at a point must find what a walk through every part finds, whatever has become of the model.
class Search : public Story {
protected:
    Search() {
        type(R"((make-assembly "/skid" :origin 300,0,0) (make-box "/skid/pump" 0,0,0 40,20,30)
                (make-assembly "/skid/frame") (make-box "/skid/frame/beam" 0,0,-10 200,10,0)
                (make-box "/tank" -50,-50,0 50,50,120) (make-box "/valve" 0,200,0 10,210,10))");
    }

    /// Every part, assembly and workplane below the root.
    std::vector<Occurrence> everything() {
        // The root seeds the stack but never enters the result, so no edit picks it as its object.
        std::vector<Occurrence> found;
        std::vector<Occurrence> waiting{host().model.at(Model::root)};
        while (!waiting.empty()) {
            // Copied before the pop, which would leave a reference dangling.
            const Occurrence next = waiting.back();
            waiting.pop_back();
            for (const Occurrence& member : host().model.members(next)) {
                found.push_back(member);
                waiting.push_back(member);
            }
        }
        return found;
    }

    std::vector<host::Face> walked(host::gpnt3d point) {
        std::vector<host::Face> faces;
        for (const Occurrence& leaf : host().model.leaves(host().model.at(Model::root))) {
            const auto* part = leaf.body_if<standin::PartBody>();
            if (!part || part->shape.empty()) continue;
            // Shapes are kept in the part's own coordinates, so the point is moved into them
            // first. One shape can thus be tested at several placements.
            for (const int face : standin::geometry::faces_at(part->shape, leaf.placement.to_local(point))) {
                faces.push_back(host().elements.face(leaf, face));
            }
        }
        // Sorting removes differences in visiting order only. Duplicates stay, so a face reported
        // twice by one side alone fails the comparison.
        std::ranges::sort(faces);
        return faces;
    }

    std::vector<host::Face> searched(host::gpnt3d point) {
        std::vector<host::Face> faces = oli::get_selection(oli::FacesAt{point});
        std::ranges::sort(faces);
        return faces;
    }

    /// Points on the parts as they lie now, which later steps keep asking about wherever the parts have gone.
    void remember_points() {
        for (const Occurrence& leaf : host().model.leaves(host().model.at(Model::root))) {
            const auto box = oli::sd_inq_exact_box(leaf.handle);
            if (!box) continue;
            // Each box gives the middle of its top and its lowest corner. The tank, from -50,-50,0
            // to 50,50,120, gives 0,0,120 and -50,-50,0, and at that corner three faces meet.
            probes_.push_back({(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2, box->max.z});
            probes_.push_back(box->min);
        }
        // Drops the oldest points first, which bounds the work of each step.
        if (probes_.size() > 300) probes_.erase(probes_.begin(), probes_.end() - 300);
    }

    std::vector<host::gpnt3d> probes_;
};

TEST_F(Search, FindsWhatAWalkFindsWhileTheModelChanges) {
    // The fixed seed makes a failing step repeatable with the same standard library.
    std::mt19937 random{13};
    const auto pick = [&](const std::vector<Occurrence>& among) {
        // The list must not be empty, or size() - 1 wraps round to a huge upper bound.
        return among[std::uniform_int_distribution<std::size_t>{0, among.size() - 1}(random)];
    };
    // Moves lie on a coarse grid, up to 100 in x and y and 40 in z, so parts often meet or
    // overlap. Braces fix the order of the three draws.
    const auto shift = [&] {
        std::uniform_int_distribution<int> steps{-4, 4};
        return host::gpnt3d{25.0 * steps(random), 25.0 * steps(random), 10.0 * steps(random)};
    };
    std::vector<host::Checkpoint> checkpoints;
    for (int step = 0; step < 120; ++step) {
        const std::vector<Occurrence> objects = everything();
        if (objects.empty()) {
            type("(make-box \"/again" + std::to_string(step) + "\" 0,0,0 10,10,10)");
            continue;
        }
        const Occurrence object = pick(objects);
        // The root comes first, so there is an owner to pick even when no other assembly is left.
        std::vector<Occurrence> assemblies{host().model.at(Model::root)};
        std::ranges::copy_if(objects, std::back_inserter(assemblies),
                             [](const Occurrence& o) { return o.body_if<standin::AssemblyBody>() != nullptr; });
        const int action = std::uniform_int_distribution<int>{0, 7}(random);
        host::silently([&] {
            switch (action) {
                case 0:
                    elan::position_pa(object.handle, host::Translation{shift()});
                    break;
                case 1:
                    // Quarter turns about z keep upright boxes in line with the axes.
                    elan::position_pa(object.handle, host::Rotation{shift(), {0, 0, 1}, std::numbers::pi / 2});
                    break;
                case 2:
                    elan_ui::create_multiple_pa(object.handle, {.owner = pick(assemblies).handle},
                                                host::Translation{shift()});
                    break;
                case 3:
                    // The new owner may be the object itself or lie inside it, since nothing here
                    // filters those out.
                    elan::change_pa_owner(object.handle, pick(assemblies).handle);
                    break;
                case 4:
                    if (objects.size() > 4) elan::delete_3d(object.handle);
                    break;
                case 5:
                    checkpoints.push_back(oli::sd_set_model_checkpoint());
                    break;
                case 6:
                    if (!checkpoints.empty()) {
                        // Checkpoints stay in the list after use, so later steps can jump to
                        // earlier or later states again.
                        oli::sd_return_to_model_checkpoint(
                            checkpoints[std::uniform_int_distribution<std::size_t>{0, checkpoints.size() - 1}(random)]);
                    }
                    break;
                default:
                    // A shared part or assembly changes for all its instances at once.
                    if (object.body_if<standin::PartBody>()) {
                        // The 31 added below is never cancelled by a grid step, so no side is
                        // zero: a shift of -25,0,-30 leaves 6,31,1. A shift of -50 gives -19,
                        // putting the second corner below the first.
                        const host::gpnt3d far = shift() * 2;
                        Model::command("set_shape", [&](Model& model) {
                            standin::set_shape(
                                model, object.handle,
                                standin::geometry::block(far, far + shift() + host::gpnt3d{31, 31, 31}, 0));
                        });
                    } else if (object.body_if<standin::AssemblyBody>()) {
                        type("(make-box \"" + object.path() + "/added" + std::to_string(step) + "\" 0,0,0 " +
                             std::to_string(20 + step) + ",5,5)");
                    }
            }
        });
        // Runs before the comparison so that the places parts have just reached are checked in
        // this same step.
        remember_points();
        for (const host::gpnt3d point : probes_) {
            ASSERT_EQ(searched(point), walked(point)) << "step " << step << " action " << action;
        }
    }
}

}  // namespace
