/*
 * Works on the assembly structure of a STEP model through its entities, without transferring any
 * shape. One part reads products, members and placements into a StepAssembly, and gives up as a
 * whole by throwing NotPlain as soon as an entity is not of the expected form. Others rewrite
 * placements and names in the model itself, so they take effect only on what is transferred
 * afterwards. The rest judge whether reading pays, measure how deep assemblies nest and cut
 * entities out of the file's text. Reader and rewriters share the helpers for names, frames, units
 * and the items of a representation.
 */
#include "standin/geometry/step_assembly.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <STEPConstruct_UnitContext.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx.hxx>
#include <StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext.hxx>
#include <StepRepr_GlobalUnitAssignedContext.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_ItemDefinedTransformation.hxx>
#include <StepRepr_MappedItem.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationMap.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepRepr_RepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_ShapeRepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_Transformation.hxx>
#include <StepShape_AdvancedBrepShapeRepresentation.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ManifoldSolidBrep.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <gp_Ax3.hxx>

#include "standin/system/text.hpp"

namespace standin::geometry {
namespace {

using Entity = Handle(Standard_Transient);

struct EntityHash {
    std::size_t operator()(const Entity& entity) const { return std::hash<const void*>{}(entity.get()); }
};

template <class Value>
using ByEntity = std::unordered_map<Entity, Value, EntityHash>;

/// Thrown inside the reader where the structure is not one that it reads as the kernel does.
struct NotPlain {};

template <class Kind>
Handle(Kind) as(const Entity& entity) {
    Handle(Kind) result = Handle(Kind)::DownCast(entity);
    if (result.IsNull()) throw NotPlain{};
    return result;
}

using Text = Handle(TCollection_HAsciiString);

std::string text_of(const Text& text) {
    return text.IsNull() ? "" : text->ToCString();
}

/// Blanks and control characters, in any script.
bool is_blank(char32_t c) {
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200b) || c == 0x2028 ||
           c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

/// A name is given when it holds any character but blanks, in whatever script.
bool has_text(const Text& text) {
    return !text.IsNull() && !std::ranges::all_of(decode(text->ToCString()), is_blank);
}

/// The kernel's transfer takes a name for given only when it holds a printable ASCII character other than a blank.
bool has_text_for_the_kernel(const Text& text) {
    return !text.IsNull() && text->UsefullLength() > 0;
}

using IsGiven = bool (*)(const Text&);

/// The kernel names a product by its name, or by its identifier when it has none.
std::string product_name(const StepBasic_ProductDefinition& definition) {
    if (definition.Formation().IsNull() || definition.Formation()->OfProduct().IsNull()) return "";
    const Handle(StepBasic_Product) product = definition.Formation()->OfProduct();
    return text_of(has_text(product->Name()) ? product->Name() : product->Id());
}

/// And an occurrence by its description, its name or its identifier, the first that says something.
Text occurrence_name(const StepRepr_NextAssemblyUsageOccurrence& occurrence, IsGiven given = has_text) {
    if (occurrence.HasDescription() && given(occurrence.Description())) return occurrence.Description();
    // The identifier is the last resort and is not tested. With has_text_for_the_kernel as the
    // test, the result is the text that the kernel would pick, which mend_names() compares with
    // the default one.
    return given(occurrence.Name()) ? occurrence.Name() : occurrence.Id();
}

gp_XYZ triple(const Handle(TColStd_HArray1OfReal) & values, double factor) {
    // Two-dimensional points and directions are refused here. Indices count from Lower(), which
    // need not be 1.
    if (values.IsNull() || values->Length() != 3) throw NotPlain{};
    return gp_XYZ{values->Value(values->Lower()), values->Value(values->Lower() + 1),
                  values->Value(values->Lower() + 2)} *
           factor;
}

/// A frame as the kernel reads it, where both directions are given or neither.
gp_Ax3 frame(const StepGeom_Axis2Placement3d& placement, double length_factor) {
    if (placement.Location().IsNull() || placement.HasAxis() != placement.HasRefDirection()) throw NotPlain{};
    // Only the location is scaled: (1, 0, 0) in inches, with a factor of 25.4, lies at 25.4 mm,
    // while directions have no unit.
    const gp_Pnt origin{triple(placement.Location()->Coordinates(), length_factor)};
    if (!placement.HasAxis()) return gp_Ax3{origin, gp::DZ(), gp::DX()};
    if (placement.Axis().IsNull() || placement.RefDirection().IsNull()) throw NotPlain{};
    const gp_Dir normal{triple(placement.Axis()->DirectionRatios(), 1)};
    const gp_Dir x{triple(placement.RefDirection()->DirectionRatios(), 1)};
    // Parallel directions leave the turn about the normal open. Short of that, x need not be
    // square to the normal: gp_Ax3 keeps the normal and uses the part of x that is perpendicular
    // to it.
    if (normal.IsParallel(x, 1e-9)) throw NotPlain{};
    return gp_Ax3{origin, normal, x};
}

// The tolerances are zero, so a frame that is off by a rounding error already counts as lying
// elsewhere.
bool is_origin(const gp_Ax3& frame) {
    return frame.Location().XYZ().Modulus() == 0 && frame.Direction().IsEqual(gp::DZ(), 0) &&
           frame.XDirection().IsEqual(gp::DX(), 0);
}

/// The length of the context's unit in millimetres.
double length_factor_of(const Entity& context) {
    Handle(StepRepr_GlobalUnitAssignedContext) units;
    if (const auto both = Handle(StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx)::DownCast(context);
        !both.IsNull()) {
        units = both->GlobalUnitAssignedContext();
    } else if (const auto one =
                   Handle(StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext)::DownCast(context);
               !one.IsNull()) {
        units = one->GlobalUnitAssignedContext();
    }
    STEPConstruct_UnitContext unit;
    if (units.IsNull() || unit.ComputeFactors(units) != 0 || !unit.LengthDone()) throw NotPlain{};
    return unit.LengthFactor();
}

using Items = std::unordered_set<Entity, EntityHash>;

/// The frame of the member's representation and that of the assembly's which a transformation carries it onto. Some
/// writers give them the other way round, which the representation that each belongs to shows. Nothing when they
/// belong to neither in either order.
std::optional<std::pair<Entity, Entity>> frames_of(const StepRepr_ItemDefinedTransformation& transformation,
                                                   const Items& own, const Items& placed_in) {
    const Entity first = transformation.TransformItem1();
    const Entity second = transformation.TransformItem2();
    // Where both orders would fit, the written one stands.
    if (own.contains(first) && placed_in.contains(second)) return std::pair{first, second};
    if (own.contains(second) && placed_in.contains(first)) return std::pair{second, first};
    return std::nullopt;
}

/// The items of a representation, looked up once each.
class ItemsOf {
public:
    // Gives back a reference into the map, which stays valid when further representations are
    // added, so a caller may hold the items of two at once. Entries are not refreshed: items that
    // change after the first look-up go unnoticed. The representation must not be null.
    const Items& operator()(const Handle(StepRepr_Representation) & representation) {
        auto [found, added] = items_.try_emplace(representation);
        if (added) {
            for (int i = 1; i <= representation->NbItems(); ++i) found->second.insert(representation->ItemsValue(i));
        }
        return found->second;
    }

private:
    ByEntity<Items> items_;
};

// Reads in two passes, because an entity may refer to one that comes later in the model. First
// take() sorts the entities by kind, then add() turns each occurrence into a member of its
// assembly, and check_shape() looks at the products once the placements are known. Whatever does
// not fit is thrown as NotPlain, so no partial result gets out. The graph is held by reference, so
// the session must outlive the reader.
class StructureReader {
public:
    explicit StructureReader(XSControl_WorkSession& session)
        : model_{Handle(StepData_StepModel)::DownCast(session.Model())}, graph_{session.Graph()} {}

    std::optional<StepAssembly> read() {
        for (int number = 1; number <= model_->NbEntities(); ++number) take(model_->Value(number));
        if (occurrences_.empty()) return std::nullopt;
        for (const Handle(StepRepr_NextAssemblyUsageOccurrence) & occurrence : occurrences_) add(occurrence);
        // check_shape() accepts these entities as users of a shape, so the set has to be complete
        // before the first product is checked.
        left_out_set_.insert(left_out_.begin(), left_out_.end());
        std::unordered_set<Entity, EntityHash> products;
        for (std::size_t product = 0; product < result_.products.size(); ++product) {
            // One definition of each product, and one product of each shape: the kernel's transfer makes one of a
            // shape that two products have.
            if (!products.insert(result_.products[product].definition->Formation()->OfProduct()).second) {
                throw NotPlain{};
            }
            check_shape(product);
            // A product that no occurrence places stands at the top.
            if (!members_.contains(product)) result_.tops.push_back(product);
        }
        // The label is the number after # in the file, which may differ from the entity's place in
        // the model. without_entities() goes by the same kind of number.
        for (const Entity& entity : left_out_) result_.left_out.insert(model_->IdentLabel(entity));
        // Moving the result out leaves the reader spent, so read() is good for one call.
        return std::move(result_);
    }

private:
    void take(const Entity& entity) {
        if (entity->IsInstance(STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence))) {
            occurrences_.push_back(Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity));
        } else if (const auto definition = Handle(StepBasic_ProductDefinition)::DownCast(entity);
                   !definition.IsNull()) {
            // IsInstance accepts the exact class only, so a subtype of a product definition ends
            // the reading. So does a definition without a product, because read() later follows
            // Formation() and OfProduct() without asking again.
            if (!definition->IsInstance(STANDARD_TYPE(StepBasic_ProductDefinition)) ||
                definition->Formation().IsNull() || definition->Formation()->OfProduct().IsNull()) {
                throw NotPlain{};
            }
            // The number is the index that the product is about to get, so it must be taken before
            // push_back(). The first definition gets 0.
            numbers_[definition] = result_.products.size();
            result_.products.push_back({.definition = definition, .name = product_name(*definition)});
        } else if (const auto link = Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity);
                   !link.IsNull()) {
            // The shape of a product definition, and of nothing else.
            const Handle(StepRepr_ProductDefinitionShape) shape =
                Handle(StepRepr_ProductDefinitionShape)::DownCast(link->Definition().PropertyDefinition());
            if (shape.IsNull() || link->UsedRepresentation().IsNull()) throw NotPlain{};
            const Entity described = shape->Definition().ProductDefinition();
            if (described.IsNull()) throw NotPlain{};
            representations_[described].push_back(link);
        }
    }

    /// The one entity that refers to this one.
    Entity only_user(const Entity& entity) {
        // The graph gives the entities that refer directly to this one. That is the way up a chain
        // of references, since an entity itself knows only those below it. No user is refused just
        // as two are.
        Interface_EntityIterator users = graph_.Sharings(entity);
        if (users.NbEntities() != 1) throw NotPlain{};
        users.Start();
        return users.Value();
    }

    std::size_t number_of(const Handle(StepBasic_ProductDefinition) & definition) {
        const auto found = numbers_.find(definition);
        if (found == numbers_.end()) throw NotPlain{};
        return found->second;
    }

    const Handle(StepShape_ShapeDefinitionRepresentation) & link_of(std::size_t product) {
        const auto found = representations_.find(result_.products[product].definition);
        if (found == representations_.end() || found->second.size() != 1) throw NotPlain{};
        return found->second.front();
    }

    Handle(StepRepr_Representation) representation_of(std::size_t product) {
        return link_of(product)->UsedRepresentation();
    }

    void add(const Handle(StepRepr_NextAssemblyUsageOccurrence) & occurrence) {
        // The kernel's transfer may name an instance by its designator.
        if (occurrence->HasReferenceDesignator()) throw NotPlain{};
        const std::size_t assembly = number_of(occurrence->RelatingProductDefinition());
        const std::size_t member = number_of(occurrence->RelatedProductDefinition());
        const Entity shape = only_user(occurrence);
        const auto context = as<StepShape_ContextDependentShapeRepresentation>(only_user(shape));
        const auto relation =
            as<StepRepr_ShapeRepresentationRelationshipWithTransformation>(context->RepresentationRelation());
        const Handle(StepRepr_ItemDefinedTransformation) transformation =
            relation->TransformationOperator().ItemDefinedTransformation();
        // Nothing may refer to the context, and the occurrence, its shape, the relation and the
        // transformation may each be used only within this chain. Otherwise leaving the five out
        // of the file would break a reference from an entity that stays.
        if (graph_.Sharings(context).More() || transformation.IsNull() || only_user(relation) != context ||
            only_user(transformation) != relation) {
            throw NotPlain{};
        }
        // The member's representation comes first, and each frame is an item of one of them.
        const Handle(StepRepr_Representation) own = relation->Rep1();
        const Handle(StepRepr_Representation) placed_in = relation->Rep2();
        if (own != representation_of(member) || placed_in != representation_of(assembly)) throw NotPlain{};
        const std::optional<std::pair<Entity, Entity>> frames =
            frames_of(*transformation, items_of_(own), items_of_(placed_in));
        if (!frames) throw NotPlain{};
        // The factors are compared exactly. A member in inches (25.4) within an assembly in
        // millimetres (1) is refused, while two contexts with the same unit will do.
        const double factor = length_factor(*own);
        if (factor != length_factor(*placed_in)) throw NotPlain{};
        gp_Trsf placement;
        // The displacement carries the first frame onto the second. With equal directions, a
        // member's frame at (2, 0, 0) and the assembly's at (10, 0, 0) give a shift of 8 along x.
        placement.SetDisplacement(frame(*as<StepGeom_Axis2Placement3d>(frames->first), factor),
                                  frame(*as<StepGeom_Axis2Placement3d>(frames->second), factor));
        // check_shape() chooses its rules by this flag, so it must not run before the last
        // occurrence is added.
        result_.products[assembly].assembly = true;
        result_.products[assembly].members.push_back(
            {.product = member, .name = text_of(occurrence_name(*occurrence)), .placement = placement});
        members_.insert(member);
        for (const Entity& entity :
             {Entity{occurrence}, shape, Entity{context}, Entity{relation}, Entity{transformation}}) {
            left_out_.push_back(entity);
        }
    }

    /// An assembly's shape holds only the frames of its members; a part's is a boundary representation of solids,
    /// with frames at its origin beside them. Nothing else refers to either but the product and the assembly's
    /// placements.
    void check_shape(std::size_t product) {
        const Handle(StepRepr_Representation) representation = representation_of(product);
        const bool assembly = result_.products[product].assembly;
        if (!representation->IsInstance(assembly ? STANDARD_TYPE(StepShape_ShapeRepresentation)
                                                 : STANDARD_TYPE(StepShape_AdvancedBrepShapeRepresentation))) {
            throw NotPlain{};
        }
        for (const Entity& item : items_of_(representation)) {
            if (assembly || !item->IsInstance(STANDARD_TYPE(StepShape_ManifoldSolidBrep))) {
                // The kernel's transfer takes a part's frame elsewhere for a placement of its own.
                const auto placement = as<StepGeom_Axis2Placement3d>(item);
                // A factor of 1 will do here, since the origin is the origin in whatever unit.
                if (!placement->IsInstance(STANDARD_TYPE(StepGeom_Axis2Placement3d)) ||
                    (!assembly && !is_origin(frame(*placement, 1)))) {
                    throw NotPlain{};
                }
            }
        }
        // The representation may be used by its own link and by the relations that add() put among
        // the left out. Another user, such as a mapped item, would place or describe the shape in
        // a way that the result does not hold.
        const Entity link{link_of(product)};
        for (Interface_EntityIterator users = graph_.Sharings(representation); users.More(); users.Next()) {
            if (users.Value() != link && !left_out_set_.contains(users.Value())) throw NotPlain{};
        }
    }

    double length_factor(const StepRepr_Representation& representation) {
        const Entity context = representation.ContextOfItems();
        auto [found, added] = factors_.try_emplace(context, 0);
        if (added) found->second = length_factor_of(context);
        return found->second;
    }

    Handle(StepData_StepModel) model_;
    const Interface_Graph& graph_;
    StepAssembly result_;
    std::vector<Handle(StepRepr_NextAssemblyUsageOccurrence)> occurrences_;
    // From a product definition to its index in result_.products.
    ByEntity<std::size_t> numbers_;
    ByEntity<std::vector<Handle(StepShape_ShapeDefinitionRepresentation)>> representations_;
    ItemsOf items_of_;
    ByEntity<double> factors_;
    std::unordered_set<std::size_t> members_;
    std::vector<Entity> left_out_;
    std::unordered_set<Entity, EntityHash> left_out_set_;
};

/// The number of the entity that a statement makes, or nothing for a header's statement.
std::optional<int> entity_number(std::string_view statement) {
    std::size_t hash = statement.find_first_not_of(" \t\r\n");
    while (hash != std::string_view::npos && statement.compare(hash, 2, "/*") == 0) {
        const std::size_t end = statement.find("*/", hash + 2);
        hash = end == std::string_view::npos ? end : statement.find_first_not_of(" \t\r\n", end + 2);
    }
    if (hash == std::string_view::npos || statement[hash] != '#') return std::nullopt;
    int number = 0;
    const char* const end = statement.data() + statement.size();
    // Reading stops at the first character that is no digit. A number too large for an int is an
    // error, and its statement then counts as one without a number.
    const auto [after, error] = std::from_chars(statement.data() + hash + 1, end, number);
    if (error != std::errc{}) return std::nullopt;
    return number;
}

}  // namespace

// Either the whole structure is read or nothing comes back. The kernel's own exceptions count as a
// refusal too, such as the one that gp_Dir throws for a direction of length zero.
std::optional<StepAssembly> read_step_assembly(XSControl_WorkSession& session) {
    try {
        return StructureReader{session}.read();
    } catch (const NotPlain&) {
        return std::nullopt;
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
}

bool reading_the_structure_pays(std::size_t instances, int entities) {
    // Below this the kernel's transfer is quicker whatever the file.
    constexpr std::size_t few_instances = 32;
    constexpr double entities_for_an_instance_squared = 20;
    // The square of the instances is weighed against 20 times the entities: 100 instances pay up
    // to 500 entities, and 1000 up to 50000. At the lower limit of 32 it is 51 entities, as 1024 /
    // 20 is 51.2. The products are formed in double, where they cannot overflow.
    return instances >= few_instances && static_cast<double>(instances) * static_cast<double>(instances) >=
                                             entities_for_an_instance_squared * entities;
}

// Brings item defined transformations, where their frames allow it, into one form: the member's
// frame first, and that frame at the member's origin. The second frame is changed to match, so
// that the motion stays the same. A transformation that several relationships use is handled with
// the first of them only, because the next would start from frames already replaced.
void mend_item_defined_transformations(StepData_StepModel& model) {
    std::unordered_set<Entity, EntityHash> mended;
    ByEntity<double> factors;
    const auto factor_of = [&](const Handle(StepRepr_Representation) & representation) {
        const Entity context = representation->ContextOfItems();
        auto [found, added] = factors.try_emplace(context, 0);
        if (added) found->second = length_factor_of(context);
        return found->second;
    };
    const auto empty = [] { return Handle(TCollection_HAsciiString){new TCollection_HAsciiString{""}}; };
    const auto direction = [&](const gp_Dir& along) {
        const Handle(TColStd_HArray1OfReal) ratios = new TColStd_HArray1OfReal{1, 3};
        for (int i = 1; i <= 3; ++i) ratios->SetValue(i, along.Coord(i));
        Handle(StepGeom_Direction) result = new StepGeom_Direction;
        result->Init(empty(), ratios);
        return result;
    };
    const auto placement = [&](const gp_Ax3& frame, double factor) {
        Handle(StepGeom_CartesianPoint) origin = new StepGeom_CartesianPoint;
        const gp_XYZ at = frame.Location().XYZ() / factor;
        origin->Init3D(empty(), at.X(), at.Y(), at.Z());
        Handle(StepGeom_Axis2Placement3d) result = new StepGeom_Axis2Placement3d;
        result->Init(empty(), origin, true, direction(frame.Direction()), true, direction(frame.XDirection()));
        return result;
    };
    const gp_Ax3 origin{gp::Origin(), gp::DZ(), gp::DX()};
    ItemsOf items_of;
    for (int number = 1; number <= model.NbEntities(); ++number) {
        const auto relation =
            Handle(StepRepr_RepresentationRelationshipWithTransformation)::DownCast(model.Value(number));
        if (relation.IsNull()) continue;
        const Handle(StepRepr_ItemDefinedTransformation) transformation =
            relation->TransformationOperator().ItemDefinedTransformation();
        if (transformation.IsNull() || relation->Rep1().IsNull() || relation->Rep2().IsNull() ||
            !mended.insert(transformation).second) {
            continue;
        }
        // Frames that belong to neither representation the kernel reads in its own way.
        const std::optional<std::pair<Entity, Entity>> frames =
            frames_of(*transformation, items_of(relation->Rep1()), items_of(relation->Rep2()));
        if (!frames) continue;
        // The order is put right even when the frames themselves stay as they are.
        transformation->SetTransformItem1(Handle(StepRepr_RepresentationItem)::DownCast(frames->first));
        transformation->SetTransformItem2(Handle(StepRepr_RepresentationItem)::DownCast(frames->second));
        const auto first = Handle(StepGeom_Axis2Placement3d)::DownCast(frames->first);
        const auto second = Handle(StepGeom_Axis2Placement3d)::DownCast(frames->second);
        if (first.IsNull() || second.IsNull()) continue;
        try {
            const double first_factor = factor_of(relation->Rep1());
            const gp_Ax3 from = frame(*first, first_factor);
            if (is_origin(from)) continue;
            gp_Trsf carried;
            // The same motion is restated from the origin. A frame at (2, 0, 0) carried to one at
            // (10, 0, 0), both unturned, is a shift of 8 along x, which becomes the origin carried
            // to (8, 0, 0).
            carried.SetDisplacement(from, frame(*second, factor_of(relation->Rep2())));
            // Each new frame is written in the unit of its own representation, since the two may
            // differ.
            transformation->SetTransformItem1(placement(origin, first_factor));
            transformation->SetTransformItem2(placement(origin.Transformed(carried), factor_of(relation->Rep2())));
        } catch (const NotPlain&) {
            // A frame or unit that the kernel reads in its own way, or not at all.
        }
    }
}

void mend_names(StepData_StepModel& model) {
    for (int number = 1; number <= model.NbEntities(); ++number) {
        const Entity& entity = model.Value(number);
        if (const auto product = Handle(StepBasic_Product)::DownCast(entity); !product.IsNull()) {
            if (has_text(product->Name()) && !has_text_for_the_kernel(product->Name())) {
                // A name in Cyrillic letters, say, is passed over by the kernel, which then takes
                // the identifier. With the name copied there, that fallback gives the name. The
                // old identifier is lost.
                product->SetId(product->Name());
            }
        } else if (const auto occurrence = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity);
                   !occurrence.IsNull()) {
            const Text name = occurrence_name(*occurrence);
            // The handles are compared, not the characters: they differ when the two tests pick
            // different fields. With a description in Cyrillic letters, the name "Wheel" and the
            // identifier "3", the first picks the description and the kernel "Wheel".
            if (name != occurrence_name(*occurrence, has_text_for_the_kernel)) {
                // Both fields are needed. The kernel would stop at an old name in ASCII, so that
                // is overwritten, and it passes over the new name as well, so the identifier that
                // it falls back to must hold the same text.
                occurrence->SetName(name);
                occurrence->SetId(name);
            }
        }
    }
}

namespace {

using Representation = Handle(StepRepr_Representation);
using Placed = Handle(StepShape_ContextDependentShapeRepresentation);

/// Pairs each occurrence whose member an assembly places by a mapped item with the next mapped item of the member's
/// shape in the assembly's.
class MappedItemPairing {
public:
    struct Pair {
        Placed placed;
        Representation member, assembly;
        Handle(StepRepr_MappedItem) item;
        int place;  ///< Among the items of the assembly's shape.
    };

    // Only gathers, since an occurrence may come before the shapes of its products. A product
    // definition may have several shapes, and they are all kept for pair() to judge.
    explicit MappedItemPairing(const StepData_StepModel& model) {
        for (int number = 1; number <= model.NbEntities(); ++number) {
            const Entity& entity = model.Value(number);
            if (const auto link = Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity); !link.IsNull()) {
                const auto shape =
                    Handle(StepRepr_ProductDefinitionShape)::DownCast(link->Definition().PropertyDefinition());
                if (!shape.IsNull() && !link->UsedRepresentation().IsNull()) {
                    shapes_[shape->Definition().ProductDefinition()].push_back(link->UsedRepresentation());
                }
            } else if (const auto placed = Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(entity);
                       !placed.IsNull() && !placed->RepresentedProductRelation().IsNull()) {
                const auto occurrence = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(
                    placed->RepresentedProductRelation()->Definition().ProductDefinitionRelationship());
                if (!occurrence.IsNull()) occurrences_.emplace_back(occurrence, placed);
            }
        }
    }

    /// The name of an assembly whose mapped items do not pair one to one with its occurrences; nothing when all do.
    std::optional<std::string> pair() {
        for (const auto& [occurrence, placed] : occurrences_) {
            const auto assembly = shapes_.find(occurrence->RelatingProductDefinition());
            const auto member = shapes_.find(occurrence->RelatedProductDefinition());
            if (assembly == shapes_.end() || member == shapes_.end()) continue;
            const std::string name = product_name(*occurrence->RelatingProductDefinition());
            if (!pair(placed, assembly->second, member->second, name)) return name;
        }
        for (const auto& [shapes, in] : mapped_) {
            // Three mapped items for two occurrences would leave one that no occurrence stands
            // for, so the assembly is refused. A group of which none was paired is left as it is.
            if (in.paired != in.items.size() && in.paired > 0) return in.assembly;
        }
        return std::nullopt;
    }

    const std::vector<Pair>& pairs() const { return pairs_; }

private:
    /// The mapped items of a member's shape in another shape, by their places among its items, and how many of them
    /// are paired.
    struct Mapped {
        std::vector<int> items;
        std::size_t paired = 0;
        std::string assembly;
    };

    // Looks through the holder's items once for each pair of shapes, since added is false on later
    // calls. The reference stays valid while the map grows, because a std::map does not move its
    // entries.
    Mapped& mapped_in(const Representation& holder, const Representation& member) {
        auto [found, added] = mapped_.try_emplace({holder.get(), member.get()});
        for (int i = 1; added && holder != member && i <= holder->NbItems(); ++i) {
            const auto item = Handle(StepRepr_MappedItem)::DownCast(holder->ItemsValue(i));
            if (!item.IsNull() && !item->MappingSource().IsNull() &&
                item->MappingSource()->MappedRepresentation() == member) {
                found->second.items.push_back(i);
            }
        }
        return found->second;
    }

    bool maps(const Representation& holder, const Representation& member) {
        return !holder.IsNull() && !mapped_in(holder, member).items.empty();
    }

    /// False where the occurrence cannot be paired.
    bool pair(const Placed& placed, const std::vector<Representation>& assembly,
              const std::vector<Representation>& member, const std::string& name) {
        const Handle(StepRepr_RepresentationRelationship) relation = placed->RepresentationRelation();
        // The relationship is expected to name the member's shape as Rep1 and the assembly's as
        // Rep2. Neither list is empty here, since an entry of shapes_ is made together with its
        // first shape.
        for (const Representation& shape : member) {
            // A mapped item in another shape that the occurrence relates is read as no member.
            if (!relation.IsNull() && ((relation->Rep1() != shape && maps(relation->Rep1(), shape)) ||
                                       (relation->Rep2() != assembly.front() && maps(relation->Rep2(), shape)))) {
                return false;
            }
            for (const Representation& holder : assembly) {
                Mapped& in = mapped_in(holder, shape);
                if (in.items.empty()) continue;
                // Each occurrence placed once, by a mapped item of its own.
                if (relation.IsNull() ||
                    relation->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationshipWithTransformation)) ||
                    assembly.size() != 1 || member.size() != 1 || in.paired == in.items.size()) {
                    // This refuses an occurrence without a relationship to replace, one that a
                    // transformation places already, products with several shapes, where the
                    // choice would be open, and a third occurrence for two mapped items.
                    return false;
                }
                // Items are handed out in their order within the assembly's shape, and occurrences
                // come in the model's order, so the first occurrence gets the first item.
                const int place = in.items[in.paired++];
                in.assembly = name;
                const auto item = Handle(StepRepr_MappedItem)::DownCast(holder->ItemsValue(place));
                // place_members_by_their_mapped_items() makes these two into the frames of a
                // transformation, so a mapped item with a target of another kind cannot be used.
                if (Handle(StepGeom_Axis2Placement3d)::DownCast(item->MappingSource()->MappingOrigin()).IsNull() ||
                    Handle(StepGeom_Axis2Placement3d)::DownCast(item->MappingTarget()).IsNull()) {
                    return false;
                }
                pairs_.push_back({placed, shape, holder, item, place});
            }
        }
        return true;
    }

    ByEntity<std::vector<Representation>> shapes_;  // Of each product definition.
    std::vector<std::pair<Handle(StepRepr_NextAssemblyUsageOccurrence), Placed>> occurrences_;
    std::map<std::pair<const void*, const void*>, Mapped> mapped_;
    std::vector<Pair> pairs_;
};

}  // namespace

std::optional<std::string> place_members_by_their_mapped_items(StepData_StepModel& model) {
    MappedItemPairing pairing{model};
    // The pairs are all settled before the first change, so a refusal leaves the model as it was.
    if (std::optional<std::string> refused = pairing.pair()) return refused;
    const Handle(TCollection_HAsciiString) empty = new TCollection_HAsciiString{""};
    for (const MappedItemPairing::Pair& pair : pairing.pairs()) {
        Handle(StepRepr_ItemDefinedTransformation) transformation = new StepRepr_ItemDefinedTransformation;
        // A mapped item carries its origin, in the member's shape, onto its target, in the
        // assembly's. An item defined transformation states the same motion with the same two
        // frames.
        transformation->Init(empty, empty, pair.item->MappingSource()->MappingOrigin(), pair.item->MappingTarget());
        StepRepr_Transformation carried;
        carried.SetValue(transformation);
        Handle(StepRepr_ShapeRepresentationRelationshipWithTransformation) relation =
            new StepRepr_ShapeRepresentationRelationshipWithTransformation;
        relation->Init(empty, empty, pair.member, pair.assembly, carried);
        // In the place of the relationship that it replaces, which the transfer would otherwise follow as well.
        if (const int number = model.Number(pair.placed->RepresentationRelation()); number > 0) {
            model.ReplaceEntity(number, relation);
        }
        pair.placed->SetRepresentationRelation(relation);
        // The target frame takes the mapped item's place, so the item does not place the member a
        // second time, and the frame becomes an item of the assembly's shape, as frames_of() asks.
        // One item replaces one, so the places noted for other pairs stay right.
        pair.assembly->Items()->SetValue(pair.place, pair.item->MappingTarget());
    }
    return std::nullopt;
}

// Counts levels of assemblies: 0 for a model without occurrences, 1 for an assembly of parts only,
// 2 where an assembly holds such a one. A product is walked once however often it is placed, since
// its depth is kept.
std::size_t assembly_depth(const StepData_StepModel& model) {
    ByEntity<std::vector<Entity>> members;
    for (int number = 1; number <= model.NbEntities(); ++number) {
        const auto occurrence = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model.Value(number));
        if (occurrence.IsNull() || occurrence->RelatingProductDefinition().IsNull() ||
            occurrence->RelatedProductDefinition().IsNull()) {
            continue;
        }
        members[occurrence->RelatingProductDefinition()].push_back(occurrence->RelatedProductDefinition());
    }
    // Depth first, without recursion, since a file may nest deeper than the stack goes. A product is open while its
    // members are looked at, and then holds the depth of the assemblies in it.
    constexpr std::size_t open = std::numeric_limits<std::size_t>::max();
    ByEntity<std::size_t> depths;
    std::size_t deepest = 0;
    std::vector<std::pair<Entity, std::size_t>> path;  // An assembly, and its next member to look at.
    for (const auto& [top, top_members] : members) {
        if (!depths.try_emplace(top, open).second) continue;
        path.emplace_back(top, 0);
        while (!path.empty()) {
            auto& [at, next] = path.back();
            const std::vector<Entity>& inside = members.at(at);
            if (next == inside.size()) {
                std::size_t depth = 1;
                for (const Entity& member : inside) {
                    // A part has no entry and counts as 0. A member that is still open holds this
                    // assembly itself, directly or further down, so the structure is circular
                    // there and that member is left out of the depth.
                    const std::size_t below = depths.contains(member) ? depths.at(member) : 0;
                    if (below != open) depth = std::max(depth, below + 1);
                }
                // The name at refers into the last entry of path, so the depth has to be stored
                // before pop_back().
                depths[at] = depth;
                deepest = std::max(deepest, depth);
                path.pop_back();
                continue;
            }
            // next has to be advanced before emplace_back(), which may move the entries of path
            // and leave at and next dangling.
            const Entity member = inside[next++];
            if (members.contains(member) && depths.try_emplace(member, open).second) path.emplace_back(member, 0);
        }
    }
    return deepest;
}

// Copies the text statement by statement, where a semicolon ends a statement only outside texts
// and comments. From "#1=A('x;y');#2=B();" without the number 1 remains "#2=B();". Blanks and
// comments before a statement go with it. References to a removed entity are not looked for, so
// the caller must choose entities that nothing remaining refers to.
std::string without_entities(std::string_view step, const std::set<int>& numbers) {
    std::string result;
    result.reserve(step.size());
    std::size_t statement = 0;
    std::size_t at = 0;
    while (at < step.size()) {
        if (step[at] == '\'') {
            // Inside a text a quote is written twice.
            for (++at; at < step.size(); ++at) {
                if (step[at] != '\'') continue;
                if (at + 1 < step.size() && step[at + 1] == '\'') {
                    ++at;
                } else {
                    break;
                }
            }
        } else if (step.compare(at, 2, "/*") == 0) {
            // Stops on the comment's closing slash, which the ++at below then passes. If the
            // comment does not close, find() gives npos and the minimum leads to the last
            // character, so the loop ends. The subtraction cannot wrap, since two characters have
            // just been matched.
            at = std::min(step.find("*/", at + 2), step.size() - 2) + 1;
        } else if (step[at] == ';') {
            const std::string_view text = step.substr(statement, at + 1 - statement);
            const std::optional<int> number = entity_number(text);
            if (!number || !numbers.contains(*number)) result += text;
            statement = at + 1;
        }
        ++at;
    }
    // What follows the last semicolon is kept, whether or not it is a whole statement.
    result += step.substr(std::min(statement, step.size()));
    return result;
}

}  // namespace standin::geometry
