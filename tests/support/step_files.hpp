#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A STEP file of one part that holds a polyline and no solid, as other programs write sketches. The name is written
/// into the file as it is given, escapes and all.
std::string wireframe_step(std::string_view product_name);

/// A STEP file as other programs write one: blocks, with colours if given, in assemblies that nest and share them.
/// Numbers are those of the file's products, in the order they are made.
class StepAssemblyFile {
public:
    /// The unit of length, as STEP writes its prefix: ".MILLI." or "$" for metres.
    explicit StepAssemblyFile(std::string_view length_prefix = ".MILLI.");

    int block(std::string_view name, std::array<double, 3> size, std::optional<std::array<double, 3>> colour = {});
    int assembly(std::string_view name);
    /// An instance at `origin`, its z and x axes along the given directions of the assembly. The occurrence's name,
    /// identifier and description are as given; other programs put a name in any of them.
    void add(int assembly, int product, std::array<double, 3> origin, std::array<double, 3> z = {0, 0, 1},
             std::array<double, 3> x = {1, 0, 0}, std::array<std::string_view, 3> name_id_description = {});

    std::string text() const;

private:
    struct Product {
        int definition, representation;
        std::string kind;
        std::vector<int> items;  ///< Of the representation, which is written last as it grows with each instance.
    };
    int entity(std::string text);
    int product(std::string_view name, std::string_view representation_kind, std::vector<int> items);
    int frame(std::array<double, 3> origin, std::array<double, 3> z, std::array<double, 3> x);

    std::map<int, std::string> entities_;
    std::vector<Product> products_;
    int context_ = 0, product_context_ = 0, definition_context_ = 0, next_ = 1;
    std::vector<int> styles_;
};
