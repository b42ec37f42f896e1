#pragma once

#include "standin/model/model.hpp"

namespace standin {

/// A face or an edge of one instance.
struct ShapeElement {
    Occurrence part;  ///< Its placement takes the shape into global space.
    geometry::Shape shape;
    int index;
};

struct CoordSysElement {
    Occurrence part;
    Id id;
    CoordinateSystem value;

    Transform global() const { return part.placement * value.frame; }
};

/// The handles of what lies inside a part. Looking up a dead one throws.
class Elements : public Service<Elements> {
public:
    host::Face face(const Occurrence& part, int index) { return {number(part, index)}; }
    host::Edge edge(const Occurrence& part, int index) { return {number(part, index)}; }
    host::CoordSys coord_sys(host::Object part, Id id) { return {keys_.number({part, id})}; }

    ShapeElement at(host::Face face) const { return shape_element(face.id, "The face no longer exists."); }
    ShapeElement at(host::Edge edge) const { return shape_element(edge.id, "The edge no longer exists."); }
    CoordSysElement at(host::CoordSys coord_sys) const;

private:
    struct Key {
        host::Object part;
        Id id;  ///< Of the shape or of the coordinate system.
        int index = 0;
        auto operator<=>(const Key&) const = default;
    };

    std::uint64_t number(const Occurrence& part, int index);
    std::optional<Occurrence> part_of(const Key* key) const;
    ShapeElement shape_element(std::uint64_t handle, const char* gone) const;

    Numbering<Key> keys_;
};

}  // namespace standin
