#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "host/handles.hpp"
#include "host/modification.hpp"
#include "standin/geometry/package.hpp"
#include "standin/geometry/profile.hpp"
#include "standin/geometry/shape.hpp"
#include "standin/model/persistent_map.hpp"
#include "standin/model/spatial_index.hpp"

// The model as a value. All that can grow large lies in persistent maps, so a copy of the whole costs next to nothing:
// that is a checkpoint, and also what a failed command falls back on.
namespace standin {

using geometry::Attributes;
using geometry::Transform;

/// Given out in rising order and never twice, not even after a return to a checkpoint.
using Id = std::uint64_t;

/// A part, assembly or workplane as the contents of its owner hold it.
struct Member {
    std::string name;
    Id contents;
    Transform placement;  ///< In the owner's space.
    Attributes attributes;
    Id arrival = 0;  ///< When it came into this owner.
};

struct CoordinateSystem {
    Transform frame;  ///< In the part's space.
    double size;
    std::uint32_t colour;
};

struct PartBody {
    static constexpr std::string_view noun = "a part";

    geometry::Shape shape;
    Id shape_id = 0;  ///< Changes with the shape, which ends the handles of its faces and edges.
    std::optional<std::uint32_t> colour;
    PersistentMap<int, Attributes> face_attributes;
    PersistentMap<Id, CoordinateSystem> coordinate_systems;
};

struct Document;

struct AssemblyBody {
    static constexpr std::string_view noun = "an assembly";

    PersistentMap<Id, Member> members;  ///< A member keeps its id for life, so they are in creation order.
    PersistentMap<std::string, Id> names;
    SpatialIndex where;  ///< The members that have a box, by where they lie in the assembly's space.
    /// Those members that are workplanes, which a list of an assembly's children leaves out without looking up the
    /// contents of every member.
    PersistentMap<Id, std::monostate> workplanes;

    /// Throws when the name is taken, is longer than a file keeps, or is not fit for a path. The member's contents are
    /// in the document.
    void add(Id id, Member member, const Document& document);
    void remove(Id id, const Document& document);

    /// Files a member again after its contents have changed their box; `before` is the box that they had.
    void refile(Id id, const std::optional<host::Box>& before, const Document& document);

    /// The prefix and a number: a name that no member has.
    std::string free_name(std::string_view prefix) const;
};

struct WorkplaneBody {
    static constexpr std::string_view noun = "a workplane";

    PersistentMap<Id, geometry::Curve2d> curves;
};

/// What the instances of a part or an assembly share.
struct Contents {
    std::variant<PartBody, AssemblyBody, WorkplaneBody> body;
    Attributes attributes;
    oli::ObjectFlags flags;

    bool read_only() const { return flags.q_dbro || flags.q_sdro; }
};

/// A member as it is reached through one instance of its owner.
struct Place {
    host::Object owner;
    Id member;
    Id arrival;
    auto operator<=>(const Place&) const = default;
};

struct PlaceHash {
    std::size_t operator()(const Place& place) const {
        std::size_t hash = place.owner.id;
        for (const Id part : {place.member, place.arrival}) hash = (hash ^ part) * 0x100000001b3;
        return hash;
    }
};

struct Document {
    PersistentMap<Id, Contents> contents;
    PersistentMap<Id, int> users;  ///< How many members have those contents.

    /// Every member by the time when it came into its owner, so that what came after a time is found without a walk.
    PersistentMap<Id, Place> arrivals;

    /// Where the objects that have changed their owner are now, looked up from either side.
    PersistentMap<host::Object, Place> moved_to;
    PersistentMap<Place, host::Object> moved_here;

    PersistentMap<std::pair<host::Object, pers::Aspect>, std::monostate> marks;
    std::optional<host::Object> current_part;
    std::optional<host::Workplane> current_workplane;
    Id tree_revision = 0;

    void retain(Id id);

    /// Contents go with their last user.
    void release(Id id);

    /// Whether the contents `inner` are `outer`, or lie anywhere below them.
    bool encloses(Id outer, Id inner) const;

    /// A box round the contents in their own space, which costs little: nothing for a workplane, an empty part or an
    /// empty assembly.
    std::optional<host::Box> extent(const Contents& held) const;
    std::optional<host::Box> extent(Id id) const { return extent(*contents.find(id)); }

    /// The same for a member, in its owner's space.
    std::optional<host::Box> extent(const Member& member) const;
};

}  // namespace standin
