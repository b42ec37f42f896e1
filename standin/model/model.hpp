#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "host/error.hpp"
#include "standin/model/document.hpp"
#include "standin/model/numbering.hpp"
#include "standin/system/commands.hpp"
#include "standin/system/service.hpp"
#include "standin/system/text.hpp"

namespace standin {

/// Inside the model a workplane is an object like any other.
inline host::Object as_object(host::Workplane workplane) {
    return {workplane.id};
}

/// A part, assembly or workplane at one path, as it was when it was looked up.
struct Occurrence {
    host::Object handle;
    std::optional<host::Object> owner;  ///< Nothing for the root.
    Id id;                              ///< Among its owner's members.
    std::shared_ptr<const Member> member;
    std::shared_ptr<const Contents> contents;
    Transform placement;  ///< Global.

    /// Null when it is of another kind.
    template <class Body>
    const Body* body_if() const {
        return std::get_if<Body>(&contents->body);
    }

    /// Throws when it is of another kind.
    template <class Body>
    const Body& body() const {
        if (const Body* held = body_if<Body>()) return *held;
        throw host::Error{quoted_path() + " is not " + std::string{Body::noun} + "."};
    }

    std::string path() const;
    std::string quoted_path() const { return in_quotes(path()); }
};

/// The document as it is now, its checkpoints, and the handles that name what is in it.
///
/// Members of a shared assembly are stored once but have a handle for each path, so handles are given out when a path
/// is first walked. They lie outside the document, and name the same object again after a return to a checkpoint.
class Model : public Service<Model> {
public:
    static constexpr host::Object root{1};

    Model();

    const Document& document() const { return document_; }

    /// For changing it. A change of more than one step belongs inside `command`, which makes it all or nothing.
    Document& draft() { return document_; }

    /// Runs a change as the command of that name. When it throws the model is as it was; when it has changed the
    /// object tree, the event is raised.
    template <class Change>
    static auto command(std::string_view name, Change change) {
        const Command running{name};
        Transaction transaction{get()};
        if constexpr (std::is_void_v<std::invoke_result_t<Change, Model&>>) {
            change(get());
            transaction.commit();
        } else {
            auto result = change(get());
            transaction.commit();
            return result;
        }
    }

    std::optional<Occurrence> find(host::Object object);
    std::optional<Occurrence> find(std::string_view path);

    /// Both throw where `find` finds nothing.
    Occurrence at(host::Object object);
    Occurrence at(std::string_view path);

    Occurrence member(const Occurrence& assembly, Id id);

    /// What is at that place now; nothing when it has gone.
    std::optional<Occurrence> find(const Place& place);

    /// In creation order, workplanes included; none unless it is an assembly.
    std::vector<Occurrence> members(const Occurrence& owner);

    /// The handles of its parts and assemblies in creation order, which costs much less than reaching each of them.
    std::vector<host::Object> children(const Occurrence& owner);

    /// The parts and workplanes at or below it.
    std::vector<Occurrence> leaves(const Occurrence& top);

    /// When the object came to be, on the scale of `new_id`.
    Id birth(host::Object object) const;
    Id new_id() { return ++last_id_; }

    host::Checkpoint set_checkpoint();
    void return_to(host::Checkpoint checkpoint);

private:
    /// The handle that a walk in creation order expects next is passed as a hint.
    host::Object handle_of(const Place& place, std::uint64_t expected = 0);

    class Transaction {
    public:
        explicit Transaction(Model& model) : model_{model}, before_{model.document_} {}
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        void commit();

    private:
        Model& model_;
        Document before_;
        bool committed_ = false;
    };

    Id last_id_ = 0;
    std::shared_ptr<const Member> root_member_;
    Document document_;
    // Handles are looked up for every member that a walk passes.
    Numbering<Place, std::unordered_map<Place, std::uint64_t, PlaceHash>> first_places_;
    std::vector<Document> checkpoints_;
};

}  // namespace standin
