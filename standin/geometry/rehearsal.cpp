#include <cmath>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"

namespace standin::geometry {
namespace {

/// A file's name for a part, which may hold anything, as a message can show it.
std::string shown_name(std::string_view name) {
    constexpr std::size_t longest = 60;
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f || c == '"' ? '_' : c;
    }
    if (shown.size() > longest) {
        std::size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xc0U) == 0x80U) --cut;
        shown = shown.substr(0, cut) + "…";
    }
    return shown;
}

/// Each product as the first instance of it names it, or by its number where none does.
std::vector<std::string> part_names(const Package& package) {
    std::vector<std::string> names(package.products.size());
    const auto name = [&](const std::vector<Package::Instance>& instances) {
        for (const Package::Instance& instance : instances) {
            if (names[instance.product].empty()) names[instance.product] = shown_name(instance.name);
        }
    };
    name(package.objects);
    for (const Package::Product& product : package.products) name(product.members);
    for (std::size_t product = 0; product < names.size(); ++product) {
        names[product] =
            names[product].empty() ? "the part " + std::to_string(product + 1) : "the part \"" + names[product] + '"';
    }
    return names;
}

/// Moves and turns about every axis at once, as no placement of a part in a model does more.
Transform askew() {
    const gpnt3d axis = unit({1, 2, 3});
    return Transform{{10, -20, 30}} * Transform::rotation({}, axis, 0.7);
}

void finite(double value) {
    if (!std::isfinite(value)) throw host::Error{"no number"};
}

void finite(const host::Box& box) {
    for (const gpnt3d corner : {box.min, box.max}) {
        for (const double coordinate : {corner.x, corner.y, corner.z}) finite(coordinate);
    }
}

}  // namespace

void rehearse(const Package& package, const std::function<void(const std::string& use)>& starting) {
    const std::vector<std::string> names = part_names(package);
    std::set<const Shape::Data*> done;
    for (std::size_t number = 0; number < package.products.size(); ++number) {
        const Package::Product& product = package.products[number];
        if (product.shape.empty() || !done.insert(&product.shape.data()).second) continue;
        const Shape& shape = product.shape;
        const std::string& name = names[number];
        // A part of its own, placed askew, is what saving one object of the model writes.
        const Package alone{.products = {{.attributes = product.attributes,
                                          .shape = shape,
                                          .colour = product.colour,
                                          .face_attributes = product.face_attributes}},
                            .objects = {{.name = "part", .product = 0, .placement = askew()}}};
        const auto use = [&](const std::string& what, const auto& work) {
            starting(what);
            try {
                work();
            } catch (const std::bad_alloc&) {
                throw host::Error{"It needs more memory than the host may take, for " + what + '.'};
            } catch (const host::Error&) {
                throw host::Error{"It is damaged: " + what + " failed."};
            } catch (const Standard_Failure&) {
                throw host::Error{"It is damaged: " + what + " failed."};
            }
        };
        // The check comes first: the kernel's other algorithms take its findings for granted.
        use("the kernel's check of " + name, [&] {
            if (!BRepCheck_Analyzer{shape.data().shape}.IsValid()) throw host::Error{"invalid"};
        });
        // A measure that is no number would pass into the model and every sum of it.
        use("measuring the volume of " + name, [&] { finite(volume(shape)); });
        use("measuring the box of " + name, [&] {
            finite(*loose_box(shape));
            finite(*exact_box(shape, Transform{}));
        });
        use("moving and turning a copy of " + name, [&] {
            finite(*exact_box(shape, askew()));
            finite(*exact_box(moved(shape, askew()), Transform{}));
        });
        use("writing " + name + " as a package", [&] { write_package(alone, PackageFormat::native); });
        use("writing " + name + " as STEP", [&] { write_package(alone, PackageFormat::step); });
    }
}

}  // namespace standin::geometry
