#include "standin/model/spatial_index.hpp"

#include <algorithm>
#include <bit>

#include "standin/geometry/shape.hpp"

namespace standin {
namespace {

// Long enough that a run's box and node cost little beside its ids, short enough that a search tests few in vain.
constexpr std::size_t longest_run = 32;

/// The top 21 bits of a number, in an order that agrees with the numbers': cells that are finer near zero.
std::uint64_t cell_of(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    bits = (bits >> 63U) != 0 ? ~bits : bits | (std::uint64_t{1} << 63U);
    return bits >> 43U;
}

/// Moves the 21 bits of a cell apart, to every third place.
std::uint64_t spread(std::uint64_t bits) {
    bits = (bits | bits << 32U) & 0x1f00000000ffffU;
    bits = (bits | bits << 16U) & 0x1f0000ff0000ffU;
    bits = (bits | bits << 8U) & 0x100f00f00f00f00fU;
    bits = (bits | bits << 4U) & 0x10c30c30c30c30c3U;
    bits = (bits | bits << 2U) & 0x1249249249249249U;
    return bits;
}

/// SplitMix64, so that priorities look random and yet every run is the same.
std::uint64_t scrambled(std::uint64_t n) {
    n *= 0x9e3779b97f4a7c15;
    n = (n ^ n >> 30U) * 0xbf58476d1ce4e5b9;
    n = (n ^ n >> 27U) * 0x94d049bb133111eb;
    return n ^ n >> 31U;
}

}  // namespace

std::optional<host::Box> SpatialIndex::bounds() const {
    if (!root_) return std::nullopt;
    return root_->below;
}

void SpatialIndex::insert(Id id, const host::Box& box, const BoxOf& box_of) {
    root_ = with(root_, entry(id, box), box, box_of);
}

void SpatialIndex::erase(Id id, const host::Box& box) {
    root_ = without(root_, entry(id, box));
}

void SpatialIndex::visit(const host::Box& region, double tolerance, const std::function<void(Id)>& visit) const {
    SpatialIndex::visit(root_.get(), region, tolerance, visit);
}

SpatialIndex::Entry SpatialIndex::entry(Id id, const host::Box& box) {
    const host::gpnt3d centre = (box.min + box.max) * 0.5;
    return {spread(cell_of(centre.x)) | spread(cell_of(centre.y)) << 1U | spread(cell_of(centre.z)) << 2U, id};
}

SpatialIndex::Link SpatialIndex::made(std::shared_ptr<const Run> run, std::uint64_t priority, Link left, Link right) {
    host::Box below = run->box;
    if (left) below = host::merged(below, left->below);
    if (right) below = host::merged(below, right->below);
    return std::make_shared<const Node>(Node{std::move(run), below, priority, std::move(left), std::move(right)});
}

SpatialIndex::Link SpatialIndex::over(const Node& node, Link left, Link right) {
    return made(node.run, node.priority, std::move(left), std::move(right));
}

// A new id joins the run whose range holds it, or else the one nearest it on the way down. A run that grows too long
// gives its upper half to a new node, which goes into the right subtree as its first.
SpatialIndex::Link SpatialIndex::with(const Link& tree, const Entry& added, const host::Box& box, const BoxOf& box_of) {
    if (!tree) return made(std::make_shared<const Run>(Run{{added}, box}), scrambled(++changes_), nullptr, nullptr);
    const std::vector<Entry>& entries = tree->run->entries;
    if (added < entries.front() && tree->left) return with_left(*tree, with(tree->left, added, box, box_of));
    if (added > entries.back() && tree->right) return with_right(*tree, with(tree->right, added, box, box_of));

    std::vector<Entry> longer = entries;
    longer.insert(std::ranges::lower_bound(longer, added), added);
    if (longer.size() <= longest_run) {
        auto run = std::make_shared<const Run>(Run{std::move(longer), host::merged(tree->run->box, box)});
        return made(std::move(run), tree->priority, tree->left, tree->right);
    }
    const auto run_of = [&](auto begin, auto end) {
        std::optional<host::Box> round;
        for (auto member = begin; member != end; ++member) {
            geometry::extend(round, *member == added ? box : box_of(member->id));
        }
        return std::make_shared<const Run>(Run{{begin, end}, round.value_or(box)});
    };
    const auto middle = longer.begin() + static_cast<std::ptrdiff_t>(longer.size() / 2);
    const Link upper = made(run_of(middle, longer.end()), scrambled(++changes_), nullptr, nullptr);
    const Node lower{run_of(longer.begin(), middle), {}, tree->priority, tree->left, tree->right};
    return with_right(lower, with_node(tree->right, upper));
}

SpatialIndex::Link SpatialIndex::with_node(const Link& tree, const Link& fresh) {
    if (!tree) return fresh;
    if (fresh->run->entries.front() < tree->run->entries.front()) return with_left(*tree, with_node(tree->left, fresh));
    return with_right(*tree, with_node(tree->right, fresh));
}

// A node that a split has made may outrank those above it, and then rises, so that the tree stays a treap.
SpatialIndex::Link SpatialIndex::with_left(const Node& node, const Link& left) {
    if (left->priority <= node.priority) return over(node, left, node.right);
    return over(*left, left->left, over(node, left->right, node.right));
}

SpatialIndex::Link SpatialIndex::with_right(const Node& node, const Link& right) {
    if (right->priority <= node.priority) return over(node, node.left, right);
    return over(*right, over(node, node.left, right->left), right->right);
}

SpatialIndex::Link SpatialIndex::without(const Link& tree, const Entry& removed) {
    if (!tree) return nullptr;
    const std::vector<Entry>& entries = tree->run->entries;
    if (removed < entries.front()) return over(*tree, without(tree->left, removed), tree->right);
    if (removed > entries.back()) return over(*tree, tree->left, without(tree->right, removed));
    const auto found = std::ranges::lower_bound(entries, removed);
    if (found == entries.end() || *found != removed) return tree;
    if (entries.size() == 1) return joined(tree->left, tree->right);
    std::vector<Entry> shorter = entries;
    shorter.erase(shorter.begin() + (found - entries.begin()));
    return made(std::make_shared<const Run>(Run{std::move(shorter), tree->run->box}), tree->priority, tree->left,
                tree->right);
}

SpatialIndex::Link SpatialIndex::joined(const Link& low, const Link& high) {
    if (!low || !high) return low ? low : high;
    if (low->priority > high->priority) return over(*low, low->left, joined(low->right, high));
    return over(*high, joined(low, high->left), high->right);
}

void SpatialIndex::visit(const Node* node, const host::Box& region, double tolerance,
                         const std::function<void(Id)>& visit) {
    while (node != nullptr && geometry::overlaps(node->below, region, tolerance)) {
        SpatialIndex::visit(node->left.get(), region, tolerance, visit);
        if (geometry::overlaps(node->run->box, region, tolerance)) {
            for (const Entry& member : node->run->entries) visit(member.id);
        }
        node = node->right.get();
    }
}

}  // namespace standin
