/*
 * Turns a package into bytes for another process and builds it again from them, refusing what
 * breaks its rules. The bytes start with a table of the shapes, and the product records after it
 * only flag whether a product takes the next one, so writer and reader must walk the products in
 * the same order. Neither side names its fields: each write has its read at the same place, and a
 * change to one needs the same change to the other. The remaining functions check placements and
 * nesting, and join plain records to shapes in the kernel's binary form.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>

#include "standin/geometry/handover.hpp"
#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"
#include "standin/geometry/records.hpp"
#include "standin/system/text.hpp"

namespace standin::geometry {
namespace {

// The fewest bytes of a product, field by field as `write_handover` puts them, with its lists
// empty and no shape: 40 in all. A field added there must be added here.
constexpr std::size_t product_size = 1 + 8 + 8 + 1 + 4 + 1 + 8 + 1 + 8;
constexpr std::size_t face_size = 4 + 8;

/// How far from square the axes of a placement may be, as the kernel keeps them.
constexpr double squareness = 1e-9;

/// What the reader measured of a shape, so that the host need not measure it again: its volume and its exact box, each
/// after a byte that says whether it is there.
void write_measures(Records& records, const Shape::Data& data) {
    // Both values are written even when they are missing, as zero and a default box, so the layout
    // stays the same whatever the flags say.
    records.flag(data.volume.has_value());
    records.number(data.volume.value_or(0));
    records.flag(data.exact_box.has_value());
    const host::Box box = data.exact_box.value_or(host::Box{});
    for (const gpnt3d& corner : {box.min, box.max}) {
        for (const double coordinate : {corner.x, corner.y, corner.z}) records.number(coordinate);
    }
}

/// A measure is taken only within the host's limits.
void read_measures(Reading& records, Shape::Data& data) {
    const bool has_volume = records.flag();
    const double volume = records.real();
    const bool has_box = records.flag();
    host::Box box;
    for (gpnt3d* corner : {&box.min, &box.max}) {
        for (double* coordinate : {&corner->x, &corner->y, &corner->z}) *coordinate = records.real();
    }
    const auto within = [](double value) { return std::abs(value) <= largest_length; };
    if (has_volume) {
        // The bound is the cube that reaches `largest_length` to both sides of the origin, the
        // largest box that the check below lets through.
        Reading::require(volume >= 0 && volume <= std::pow(2 * largest_length, 3));
        data.volume = volume;
    }
    if (has_box) {
        for (const auto& [low, high] :
             {std::pair{box.min.x, box.max.x}, {box.min.y, box.max.y}, {box.min.z, box.max.z}}) {
            // A box may be flat, with low equal to high, but not inside out.
            Reading::require(low <= high && within(low) && within(high));
        }
        data.exact_box = box;
    }
}

/// A file may name a part at any length; the host needs no more of a name than tells it that the name is too long.
std::vector<Package::Instance> with_names_cut(std::vector<Package::Instance> list) {
    for (Package::Instance& instance : list) {
        // Size is tested in bytes, but the cut is made on decoded text, so it cannot split a
        // character's bytes. With `longest_name` at 500, up to 501 characters stay, one more than
        // is allowed.
        if (instance.name.size() > longest_name_bytes) {
            instance.name = encode(decode(instance.name).substr(0, longest_name + 1));
        }
    }
    return list;
}

}  // namespace

// True when the axes have length one, stand square to each other and are right-handed; the origin
// is not looked at. A mirrored frame gives -1 in the last test and fails. Lengths are compared
// squared, so an axis of length 1 + 1e-9 is already about 2e-9 off and fails too.
bool is_rigid(const Transform& motion) {
    const auto square = [](gpnt3d a, gpnt3d b, double expected) {
        return std::abs(oli::sd_vec_scalar_product(a, b) - expected) <= squareness;
    };
    return square(motion.x, motion.x, 1) && square(motion.y, motion.y, 1) && square(motion.z, motion.z, 1) &&
           square(motion.x, motion.y, 0) && square(motion.y, motion.z, 0) && square(motion.z, motion.x, 0) &&
           square(oli::sd_vec_cross_product(motion.x, motion.y), motion.z, 1);
}

/// A product's members come before it.
std::size_t assembly_depth(const Package& package) {
    // That order lets one pass do without recursion, as a member's depth is final when it is
    // looked up. A part stays at 0, an assembly of parts gets 1, and an assembly holding that one
    // gets 2. An assembly without members counts as 1.
    std::vector<std::size_t> depths(package.products.size(), 0);
    std::size_t deepest = 0;
    for (std::size_t product = 0; product < package.products.size(); ++product) {
        if (!package.products[product].assembly) continue;
        for (const Package::Instance& member : package.products[product].members) {
            depths[product] = std::max(depths[product], depths[member.product]);
        }
        deepest = std::max(deepest, ++depths[product]);
    }
    return deepest;
}

std::string with_shapes(const std::string& records, const TopoDS_Shape& shapes) {
    std::ostringstream kernel;
    BinTools::Write(shapes, kernel, /*theWithTriangles=*/false, /*theWithNormals=*/false,
                    BinTools_FormatVersion_CURRENT);
    const std::string shape_bytes = std::move(kernel).str();
    const std::uint64_t size = records.size();
    std::string joined;
    joined.reserve(sizeof size + records.size() + shape_bytes.size());
    joined.append(reinterpret_cast<const char*>(&size), sizeof size);
    return joined.append(records).append(shape_bytes);
}

std::pair<std::string_view, TopoDS_Shape> records_and_shapes(std::string_view bytes) {
    Reading sizes{bytes};
    const std::string_view records = sizes.take(sizes.count(1));
    // The shapes start after the eight bytes of the size and the records. They are copied for the
    // stream, while the returned records still point into `bytes`, which must outlive them.
    std::istringstream kernel{std::string{bytes.substr(sizeof(std::uint64_t) + records.size())}};
    TopoDS_Shape shapes;
    BinTools::Read(shapes, kernel);
    return {records, shapes};
}

std::string write_handover(const Package& package) {
    return in_kernel("The package cannot be handed over.", [&] {
        // Kept in product order and without merging: a shape that two products share is listed
        // twice, as the reader takes one entry for each flag.
        std::vector<TopoDS_Shape> shapes;
        for (const Package::Product& product : package.products) {
            if (!product.shape.empty()) shapes.push_back(product.shape.data().shape);
        }
        Records records;
        records.count(package.products.size());
        for (const Package::Product& product : package.products) {
            records.flag(product.assembly);
            records.attributes(product.attributes);
            records.instances(with_names_cut(product.members));
            records.flag(!product.shape.empty());
            if (!product.shape.empty()) write_measures(records, product.shape.data());
            // Here the value goes before its flag, unlike the measures, and the reader takes them
            // in that order.
            records.number<std::uint32_t>(product.colour.value_or(0));
            records.flag(product.colour.has_value());
            records.count(product.face_attributes.size());
            for (const auto& [face, attributes] : product.face_attributes) {
                records.number<std::int32_t>(face);
                records.attributes(attributes);
            }
            records.flag(product.workplane);
            records.curves(product.curves);
        }
        records.instances(with_names_cut(package.objects));
        records.number<std::int32_t>(package.left_out.faces);
        records.number<std::int32_t>(package.left_out.of_faces);
        return write_shapes(shapes) + records.bytes();
    });
}

Package read_handover(std::string_view bytes) {
    return in_kernel("Its reader answered what the host cannot read.", [&] {
        Reading from{bytes};
        const std::vector<TopoDS_Shape> shapes = read_shapes(from);
        std::size_t next_shape = 0;
        Package package;
        package.products.resize(from.count(product_size));
        for (std::size_t made = 0; made < package.products.size(); ++made) {
            Package::Product& product = package.products[made];
            product.assembly = from.flag();
            product.attributes = from.attributes();
            // `made` is the number of products already read, the only ones that a member may refer
            // to; `assembly_depth` relies on this when it looks up depths.
            product.members = from.instances(made);
            if (from.flag()) {
                Reading::require(next_shape < shapes.size());
                product.shape = from_kernel(shapes[next_shape++]);
                Reading::require(!product.shape.empty());
                read_measures(from, product.shape.data());
            }
            const auto colour = from.number<std::uint32_t>();
            // At most 24 bits, checked even when the flag that follows says there is no colour.
            Reading::require(colour <= 0xffffffU);
            if (from.flag()) product.colour = colour;
            for (std::size_t faces = from.count(face_size); faces > 0; --faces) {
                const auto face = from.number<std::int32_t>();
                // Faces must come in rising order, as the writer's map gives them: after face 4,
                // another 4 or a 3 is refused. So no face comes twice, and the hint at the map's
                // end is right.
                Reading::require(face >= 0 && face < face_count(product.shape) &&
                                 (product.face_attributes.empty() || product.face_attributes.rbegin()->first < face));
                product.face_attributes.emplace_hint(product.face_attributes.end(), face, from.attributes());
            }
            product.workplane = from.flag();
            product.curves = from.curves();
            // An assembly is its members, a part its shape alone, and a workplane its curves.
            Reading::require(product.assembly ? product.shape.empty() && !product.workplane : product.members.empty());
            // Curves belong to workplanes alone. As the check above keeps an assembly from being a
            // workplane, an assembly with curves is refused here too.
            Reading::require(product.workplane ? product.shape.empty() : product.curves.empty());
        }
        package.objects = from.instances(package.products.size());
        package.left_out.faces = from.number<std::int32_t>();
        package.left_out.of_faces = from.number<std::int32_t>();
        Reading::require(package.left_out.faces >= 0 && package.left_out.faces <= package.left_out.of_faces);
        // Each shape must have been taken by a product and each byte read, and at least one object
        // must be placed. Depth comes last, when all members are known.
        Reading::require(next_shape == shapes.size() && from.done() && !package.objects.empty() &&
                         assembly_depth(package) <= deepest_nesting);
        return package;
    });
}

}  // namespace standin::geometry
