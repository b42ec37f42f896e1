#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/attributes.hpp"
#include "standin/geometry/profile.hpp"
#include "standin/geometry/shape.hpp"

namespace standin::geometry {

using Attributes = std::map<std::string, host::AttributeValues, std::less<>>;

/// What a package file holds: instances over products that they can share. A product is a part, an assembly or a
/// workplane.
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
        bool workplane = false;       ///< Whose frame is the placement of each of its instances.
        std::vector<Curve2d> curves;  ///< A workplane's, in its own coordinates.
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

/// The kernel's STEP transfer and its writers follow an assembly into its members by recursion, and 10,000 levels
/// overflow the stack of the host; 2,000 load, save in both formats and draw, even under the sanitizers.
inline constexpr std::size_t deepest_nesting = 1000;

/// The most characters in a name. The kernel's STEP parser refuses a text of some 16,000 characters, and one of some
/// 3,200 bytes once it holds any that are not ASCII; its writer takes a time that grows with the square of a text's
/// length. A longer name would be saved into a file that cannot be loaded again.
inline constexpr std::size_t longest_name = 500;

/// The most levels of assemblies in the package: 0 for parts alone.
std::size_t assembly_depth(const Package& package);

enum class PackageFormat {
    native,
    step,  ///< Keeps no attributes.
};

/// Which road a STEP assembly's structure takes: the kernel's transfer of the whole file, or the host's reading of the
/// structure apart beside the kernel's transfer of the rest, whichever the file's size against its instances says is
/// quicker. One road alone is there to be measured against the other.
enum class StepStructure : std::uint8_t { quicker, by_the_kernel, apart };

/// Tells the format from the bytes. The error's text says what is wrong with them. Refuses a package nested deeper than
/// the host takes.
Package read_package(std::string bytes, StepStructure structure = StepStructure::quicker);

/// Makes the seal of a native package's document; nothing for none.
using Sealer = std::function<std::optional<std::string>(std::string_view document)>;

/// The file's bytes. A native package carries the sealer's seal, which the format's other readers pass over. What the
/// format could not keep is said in `left_out`, in words for the user, when it is given.
std::string write_package(const Package& package, PackageFormat format, const Sealer& sealer = {},
                          std::vector<std::string>* left_out = nullptr);

/// A native package's document and the seal that it carries; the seal is empty when it has none, and both are empty
/// for any other file.
struct Sealed {
    std::string_view document;
    std::string_view seal;
};
Sealed sealed_document(std::string_view bytes);

/// The kernel's version, with which a file's shapes were read and rehearsed.
std::string kernel_version();

/// Readies the kernel's reader of that format by reading a small package, and rehearses what it read. Its first use
/// sets up much that every later one shares, such as STEP's schema, and a process that forks a child for each file does
/// it once, before the first.
void warm_up_readers(PackageFormat format);

/// Puts each distinct shape of a package read from elsewhere through the kernel's check, and then once through each use
/// that the host makes of a part: its volume and exact box, a copy moved and turned as a placement moves it, and
/// writing it as a package and as STEP. A shape that the kernel's reader made from a damaged file can crash the kernel,
/// or loop, at any of them, and that must happen here rather than in the host; a picture is drawn apart from the host
/// anyway. The distinct shapes are rehearsed on as many threads as there are cores, and all are written together.
/// `starting` is told what each use is before it starts, on the thread that runs it, in words that can follow "It is
/// damaged: ". Throws an error that says which use failed for which part, or which part is damaged: one whose volume is
/// below zero, or that reaches farther than the host's limits. What it measured stays with each shape.
void rehearse(const Package& package, const std::function<void(const std::string& use)>& starting);

/// What a reader process hands back to the host: the shapes as tables of their geometry and topology, and the rest as
/// plain records. It is no file format: only the reader of this build writes it.
std::string write_handover(const Package& package);
/// The host reads nothing of the kernel's there, and builds the shapes itself, only from what is in range and
/// consistent: a reader that a file took over may write anything. Throws "Its reader answered what the host cannot
/// read." for anything else, and for an answer that is not whole, or says more than that.
Package read_handover(std::string_view bytes);

}  // namespace standin::geometry
