#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Instances enough that the host reads the structure of a small assembly itself, where it leaves one of 31 to the
/// kernel's transfer.
constexpr int many_instances = 300;

/// A STEP file of one part that holds a polyline and no solid, as other programs write sketches. The name is written
/// into the file as it is given, escapes and all.
std::string wireframe_step(std::string_view product_name);

/// Assemblies that another program wrote, of `count` instances of a cylinder in one assembly "top": written so that
/// the placement reads F2 F1^-1 by the first frame F1 and the second F2 of each instance.
enum class CylinderAssembly {
    /// The first frame of instance i lies at 10,0,0 in the cylinder, the second at 1000 i,0,0 in the assembly, its x
    /// axis along y.
    from_a_frame_off_its_origin,
    /// The cylinder's shape is in that of its product by one mapped item, 100 mm along x. Instance i is at 1000 i,0,0.
    mapped_into_its_product,
    /// A second product, "twin", that no assembly uses has the cylinder's shape too. Instance i is at 10 i,0,0.
    with_a_twin_product,
};
std::string cylinder_assembly_step(CylinderAssembly kind, int count);

/// A STEP file as other programs write one: blocks, with colours if given, in assemblies that nest and share them.
/// Numbers are those of the file's products, in the order they are made.
class StepAssemblyFile {
public:
    /// The unit of length, as STEP writes its prefix: ".MILLI." or "$" for metres.
    explicit StepAssemblyFile(std::string_view length_prefix = ".MILLI.");

    int block(std::string_view name, std::array<double, 3> size, std::optional<std::array<double, 3>> colour = {});
    int assembly(std::string_view name);
    /// An instance at `origin`, its z and x axes along the given directions of the assembly. The occurrence's name,
    /// identifier and description are as given; other programs put a name in any of them. The frame at `origin` is
    /// that of the product's origin, or else of the point `from` in it, a frame of its own. Some programs write the
    /// assembly's frame first and the product's second, `swapped`.
    void add(int assembly, int product, std::array<double, 3> origin, std::array<double, 3> z = {0, 0, 1},
             std::array<double, 3> x = {1, 0, 0}, std::array<std::string_view, 3> name_id_description = {},
             std::optional<std::array<double, 3>> from = {}, bool swapped = false);
    /// An instance placed as `add` places it, but by a mapped item of the product's shape in the assembly's, beside an
    /// occurrence whose shape relationship carries no transformation; or the mapped item alone.
    void map(int assembly, int product, std::array<double, 3> origin, std::array<double, 3> z = {0, 0, 1},
             std::array<double, 3> x = {1, 0, 0}, bool with_occurrence = true);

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
