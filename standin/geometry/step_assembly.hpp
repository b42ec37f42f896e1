#pragma once

// The assembly structure of a STEP file, for the source files of this folder alone.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <StepBasic_ProductDefinition.hxx>
#include <StepData_StepModel.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Trsf.hxx>

namespace standin::geometry {

/// Products and their usage occurrences, read in one pass over the parsed file. The kernel's transfer finds each
/// occurrence's placement by searching all occurrences of its assembly, which costs the square of the instances.
struct StepAssembly {
    struct Member {
        std::size_t product;
        std::string name;  ///< The occurrence's own, as the kernel names an instance.
        gp_Trsf placement;
    };

    struct Product {
        Handle(StepBasic_ProductDefinition) definition;
        std::string name;             ///< The product's, as the kernel names a product.
        std::vector<Member> members;  ///< Empty for a part, whose shape the kernel transfers.
        bool assembly = false;
    };

    std::vector<Product> products;  ///< In the file's order of their definitions.
    std::vector<std::size_t> tops;  ///< Products that are no one's member, in the file's order.
    std::set<int> left_out;         ///< The entities that make the structure, by their numbers in the file.
};

/// Nothing when the file has no assembly, or one made otherwise than this reader has been shown to read as the
/// kernel's transfer does: each product has one definition, whose one shape no other refers to; a part's shape is an
/// advanced boundary representation of manifold solids and frames at its origin, an assembly's a shape representation
/// of frames alone; each occurrence, without a designator, is placed by one item-defined transformation from a frame of
/// its member onto one of its assembly, in the same unit, in a context-dependent shape representation that nothing
/// else refers to. The transformation's two frames may be written in either order.
std::optional<StepAssembly> read_step_assembly(XSControl_WorkSession& session);

/// Whether reading the structure apart is quicker than the kernel's transfer of the whole file. It costs parsing the
/// file a second time without the structure, which grows with the file's entities; the kernel's transfer searches all
/// occurrences for each one, which grows with the square of the instances. Measured on parts of 1,000 to 34,000
/// entities copied into assemblies, the two cost the same where the square of the instances is about 20 times the
/// entities, so that a part of 1,000 entities pays from some 250 instances and one of 34,000 from some 900.
bool reading_the_structure_pays(std::size_t instances, int entities);

/// The kernel's transfer takes an ITEM_DEFINED_TRANSFORMATION for F1^-1 F2, where its two frames F1 and F2 mean
/// F2 F1^-1, which carries the first onto the second. The two agree when the first frame is the origin, as most
/// writers have it, and not otherwise: so each other is given the origin as its first frame, and as its second the
/// frame that the transformation carries the origin onto. Frames written the other way round, the assembly's first,
/// are put in order before; frames that belong to neither representation are left as they are.
void mend_item_defined_transformations(StepData_StepModel& model);

/// The kernel's transfer takes a product's name, or an occurrence's, for given only where it holds an ASCII character
/// other than a blank, and else the next field that names it. So where a name in another script is given, it is also
/// written into the fields that the transfer falls back on.
void mend_names(StepData_StepModel& model);

/// An assembly may place its members by mapped items of their shapes in its own, beside occurrences whose shape
/// relationships carry no transformation, which the kernel's transfer reads as each member once for each mapped item
/// and again for each occurrence. Each such occurrence is given a relationship from its mapped item's first frame to
/// its second instead, and the mapped item in the assembly's shape is replaced by that second frame: the n-th
/// occurrence of a member takes the n-th mapped item of its shape. Answers the name of an assembly whose mapped items
/// do not pair so with its occurrences, one to one, or lie in another shape that an occurrence relates; nothing when
/// there is none.
std::optional<std::string> place_members_by_their_mapped_items(StepData_StepModel& model);

/// How many assemblies lie one inside the other at most along the file's usage occurrences: 0 for a file of parts.
/// An occurrence that would put an assembly inside itself is not followed.
std::size_t assembly_depth(const StepData_StepModel& model);

/// The file without those entities.
std::string without_entities(std::string_view step, const std::set<int>& numbers);

}  // namespace standin::geometry
