/*
 * Turns a package into the bytes of a native document or of a STEP file. Either way its products
 * first become labels of one XCAF document, which is then serialised. Adding a product adds its
 * members, and adding a member adds its product if that has no label yet, so the two steps recurse
 * into each other down the assembly tree. A table of labels shared by all these calls lets
 * instances of one product refer to one label.
 */
#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <BRep_Builder.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TDataStd_UAttribute.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFDoc.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"
#include "standin/geometry/regions.hpp"
#include "standin/geometry/step_text.hpp"
#include "standin/geometry/xcaf.hpp"

namespace standin::geometry {
namespace {

TopoDS_Compound empty_compound() {
    TopoDS_Compound compound;
    BRep_Builder{}.MakeCompound(compound);
    return compound;
}

/// XCAF takes a shape that has a location for an instance, so such a shape goes into a compound.
TopoDS_Shape without_location(const TopoDS_Shape& shape) {
    if (shape.Location().IsIdentity()) return shape;
    TopoDS_Compound compound = empty_compound();
    BRep_Builder{}.Add(compound, shape);
    return compound;
}

class Writer {
public:
    // Keeps a reference, so the package must outlive the writer. Each product starts with a null
    // label, which means not yet added.
    explicit Writer(const Package& package)
        : package_{package},
          shapes_{XCAFDoc_DocumentTool::ShapeTool(xcaf_.document()->Main())},
          labels_(package.products.size()) {}

    /// The objects are the members of one nameless assembly, which gives each a position and instance attributes.
    std::string native(const Sealer& sealer) {
        add({.assembly = true, .members = package_.objects}, "");
        shapes_->UpdateAssemblies();
        return xcaf_.bytes(sealer);
    }

    /// A product at the top of a STEP file has no position, so what it holds is moved instead. A workplane is its
    /// curves, as the format's wireframe.
    std::string step() {
        // Set before anything is added, since left_out answers false without it.
        step_ = true;
        for (const Package::Instance& object : package_.objects) {
            // A copy, because the placement is worked into it. One product under two objects, at x
            // = 0 and x = 10, thus becomes two separate labels, neither of them entered in
            // labels_.
            Package::Product product = package_.products[object.product];
            if (product.workplane) {
                if (left_out(product)) continue;
                // No longer marked as a workplane, so add stores it as a plain shape.
                product = {.attributes = product.attributes, .shape = wireframe(product.curves)};
            }
            product.shape = moved(product.shape, object.placement);
            // Only the direct members are moved; whatever lies deeper follows its parent.
            for (Package::Instance& member : product.members) member.placement = object.placement * member.placement;
            add(product, object.name);
        }
        if (empty_workplanes_ == package_.objects.size()) {
            throw host::Error{"A workplane without curves cannot be saved as STEP, which would hold nothing of it."};
        }
        // Adding components does not rebuild the shapes of the assemblies above them, so this is
        // done once after the last.
        shapes_->UpdateAssemblies();
        return step_text();
    }

    /// Workplanes that STEP cannot keep, since it keeps a workplane as the curve set of its wireframe.
    std::size_t empty_workplanes() const { return empty_workplanes_; }

private:
    TDF_Label add(const Package::Product& product, const std::string& name) {
        const TDF_Label label = shapes_->NewShape();
        // Set even when there are no members, so that an empty assembly still carries the mark.
        if (product.assembly) TDataStd_UAttribute::Set(label, XCAFDoc::AssemblyGUID());
        for (const Package::Instance& member : product.members) add_member(label, member);
        if (product.workplane) {
            const Shape curves = wireframe(product.curves);
            // Only the native format gets here without curves, and the label then holds an empty
            // compound. The reader takes the curves from what set_workplane stores, not from this
            // shape.
            shapes_->SetShape(label, curves.empty() ? TopoDS_Shape{empty_compound()} : curves.data().shape);
            set_workplane(label, product.curves);
        } else if (!product.shape.empty()) {
            shapes_->SetShape(label, without_location(product.shape.data().shape));
        }
        // Comes after SetShape, since a subshape can only be added to a label whose shape contains
        // it. Faces count from 0, as the reader numbers them.
        for (const auto& [face, attributes] : product.face_attributes) {
            set_attributes(shapes_->AddSubShape(label, kernel_face(product.shape, face)), attributes);
        }
        if (product.colour) set_colour(label, *product.colour);
        set_name(label, name);
        set_attributes(label, product.attributes);
        return label;
    }

    // Each true answer also raises the count, so ask once per instance.
    bool left_out(const Package::Product& product) {
        if (!step_ || !product.workplane || !product.curves.empty()) return false;
        ++empty_workplanes_;
        return true;
    }

    void add_member(const TDF_Label& assembly, const Package::Instance& member) {
        if (left_out(package_.products[member.product])) return;
        // The reference stays valid through the recursion below, because labels_ never changes
        // size after construction.
        TDF_Label& product = labels_[member.product];
        // The first instance to reach a product also names it: if "bolt" comes before "spare" for
        // the same product, the product is "bolt", while each component keeps its own name.
        if (product.IsNull()) product = add(package_.products[member.product], member.name);
        const TDF_Label component = shapes_->AddComponent(assembly, product, to_kernel(member.placement));
        set_name(component, member.name);
        set_attributes(component, member.attributes);
    }

    std::string step_text() {
        STEPCAFControl_Writer writer;
        if (!writer.Transfer(xcaf_.document())) throw host::Error{"The object cannot be written as STEP."};
        const Handle(StepData_StepModel) model = writer.ChangeWriter().Model();
        // SendModel fills the printer, and only then does Print have text to give.
        StepData_StepWriter printer{model};
        printer.SendModel(Handle(StepData_Protocol)::DownCast(model->Protocol()));
        std::ostringstream text;
        printer.Print(text);
        return with_ascii_texts(std::move(text).str());
    }

    const Package& package_;
    bool step_ = false;
    std::size_t empty_workplanes_ = 0;
    // Declared before shapes_, which is initialised from its document.
    Xcaf xcaf_;
    Handle(XCAFDoc_ShapeTool) shapes_;
    std::vector<TDF_Label> labels_;
};

}  // namespace

std::string write_package(const Package& package, PackageFormat format, const Sealer& sealer,
                          std::vector<std::string>* left_out) {
    // A file that the host would refuse to read back is not written, and the kernel's writers would overflow the stack.
    if (assembly_depth(package) > deepest_nesting) {
        throw host::Error{"Its assemblies nest more than " + std::to_string(deepest_nesting) +
                          " deep, deeper than the host reads a file."};
    }
    return in_kernel("The package cannot be written.", [&] {
        Writer writer{package};
        std::string bytes = format == PackageFormat::step ? writer.step() : writer.native(sealer);
        // Asked only after writing, since the count builds up meanwhile; it stays 0 for the native
        // format. With a null left_out the omission goes unreported.
        if (const std::size_t empty = writer.empty_workplanes(); empty > 0 && left_out) {
            left_out->push_back(std::to_string(empty) +
                                (empty == 1 ? " workplane without curves is" : " workplanes without curves are") +
                                " left out: STEP keeps a workplane only as its curves.");
        }
        return bytes;
    });
}

}  // namespace standin::geometry
