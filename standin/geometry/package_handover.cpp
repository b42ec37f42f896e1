#include <cmath>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <utility>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"
#include "standin/geometry/records.hpp"

namespace standin::geometry {
namespace {

constexpr std::size_t product_size = 1 + 8 + 8 + 1 + 4 + 1 + 8 + 1 + 8;
constexpr std::size_t face_size = 4 + 8;

/// What the reader measured of a shape, so that the host need not measure it again: its volume and its exact box, each
/// after a byte that says whether it is there.
void write_measures(Records& records, const Shape::Data& data) {
    records.number<std::uint8_t>(data.volume.has_value());
    records.number(data.volume.value_or(0));
    records.number<std::uint8_t>(data.exact_box.has_value());
    const host::Box box = data.exact_box.value_or(host::Box{});
    for (const gpnt3d& corner : {box.min, box.max}) {
        for (const double coordinate : {corner.x, corner.y, corner.z}) records.number(coordinate);
    }
}

/// A measure is taken only within the host's limits; a reader that answers another is damaged.
void read_measures(Reading& records, Shape::Data& data) {
    const bool has_volume = records.number<std::uint8_t>() != 0;
    const auto volume = records.number<double>();
    const bool has_box = records.number<std::uint8_t>() != 0;
    host::Box box;
    for (gpnt3d* corner : {&box.min, &box.max}) {
        for (double* coordinate : {&corner->x, &corner->y, &corner->z}) *coordinate = records.number<double>();
    }
    const auto within = [](double value) { return std::abs(value) <= largest_length; };
    if (has_volume) {
        if (!(volume >= 0 && volume <= std::pow(2 * largest_length, 3))) throw host::Error{"It is damaged."};
        data.volume = volume;
    }
    if (has_box) {
        for (const auto& [low, high] :
             {std::pair{box.min.x, box.max.x}, {box.min.y, box.max.y}, {box.min.z, box.max.z}}) {
            if (!(low <= high && within(low) && within(high))) throw host::Error{"It is damaged."};
        }
        data.exact_box = box;
    }
}

}  // namespace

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
    std::istringstream kernel{std::string{bytes.substr(sizeof(std::uint64_t) + records.size())}};
    TopoDS_Shape shapes;
    BinTools::Read(shapes, kernel);
    return {records, shapes};
}

std::string write_handover(const Package& package) {
    return in_kernel("The package cannot be handed over.", [&] {
        Records records;
        TopoDS_Compound shapes;
        BRep_Builder{}.MakeCompound(shapes);
        records.number<std::uint64_t>(package.products.size());
        for (const Package::Product& product : package.products) {
            records.number<std::uint8_t>(product.assembly);
            records.attributes(product.attributes);
            records.instances(product.members);
            records.number<std::uint8_t>(!product.shape.empty());
            if (!product.shape.empty()) {
                BRep_Builder{}.Add(shapes, product.shape.data().shape);
                write_measures(records, product.shape.data());
            }
            records.number<std::uint32_t>(product.colour.value_or(0));
            records.number<std::uint8_t>(product.colour.has_value());
            records.number<std::uint64_t>(product.face_attributes.size());
            for (const auto& [face, attributes] : product.face_attributes) {
                records.number<std::int32_t>(face);
                records.attributes(attributes);
            }
            records.number<std::uint8_t>(product.workplane);
            records.curves(product.curves);
        }
        records.instances(package.objects);
        records.number<std::int32_t>(package.left_out.faces);
        records.number<std::int32_t>(package.left_out.of_faces);
        return with_shapes(records.bytes(), shapes);
    });
}

Package read_handover(std::string_view bytes) {
    return in_kernel("It is damaged.", [&] {
        const auto [written, shapes] = records_and_shapes(bytes);
        Reading records{written};
        TopoDS_Iterator next_shape{shapes};

        Package package;
        package.products.resize(records.count(product_size));
        for (std::size_t made = 0; made < package.products.size(); ++made) {
            Package::Product& product = package.products[made];
            product.assembly = records.number<std::uint8_t>() != 0;
            product.attributes = records.attributes();
            product.members = records.instances(made);
            if (records.number<std::uint8_t>() != 0) {
                if (!next_shape.More()) throw host::Error{"It is damaged."};
                product.shape = from_kernel(next_shape.Value());
                next_shape.Next();
                if (!product.shape.empty()) read_measures(records, product.shape.data());
            }
            const auto colour = records.number<std::uint32_t>();
            if (records.number<std::uint8_t>() != 0) product.colour = colour;
            for (std::size_t faces = records.count(face_size); faces > 0; --faces) {
                const auto face = records.number<std::int32_t>();
                product.face_attributes[face] = records.attributes();
            }
            product.workplane = records.number<std::uint8_t>() != 0;
            product.curves = records.curves();
        }
        package.objects = records.instances(package.products.size());
        package.left_out.faces = records.number<std::int32_t>();
        package.left_out.of_faces = records.number<std::int32_t>();
        return package;
    });
}

}  // namespace standin::geometry
