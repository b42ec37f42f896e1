#pragma once

// The bridge to the kernel's types, for the source files of this folder alone.

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "host/error.hpp"
#include "standin/geometry/shape.hpp"

namespace standin::geometry {

struct FaceProbe;

/// The kernel's shape, and answers about it that are worked out when they are first asked for.
struct Shape::Data {
    TopoDS_Shape shape;
    std::uint64_t identity = 0;
    TopTools_IndexedMapOfShape faces;
    TopTools_IndexedMapOfShape edges;

    std::optional<double> volume;
    std::optional<host::Box> loose_box;
    std::optional<host::Box> exact_box;
    std::optional<std::pair<Transform, host::Box>> last_turned_box;
    std::vector<host::Box> face_boxes;
    std::map<int, std::shared_ptr<FaceProbe>> probes;
};

Shape from_kernel(const TopoDS_Shape& shape);
const TopoDS_Face& kernel_face(const Shape& shape, int face);
const TopoDS_Edge& kernel_edge(const Shape& shape, int edge);

host::Box loose_box(const TopoDS_Shape& shape);

inline gpnt3d from_kernel(const gp_XYZ& v) {
    return {v.X(), v.Y(), v.Z()};
}
inline gp_XYZ to_kernel(gpnt3d v) {
    return {v.x, v.y, v.z};
}

/// Throws when it scales or mirrors.
Transform from_kernel(const gp_Trsf& motion);
gp_Trsf to_kernel(const Transform& motion);
gp_Ax2 kernel_axes(const Transform& frame);

/// Records, and then shapes in the kernel's binary form, as one process of this build hands them to another: the size
/// of the records comes first.
std::string with_shapes(const std::string& records, const TopoDS_Shape& shapes);
/// The records and the shapes that `with_shapes` joined. Throws a `host::Error` or the kernel's failure when they are
/// cut short.
std::pair<std::string_view, TopoDS_Shape> records_and_shapes(std::string_view bytes);

/// Runs kernel code. The kernel's exceptions mean nothing to a user, so each becomes an error with the given text; but
/// running out of memory is said as such.
template <class Function>
auto in_kernel(std::string_view failure, Function function) {
    try {
        return function();
    } catch (const Standard_OutOfMemory&) {
        throw std::bad_alloc{};
    } catch (const Standard_Failure&) {
        throw host::Error{std::string{failure}};
    }
}

}  // namespace standin::geometry
