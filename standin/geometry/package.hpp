#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/attributes.hpp"
#include "standin/geometry/shape.hpp"

namespace standin::geometry {

using Attributes = std::map<std::string, host::AttributeValues, std::less<>>;

/// What a package file holds: instances over products that they can share.
struct Package {
    struct Instance {
        std::string name;  ///< As the file has it: it may be empty, or the same as another's.
        std::size_t product;
        Transform placement;
        Attributes attributes;
    };

    struct Product {
        bool assembly = false;
        Attributes attributes;
        std::vector<Instance> members;  ///< Of products that come before this one.
        Shape shape;
        std::optional<std::uint32_t> colour;
        std::map<int, Attributes> face_attributes;
    };

    /// Faces that a STEP file holds and its transfer left out without failing, since it skips what it cannot read.
    struct LeftOut {
        int faces = 0;
        int of_faces = 0;
    };

    std::vector<Product> products;
    std::vector<Instance> objects;
    LeftOut left_out;
};

enum class PackageFormat {
    native,
    step,  ///< Keeps no attributes.
};

/// Tells the format from the bytes. The error's text says what is wrong with them.
Package read_package(std::string bytes);

/// The file's bytes.
std::string write_package(const Package& package, PackageFormat format);

}  // namespace standin::geometry
