#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/geometry.hpp"

namespace standin {

/// Where the members of an assembly lie, so that a search looks at the few near the place that it asks about. Like the
/// model it is a value whose copies cost nothing: a change makes new nodes along one path and shares all others.
///
/// It holds ids alone, in the order of a curve that passes through space cell by cell, in runs of a few dozen that each
/// have a box. The owner knows the members' boxes and answers them while a run is split. A box only grows when a member
/// leaves, so it may hold more than its members, never less.
class SpatialIndex {
public:
    using Id = std::uint64_t;
    using BoxOf = std::function<std::optional<host::Box>(Id)>;

    /// Round all members; nothing when there are none.
    std::optional<host::Box> bounds() const;

    /// `box_of` answers where the members already in lie.
    void insert(Id id, const host::Box& box, const BoxOf& box_of);

    /// The box must be the one with which the member came in.
    void erase(Id id, const host::Box& box);

    /// Calls `visit` for every member whose box comes within the tolerance of the region, and for some near it, in no
    /// particular order.
    void visit(const host::Box& region, double tolerance, const std::function<void(Id)>& visit) const;

private:
    struct Entry {
        std::uint64_t key;  ///< Where its box's centre lies on the curve.
        Id id;
        auto operator<=>(const Entry&) const = default;
    };
    struct Run {
        std::vector<Entry> entries;  ///< In order.
        host::Box box;
    };
    struct Node;
    using Link = std::shared_ptr<const Node>;
    struct Node {
        std::shared_ptr<const Run> run;
        host::Box below;  ///< Round the run and both subtrees.
        std::uint64_t priority;
        Link left, right;
    };

    static Entry entry(Id id, const host::Box& box);
    static Link over(const Node& node, Link left, Link right);
    static Link made(std::shared_ptr<const Run> run, std::uint64_t priority, Link left, Link right);
    Link with(const Link& tree, const Entry& added, const host::Box& box, const BoxOf& box_of);
    static Link with_node(const Link& tree, const Link& fresh);
    static Link with_left(const Node& node, const Link& left);
    static Link with_right(const Node& node, const Link& right);
    static Link without(const Link& tree, const Entry& removed);
    static Link joined(const Link& low, const Link& high);
    static void visit(const Node* node, const host::Box& region, double tolerance,
                      const std::function<void(Id)>& visit);

    Link root_;
    std::uint64_t changes_ = 0;
};

}  // namespace standin
