#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <OSD.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Version.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Direction.hxx>
#include <StepShape_FaceSurface.hxx>
#include <TDF_LabelIntegerMap.hxx>
#include <TDF_LabelSequence.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"
#include "standin/geometry/step_assembly.hpp"
#include "standin/geometry/step_text.hpp"
#include "standin/geometry/xcaf.hpp"
#include "standin/system/progress.hpp"

namespace standin::geometry {
namespace {

using Shapes = XCAFDoc_ShapeTool;

/// STEP writers give an instance that has no name a serial number or a reference to its product.
bool is_serial_name(std::string_view name) {
    return name.starts_with("=>") || name.starts_with("NAUO") ||
           name.find_first_not_of("0123456789") == std::string_view::npos;
}

class Reader {
public:
    explicit Reader(PackageFormat format) : format_{format} {}

    Package read(Xcaf& xcaf) && {
        TDF_LabelSequence tops;
        XCAFDoc_DocumentTool::ShapeTool(xcaf.document()->Main())->GetFreeShapes(tops);
        for (const TDF_Label& top : tops) {
            if (format_ == PackageFormat::native) {
                package_.objects = members(top);
            } else {
                package_.objects.push_back(instance(top));
            }
        }
        if (package_.objects.empty()) throw host::Error{"It holds no part or assembly."};
        return std::move(package_);
    }

    /// Parts from the document, assemblies from the structure read beside it. Nothing when a part is not there.
    std::optional<Package> read(const StepAssembly& assembly,
                                const std::function<TDF_Label(const StepAssembly::Product&)>& label_of) && {
        std::vector<std::optional<std::size_t>> numbers(assembly.products.size());
        std::vector<std::string> names(assembly.products.size());
        // Depth first, without recursion, since a file may nest deeper than the stack goes.
        std::vector<std::pair<std::size_t, std::size_t>> path;  // A product, and its next member to make.
        const auto made = [&](std::size_t top) {
            if (!numbers[top]) path.emplace_back(top, 0);
            while (!path.empty()) {
                auto& [at, next] = path.back();
                const StepAssembly::Product& product = assembly.products[at];
                if (!product.assembly) {
                    const TDF_Label label = label_of(product);
                    if (label.IsNull()) return false;
                    numbers[at] = this->product(label);
                    names[at] = name_of(label);
                } else if (next < product.members.size()) {
                    const std::size_t member = product.members[next++].product;
                    // No assembly lies inside itself, since that has been refused before.
                    if (!numbers[member]) path.emplace_back(member, 0);
                    continue;
                } else {
                    numbers[at] = assembled(product, numbers, names);
                    names[at] = product.name;
                }
                path.pop_back();
            }
            return true;
        };
        for (const std::size_t top : assembly.tops) {
            if (!made(top)) {
                // A product without a shape at the top is left out, as the kernel's transfer leaves it out.
                if (assembly.products[top].assembly) return std::nullopt;
                path.clear();
                continue;
            }
            package_.objects.push_back({.name = names[top], .product = *numbers[top]});
        }
        if (package_.objects.empty()) throw host::Error{"It holds no part or assembly."};
        return std::move(package_);
    }

private:
    std::size_t assembled(const StepAssembly::Product& product, const std::vector<std::optional<std::size_t>>& numbers,
                          const std::vector<std::string>& names) {
        Package::Product made{.assembly = true};
        for (const StepAssembly::Member& member : product.members) {
            made.members.push_back({.name = is_serial_name(member.name) ? names[member.product] : member.name,
                                    .product = *numbers[member.product],
                                    .placement = from_kernel(member.placement)});
        }
        package_.products.push_back(std::move(made));
        return package_.products.size() - 1;
    }

    Package::Instance instance(const TDF_Label& label) {
        TDF_Label referred;
        if (!Shapes::GetReferredShape(label, referred)) return {.name = name_of(label), .product = product(label)};
        const std::string name = name_of(label);
        Package::Instance result{
            .name = format_ == PackageFormat::step && is_serial_name(name) ? name_of(referred) : name,
            .product = product(referred),
            .placement = from_kernel(Shapes::GetLocation(label).Transformation()),
            .attributes = attributes_of(label)};
        std::optional<std::uint32_t>& colour = package_.products[result.product].colour;
        if (!colour) colour = colour_of(label);
        return result;
    }

    std::vector<Package::Instance> members(const TDF_Label& assembly) {
        TDF_LabelSequence components;
        Shapes::GetComponents(assembly, components);
        std::vector<Package::Instance> result;
        for (const TDF_Label& component : components) result.push_back(instance(component));
        return result;
    }

    std::size_t product(const TDF_Label& label) {
        if (const int* known = numbers_.Seek(label)) return *known;
        std::optional<std::vector<Curve2d>> curves = workplane_curves(label);
        Package::Product made = curves ? Package::Product{.workplane = true, .curves = *curves}
                                : Shapes::IsAssembly(label)
                                    ? Package::Product{.assembly = true, .members = members(label)}
                                    : part(label);
        made.attributes = attributes_of(label);
        numbers_.Bind(label, static_cast<int>(package_.products.size()));
        package_.products.push_back(std::move(made));
        return package_.products.size() - 1;
    }

    /// A part has one colour. Where a file colours its solids or faces instead, the first of them counts.
    static Package::Product part(const TDF_Label& label) {
        Package::Product result{.shape = from_kernel(Shapes::GetShape(label)), .colour = colour_of(label)};
        TDF_LabelSequence pieces;
        Shapes::GetSubShapes(label, pieces);
        for (const TDF_Label& piece : pieces) {
            if (!result.colour) result.colour = colour_of(piece);
            // A file may give attributes to a piece that is no face of the part, which the host has nowhere to keep.
            if (Attributes attributes = attributes_of(piece); !attributes.empty()) {
                const int face = result.shape.data().faces.FindIndex(Shapes::GetShape(piece)) - 1;
                if (face >= 0) result.face_attributes[face] = std::move(attributes);
            }
        }
        return result;
    }

    PackageFormat format_;
    Package package_;
    TDF_LabelIntegerMap numbers_;
};

bool is_step(std::string_view bytes) {
    constexpr std::size_t room_for_a_comment = 4096;
    return bytes.substr(0, room_for_a_comment).find("ISO-10303-21") != std::string_view::npos;
}

/// Whether a frame in space has a point or an axis that is not in space, which the transfer reads past its end.
bool is_off_space(const Handle(Standard_Transient) & entity) {
    const auto frame = Handle(StepGeom_Axis2Placement3d)::DownCast(entity);
    if (frame.IsNull()) return false;
    const auto off = [](const Handle(StepGeom_Direction) & axis) {
        return axis.IsNull() || axis->NbDirectionRatios() != 3;
    };
    return frame->Location().IsNull() || frame->Location()->NbCoordinates() != 3 ||
           (frame->HasAxis() && off(frame->Axis())) || (frame->HasRefDirection() && off(frame->RefDirection()));
}

/// The transfer follows references without looking, and crashes on one that leads nowhere or to the wrong kind of
/// thing. Faults in what is not transferred, such as dates and approvals, are common in sound files and do no harm.
/// Answers the first entity with such a fault, or a null handle.
Handle(Standard_Transient) first_damaged_entity(const Interface_InterfaceModel& model) {
    for (int entity = 1; entity <= model.NbEntities(); ++entity) {
        if (is_off_space(model.Value(entity))) return model.Value(entity);
        if (!model.IsErrorEntity(entity)) continue;
        const std::string_view kind = model.Value(entity)->DynamicType()->Name();
        if (kind.starts_with("StepShape") || kind.starts_with("StepGeom") || kind.starts_with("StepRepr")) {
            return model.Value(entity);
        }
    }
    return {};
}

/// Where an entity is defined: after its number, the next that is not a blank is "=", which follows no reference.
std::size_t definition_of(std::string_view step, int number) {
    const std::string mark = '#' + std::to_string(number);
    for (std::size_t at = step.find(mark); at != std::string_view::npos; at = step.find(mark, at + 1)) {
        const std::size_t next = step.find_first_not_of(" \t\r\n", at + mark.size());
        if (next != std::string_view::npos && step[next] == '=') return at;
    }
    return std::string_view::npos;
}

/// Says where, so that a user can look into the file or tell its maker: the entity's type, number and line.
host::Error damaged_at(const Interface_InterfaceModel& model, const Handle(Standard_Transient) & entity,
                       std::string_view step) {
    const auto* step_model = dynamic_cast<const StepData_StepModel*>(&model);
    const int number = entity.IsNull() || step_model == nullptr ? 0 : step_model->IdentLabel(entity);
    const std::size_t at = number > 0 ? definition_of(step, number) : std::string_view::npos;
    if (at == std::string_view::npos) return host::Error{"It is damaged."};
    const auto line = std::count(step.begin(), step.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    const std::size_t type_start = std::min(step.find_first_not_of(" \t\r\n", step.find('=', at) + 1), step.size());
    const std::size_t type_end =
        step.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", type_start);
    const std::string_view type = step.substr(type_start, type_end - type_start);
    // A complex entity is a list of the types it is at once.
    const std::string what = type.empty() ? "the complex entity" : "the " + std::string{type};
    return host::Error{"It is damaged: " + what + " #" + std::to_string(number) + " on line " + std::to_string(line) +
                       " cannot be read."};
}

/// While it lives the kernel turns a memory fault into an exception. Its transfer trusts what a file says, and a
/// damaged file must not end the host with the user's model in it.
class FaultTrap {
public:
    FaultTrap() {
        for (auto& [signal, handler] : before_) sigaction(signal, nullptr, &handler);
        OSD::SetSignal(/*theFloatingSignal=*/false);
        // A signal from outside is no fault of the file's: as an exception the transfer would note it and go on
        // without what it was making, and a file cut off so would seem to hold nothing. It ends the reader instead.
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) sigaction(signal, &before_.at(signal), nullptr);
        // An assembly that contains itself overflows the stack, so the handler needs one of its own.
        const stack_t spare{.ss_sp = spare_stack_.data(), .ss_flags = 0, .ss_size = spare_stack_.size()};
        sigaltstack(&spare, &stack_before_);
        struct sigaction on_fault {};
        sigaction(SIGSEGV, nullptr, &on_fault);
        on_fault.sa_flags |= SA_ONSTACK;
        sigaction(SIGSEGV, &on_fault, nullptr);
    }
    FaultTrap(const FaultTrap&) = delete;
    FaultTrap& operator=(const FaultTrap&) = delete;
    ~FaultTrap() {
        for (const auto& [signal, handler] : before_) sigaction(signal, &handler, nullptr);
        sigaltstack(&stack_before_, nullptr);
    }

private:
    std::vector<char> spare_stack_ = std::vector<char>(1 << 18);
    stack_t stack_before_{};
    /// All that the kernel takes over.
    std::map<int, struct sigaction> before_{{SIGFPE, {}}, {SIGHUP, {}}, {SIGINT, {}}, {SIGQUIT, {}},
                                            {SIGILL, {}}, {SIGBUS, {}}, {SIGSYS, {}}, {SIGSEGV, {}}};
};

/// The transfer catches its own exceptions, notes them, and goes on without what it was making. Answers the entity
/// that the first such exception broke off, a null handle when that belongs to none, or nothing.
std::optional<Handle(Standard_Transient)> first_broken_off_entity(const STEPControl_Reader& reader) {
    Interface_CheckIterator checks = reader.WS()->TransferReader()->TransientProcess()->CheckList(/*erronly=*/true);
    for (checks.Start(); checks.More(); checks.Next()) {
        for (int i = 1; i <= checks.Value()->NbFails(); ++i) {
            const std::string_view failure = checks.Value()->CFail(i);
            if (failure.find("Exception") == std::string_view::npos) continue;
            if (!checks.Value()->Entity().IsNull()) return checks.Value()->Entity();
            return checks.Number() > 0 ? reader.Model()->Value(checks.Number()) : Handle(Standard_Transient){};
        }
    }
    return std::nullopt;
}

/// Faces as the file gives them, whether the transfer reads them or not.
int faces_in(const Interface_InterfaceModel& model) {
    int faces = 0;
    for (int entity = 1; entity <= model.NbEntities(); ++entity) {
        if (model.Value(entity)->IsKind(STANDARD_TYPE(StepShape_FaceSurface))) ++faces;
    }
    return faces;
}

int faces_read(const Package& package) {
    int faces = 0;
    for (const Package::Product& product : package.products) faces += face_count(product.shape);
    return faces;
}

/// The kernel's parser refuses a comment longer than some tens of kilobytes, and a comment carries nothing that is
/// read. So each long one becomes a blank.
std::string without_long_comments(std::string step) {
    constexpr std::size_t longest = 4096;
    std::size_t at = 0;
    std::size_t kept = 0;
    std::string result;
    while ((at = step.find_first_of("'/", at)) != std::string::npos) {
        if (step[at] == '\'') {
            at = step.find('\'', at + 1);
            if (at == std::string::npos) break;
            ++at;
            continue;
        }
        if (step.compare(at, 2, "/*") != 0) {
            ++at;
            continue;
        }
        const std::size_t end = std::min(step.find("*/", at + 2), step.size() - 2) + 2;
        if (end - at > longest) {
            // Its line breaks stay, so that an error's line number is the file's own.
            const auto breaks = std::count(step.begin() + static_cast<std::ptrdiff_t>(at),
                                           step.begin() + static_cast<std::ptrdiff_t>(end), '\n');
            result.append(step, kept, at - kept).append(static_cast<std::size_t>(breaks), '\n') += ' ';
            kept = end;
        }
        at = end;
    }
    if (kept == 0) return step;
    return result.append(step, kept);
}

void parse(STEPCAFControl_Reader& reader, const std::string& step) {
    reader.SetLayerMode(false);
    reader.SetPropsMode(false);
    reader.SetGDTMode(false);
    reader.SetMatMode(false);
    reader.SetViewMode(false);
    std::istringstream stream{step};
    if (reader.ChangeReader().ReadStream("package", stream) != IFSelect_RetDone) throw host::Error{"It is damaged."};
    const Interface_InterfaceModel& model = *reader.Reader().Model();
    if (const Handle(Standard_Transient) damaged = first_damaged_entity(model); !damaged.IsNull()) {
        throw damaged_at(model, damaged, step);
    }
    if (model.GlobalCheck()->HasFailed()) throw host::Error{"It is damaged."};
}

/// The kernel counts the products of a STEP file as it transfers them, in a scope that it calls "Part"; the outermost
/// such scope counts those of the file itself, and the one under way is not yet read.
class TransferCount : public Message_ProgressIndicator {
    void Show(const Message_ProgressScope& scope, const Standard_Boolean /*isForce*/) override {
        const Message_ProgressScope* parts = nullptr;
        for (const Message_ProgressScope* at = &scope; at; at = at->Parent()) {
            if (at->Name() && std::string_view{at->Name()} == "Part") parts = at;
        }
        if (!parts) return;
        // A scope without an end has an infinite one.
        const auto bounded = [](double count) { return std::clamp(count, 0.0, double{progress::largest_count}); };
        const auto total = static_cast<std::uint32_t>(bounded(parts->MaxValue()));
        const auto under_way = static_cast<std::uint32_t>(bounded(parts->Value() - 1));
        progress::set({.stage = progress::Stage::reading, .done = std::min(under_way, total), .total = total});
    }
};

void transfer(STEPCAFControl_Reader& reader, Xcaf& into, std::string_view step) {
    StepData_StepModel& model = *Handle(StepData_StepModel)::DownCast(reader.Reader().Model());
    if (const std::optional<std::string> assembly = place_members_by_their_mapped_items(model)) {
        throw host::Error{"It places members of its assembly \"" + *assembly +
                          "\" by mapped items that are not one to each of their occurrences, which the host does not "
                          "read."};
    }
    mend_item_defined_transformations(model);
    mend_names(model);
    const FaultTrap trap;
    const Handle(TransferCount) count = new TransferCount;
    OCC_CATCH_SIGNALS
    reader.Transfer(into.document(), count->Start());
    if (const auto broken = first_broken_off_entity(reader.Reader())) {
        throw damaged_at(*reader.Reader().Model(), *broken, step);
    }
}

/// The parts of the file, transferred without its assembly structure, by the products that they are in. Nothing when
/// the file without it is not what was meant, as when an entity's number is given twice.
std::optional<std::map<int, TDF_Label>> transferred_parts(const std::string& step, const StepAssembly& assembly,
                                                          int entities, Xcaf& into) {
    STEPCAFControl_Reader reader;
    const std::string parts = without_entities(step, assembly.left_out);
    // A fault here is found again by the whole transfer, which names it where the file has it.
    try {
        parse(reader, parts);
        const auto model = Handle(StepData_StepModel)::DownCast(reader.Reader().Model());
        if (model->NbEntities() + static_cast<int>(assembly.left_out.size()) != entities) return std::nullopt;
        transfer(reader, into, parts);
    } catch (const host::Error&) {
        return std::nullopt;
    }
    const auto model = Handle(StepData_StepModel)::DownCast(reader.Reader().Model());
    const Handle(Transfer_TransientProcess) process = reader.Reader().WS()->TransferReader()->TransientProcess();
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(into.document()->Main());
    std::map<int, TDF_Label> result;
    for (int entity = 1; entity <= model->NbEntities(); ++entity) {
        const Handle(Standard_Transient) definition = model->Value(entity);
        if (!definition->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition))) continue;
        const TopoDS_Shape shape = TransferBRep::ShapeResult(process, definition);
        if (TDF_Label label; !shape.IsNull() && shapes->FindShape(shape, label)) {
            result.emplace(model->IdentLabel(definition), label);
        }
    }
    return result;
}

/// Whether an assembly lies inside itself, which the kernel's transfer would follow without end. Depth first, without
/// recursion, since a file may nest deeper than the stack goes.
bool nests_itself(const StepAssembly& assembly) {
    enum class Seen : std::uint8_t { no, open, done };
    std::vector<Seen> seen(assembly.products.size(), Seen::no);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // A product, and its next member to look at.
    for (std::size_t top = 0; top < assembly.products.size(); ++top) {
        if (seen[top] != Seen::no) continue;
        seen[top] = Seen::open;
        path.emplace_back(top, 0);
        while (!path.empty()) {
            auto& [at, next] = path.back();
            const std::vector<StepAssembly::Member>& members = assembly.products[at].members;
            if (next == members.size()) {
                seen[at] = Seen::done;
                path.pop_back();
                continue;
            }
            const std::size_t member = members[next++].product;
            if (seen[member] == Seen::open) return true;
            if (seen[member] == Seen::no) {
                seen[member] = Seen::open;
                path.emplace_back(member, 0);
            }
        }
    }
    return false;
}

/// Nothing when the file's assembly structure is one that only the kernel's transfer reads as it should, or when it
/// holds so few instances that the kernel's transfer is quicker.
std::optional<Package> read_assembled_step(const std::string& step, STEPCAFControl_Reader& whole,
                                           StepStructure structure) {
    const std::optional<StepAssembly> assembly = read_step_assembly(*whole.Reader().WS());
    if (!assembly) return std::nullopt;
    if (nests_itself(*assembly)) throw host::Error{"It is damaged."};
    std::size_t instances = 0;
    for (const StepAssembly::Product& product : assembly->products) instances += product.members.size();
    const auto model = Handle(StepData_StepModel)::DownCast(whole.Reader().Model());
    if (structure == StepStructure::by_the_kernel ||
        (structure == StepStructure::quicker && !reading_the_structure_pays(instances, model->NbEntities()))) {
        return std::nullopt;
    }
    Xcaf xcaf;
    const std::optional<std::map<int, TDF_Label>> parts = transferred_parts(step, *assembly, model->NbEntities(), xcaf);
    if (!parts) return std::nullopt;
    return Reader{PackageFormat::step}.read(*assembly, [&](const StepAssembly::Product& product) {
        const auto found = parts->find(model->IdentLabel(product.definition));
        return found == parts->end() ? TDF_Label{} : found->second;
    });
}

Package read_step(std::string bytes, StepStructure structure) {
    if (bytes.rfind("END-ISO-10303-21") == std::string::npos) throw host::Error{"It is cut short."};
    bytes = with_occurrence_names(with_utf8_texts(without_long_comments(std::move(bytes))));
    STEPCAFControl_Reader whole;
    parse(whole, bytes);
    const StepData_StepModel& model = *Handle(StepData_StepModel)::DownCast(whole.Reader().Model());
    if (assembly_depth(model) > deepest_nesting) {
        throw host::Error{"It is damaged: its assemblies nest more than " + std::to_string(deepest_nesting) + " deep."};
    }
    std::optional<Package> package = read_assembled_step(bytes, whole, structure);
    if (!package) {
        Xcaf xcaf;
        transfer(whole, xcaf, bytes);
        package = Reader{PackageFormat::step}.read(xcaf);
    }
    const int faces = faces_in(*whole.Reader().Model());
    package->left_out = {.faces = std::max(faces - faces_read(*package), 0), .of_faces = faces};
    return std::move(*package);
}

/// A native package from elsewhere may nest as deep as it likes, and the host follows assemblies by recursion too.
Package as_taken(Package package) {
    if (assembly_depth(package) > deepest_nesting) {
        throw host::Error{"It is damaged: its assemblies nest more than " + std::to_string(deepest_nesting) + " deep."};
    }
    return package;
}

}  // namespace

Package read_package(std::string bytes, StepStructure structure) {
    return in_kernel("It is damaged.", [&] {
        progress::start(progress::Stage::reading, 0);
        if (bytes.empty()) throw host::Error{"It is empty."};
        if (Xcaf::is_native(bytes)) {
            Xcaf xcaf{std::move(bytes)};
            return as_taken(Reader{PackageFormat::native}.read(xcaf));
        }
        if (!is_step(bytes)) throw host::Error{"It is neither a package nor a STEP file."};
        return read_step(std::move(bytes), structure);
    });
}

std::string kernel_version() {
    return OCC_VERSION_COMPLETE;
}

void warm_up_readers(PackageFormat format) {
    const Package box{.products = {{.shape = from_kernel(BRepPrimAPI_MakeBox{1, 1, 1}.Shape())}},
                      .objects = {{.name = "box"}}};
    const Package read = read_package(write_package(box, format));
    rehearse(read, [](const std::string&) {});
    read_handover(write_handover(read));
}

}  // namespace standin::geometry
