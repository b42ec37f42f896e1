#include <bit>
#include <cstring>
#include <sstream>
#include <utility>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"

namespace standin::geometry {
namespace {

static_assert(std::endian::native == std::endian::little, "The handover is read by the build that wrote it.");

class Records {
public:
    template <class Number>
    void number(Number value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view value) {
        number<std::uint64_t>(value.size());
        bytes_ += value;
    }
    void placement(const Transform& motion) {
        for (const gpnt3d& v : {motion.origin, motion.x, motion.y, motion.z}) {
            for (const double coordinate : {v.x, v.y, v.z}) number(coordinate);
        }
    }
    void attributes(const Attributes& set) {
        number<std::uint64_t>(set.size());
        for (const auto& [name, values] : set) {
            text(name);
            number<std::uint64_t>(values.size());
            for (const auto& [key, value] : values) {
                text(key);
                number<std::uint8_t>(value.index());
                if (const auto* real = std::get_if<double>(&value)) {
                    number(*real);
                } else {
                    text(std::get<std::string>(value));
                }
            }
        }
    }
    void instances(const std::vector<Package::Instance>& list) {
        number<std::uint64_t>(list.size());
        for (const Package::Instance& instance : list) {
            text(instance.name);
            number<std::uint64_t>(instance.product);
            placement(instance.placement);
            attributes(instance.attributes);
        }
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// The fewest bytes that each element takes as `Records` writes it: its numbers, and the size of each text and list.
constexpr std::size_t value_size = 8 + 1 + 8;
constexpr std::size_t attribute_size = 8 + 8;
constexpr std::size_t instance_size = 8 + 8 + 12 * 8 + 8;
constexpr std::size_t product_size = 1 + 8 + 8 + 1 + 4 + 1 + 8;
constexpr std::size_t face_size = 4 + 8;

/// What the reader wrote; a shortfall means that its output was cut off.
class Reading {
public:
    explicit Reading(std::string_view bytes) : rest_{bytes} {}

    template <class Number>
    Number number() {
        Number value{};
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }
    /// Of elements that each take at least `each` bytes of what is left, so that a count cannot make the host
    /// allocate for more than the answer holds.
    std::size_t count(std::size_t each) {
        const auto value = number<std::uint64_t>();
        if (value > rest_.size() / each) throw host::Error{"It is damaged."};
        return static_cast<std::size_t>(value);
    }
    std::string text() { return std::string{take(count(1))}; }
    Transform placement() {
        Transform motion;
        for (gpnt3d* v : {&motion.origin, &motion.x, &motion.y, &motion.z}) {
            for (double* coordinate : {&v->x, &v->y, &v->z}) *coordinate = number<double>();
        }
        return motion;
    }
    Attributes attributes() {
        Attributes set;
        for (std::size_t names = count(attribute_size); names > 0; --names) {
            host::AttributeValues& values = set[text()];
            for (std::size_t keys = count(value_size); keys > 0; --keys) {
                std::string key = text();
                if (number<std::uint8_t>() == 0) {
                    values[std::move(key)] = number<double>();
                } else {
                    values[std::move(key)] = text();
                }
            }
        }
        return set;
    }
    /// Of the products before the given one.
    std::vector<Package::Instance> instances(std::size_t products) {
        std::vector<Package::Instance> list(count(instance_size));
        for (Package::Instance& instance : list) {
            instance.name = text();
            instance.product = number<std::uint64_t>();
            if (instance.product >= products) throw host::Error{"It is damaged."};
            instance.placement = placement();
            instance.attributes = attributes();
        }
        return list;
    }
    std::string_view take(std::size_t size) {
        if (size > rest_.size()) throw host::Error{"It is damaged."};
        const std::string_view taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

private:
    std::string_view rest_;
};

}  // namespace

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
            if (!product.shape.empty()) BRep_Builder{}.Add(shapes, product.shape.data().shape);
            records.number<std::uint32_t>(product.colour.value_or(0));
            records.number<std::uint8_t>(product.colour.has_value());
            records.number<std::uint64_t>(product.face_attributes.size());
            for (const auto& [face, attributes] : product.face_attributes) {
                records.number<std::int32_t>(face);
                records.attributes(attributes);
            }
        }
        records.instances(package.objects);
        records.number<std::int32_t>(package.left_out.faces);
        records.number<std::int32_t>(package.left_out.of_faces);
        std::ostringstream kernel;
        BinTools::Write(shapes, kernel, /*theWithTriangles=*/false, /*theWithNormals=*/false,
                        BinTools_FormatVersion_CURRENT);
        std::string result;
        const std::string shape_bytes = std::move(kernel).str();
        result.reserve(sizeof(std::uint64_t) + records.bytes().size() + shape_bytes.size());
        const std::uint64_t size = records.bytes().size();
        result.append(reinterpret_cast<const char*>(&size), sizeof size);
        return result.append(records.bytes()).append(shape_bytes);
    });
}

Package read_handover(std::string_view bytes) {
    return in_kernel("It is damaged.", [&] {
        Reading sizes{bytes};
        const std::size_t size = sizes.count(1);
        Reading records{sizes.take(size)};
        std::istringstream kernel{std::string{bytes.substr(sizeof(std::uint64_t) + size)}};
        TopoDS_Shape shapes;
        BinTools::Read(shapes, kernel);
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
            }
            const auto colour = records.number<std::uint32_t>();
            if (records.number<std::uint8_t>() != 0) product.colour = colour;
            for (std::size_t faces = records.count(face_size); faces > 0; --faces) {
                const auto face = records.number<std::int32_t>();
                product.face_attributes[face] = records.attributes();
            }
        }
        package.objects = records.instances(package.products.size());
        package.left_out.faces = records.number<std::int32_t>();
        package.left_out.of_faces = records.number<std::int32_t>();
        return package;
    });
}

}  // namespace standin::geometry
