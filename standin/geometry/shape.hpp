#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/geometry.hpp"
#include "standin/geometry/transform.hpp"

namespace standin::geometry {

/// Immutable solids, faces or wires. Copies are cheap and share whatever has been worked out about the shape.
/// Its faces and its edges are each numbered from 0.
class Shape {
public:
    struct Data;

    /// The shape without faces and edges.
    Shape() = default;
    explicit Shape(std::shared_ptr<Data> data) : data_{std::move(data)} {}

    bool empty() const { return data_ == nullptr; }

    /// For the functions of this folder; see kernel.hpp. Throws for the empty shape.
    Data& data() const;

private:
    std::shared_ptr<Data> data_;
};

/// A number that no other shape of this process has, and that a copy of the shape shares.
std::uint64_t identity(const Shape& shape);

int face_count(const Shape& shape);
int edge_count(const Shape& shape);
int solid_count(const Shape& shape);
double volume(const Shape& shape);

/// A box that holds the shape and costs little. Nothing for the empty shape.
std::optional<host::Box> loose_box(const Shape& shape);

/// Whether the boxes meet, or come within the tolerance of each other.
bool overlaps(const host::Box& a, const host::Box& b, double tolerance);

/// The tight box of the shape as it lies after the motion. Nothing for the empty shape.
std::optional<host::Box> exact_box(const Shape& shape, const Transform& placement);

Shape face_alone(const Shape& shape, int face);
Shape edge_alone(const Shape& shape, int edge);

/// Side by side and not joined. Their faces and edges are numbered in this order.
Shape together(const std::vector<Shape>& shapes);

/// Faces and edges keep their numbers.
Shape moved(const Shape& shape, const Transform& motion);

/// The same as moved(), but sharing the kernel's geometry with the shape, which costs next to nothing: for pieces that
/// are built into a new shape, such as those of a join.
Shape placed(const Shape& shape, const Transform& motion);

}  // namespace standin::geometry
