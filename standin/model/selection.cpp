#include "host/selection.hpp"

#include <algorithm>
#include <optional>

#include "host/objects.hpp"
#include "standin/geometry/faces.hpp"
#include "standin/model/elements.hpp"
#include "standin/model/viewports.hpp"

using namespace standin;

namespace {

/// Looks for the faces at a point. A placing dialog does so for every copy that it adds, so each assembly's index is
/// asked for the members near the point, and only those are tested.
class FaceSearch {
public:
    explicit FaceSearch(host::gpnt3d point) : point_{point} {}

    /// Those of drawn parts first.
    std::vector<host::Face> run() && {
        search(model_.at(Model::root));
        drawn_.insert(drawn_.end(), hidden_.begin(), hidden_.end());
        return std::move(drawn_);
    }

private:
    void search(const Occurrence& object) {
        const host::gpnt3d local = object.placement.to_local(point_);
        if (const auto* assembly = object.body_if<AssemblyBody>()) {
            for (const Id id : near(*assembly, local)) search(model_.member(object, id));
            return;
        }
        std::vector<host::Face>& found = Viewports::get().current().draws(object.handle) ? drawn_ : hidden_;
        for (const int face : geometry::faces_at(object.body<PartBody>().shape, local)) {
            found.push_back(Elements::get().face(object, face));
        }
    }

    /// The members whose box holds the point, in creation order as they always came.
    std::vector<Id> near(const AssemblyBody& assembly, host::gpnt3d local) const {
        std::vector<Id> found;
        assembly.where.visit({local, local}, geometry::pick_tolerance, [&](Id id) {
            const auto member = assembly.members.find(id);
            if (!member) return;
            const auto box = model_.document().extent(member->contents);
            if (box && geometry::contains(*box, member->placement.to_local(local), geometry::pick_tolerance)) {
                found.push_back(id);
            }
        });
        std::ranges::sort(found);
        return found;
    }

    Model& model_ = Model::get();
    host::gpnt3d point_;
    std::vector<host::Face> drawn_;
    std::vector<host::Face> hidden_;
};

}  // namespace

namespace oli {

std::vector<host::Object> get_selection(const InAssembly& query) {
    const Command command{"get_selection"};
    Model::get().at(query.assembly).body<AssemblyBody>();
    std::vector<host::Object> removed = query.remove;
    if (!std::ranges::is_sorted(removed)) std::ranges::sort(removed);
    // The members mostly come in the order of their handles, as a snapshot of them does, so the search goes on from
    // where it stood and starts again only when that order turns back.
    std::vector<host::Object> members;
    auto from = removed.begin();
    std::optional<host::Object> last;
    for (const host::Object member : sd_inq_obj_children(query.assembly)) {
        if (last && member < *last) from = removed.begin();
        last = member;
        if (from != removed.end() && *from < member) from = std::lower_bound(std::next(from), removed.end(), member);
        if (from != removed.end() && *from == member) {
            ++from;
        } else {
            members.push_back(member);
        }
    }
    return members;
}

std::vector<host::Face> get_selection(const FacesAt& query) {
    const Command command{"get_selection"};
    return FaceSearch{query.point}.run();
}

}  // namespace oli
