#include "host/selection.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "host/objects.hpp"
#include "standin/geometry/faces.hpp"
#include "standin/model/elements.hpp"
#include "standin/model/viewports.hpp"

using namespace standin;

namespace {

/// Looks for the faces at a point. A placing dialog does so for every copy that it adds, so a member that lies
/// elsewhere costs one box test and no more: no handle, no allocation and no kernel call.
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
            assembly->members.for_each([&](Id id, const Member& member) {
                const std::optional<host::Box>& box = extent(member.contents);
                if (box && geometry::contains(*box, member.placement.to_local(local), geometry::pick_tolerance)) {
                    search(model_.member(object, id));
                }
            });
            return;
        }
        std::vector<host::Face>& found = Viewports::get().current().draws(object.handle) ? drawn_ : hidden_;
        for (const int face : geometry::faces_at(object.body<PartBody>().shape, local)) {
            found.push_back(Elements::get().face(object, face));
        }
    }

    /// A box round the contents, in their own space.
    const std::optional<host::Box>& extent(Id id) {
        if (!last_ || last_->first != id) {
            const auto known = extents_.find(id);
            last_ = &*(known != extents_.end() ? known : extents_.emplace(id, measure(id)).first);
        }
        return last_->second;
    }

    std::optional<host::Box> measure(Id id) {
        const auto contents = model_.document().contents.find(id);
        std::optional<host::Box> box;
        if (const auto* part = std::get_if<PartBody>(&contents->body)) box = geometry::loose_box(part->shape);
        if (const auto* assembly = std::get_if<AssemblyBody>(&contents->body)) {
            assembly->members.for_each([&](Id, const Member& member) {
                if (const auto& inner = extent(member.contents)) geometry::extend(box, member.placement(*inner));
            });
        }
        return box;
    }

    Model& model_ = Model::get();
    host::gpnt3d point_;
    std::unordered_map<Id, std::optional<host::Box>> extents_;
    const decltype(extents_)::value_type* last_ = nullptr;  ///< Copies come in runs.
    std::vector<host::Face> drawn_;
    std::vector<host::Face> hidden_;
};

}  // namespace

namespace oli {

std::vector<host::Object> get_selection(const InAssembly& query) {
    const Command command{"get_selection"};
    Model::get().at(query.assembly).body<AssemblyBody>();
    const std::set<host::Object> removed{query.remove.begin(), query.remove.end()};
    std::vector<host::Object> members = sd_inq_obj_children(query.assembly);
    std::erase_if(members, [&](host::Object member) { return removed.contains(member); });
    return members;
}

std::vector<host::Face> get_selection(const FacesAt& query) {
    const Command command{"get_selection"};
    return FaceSearch{query.point}.run();
}

}  // namespace oli
