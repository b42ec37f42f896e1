#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace standin {

/// An ordered map whose copies cost nothing: a change makes new nodes along one path and shares all others with the
/// copies. It is a treap, so such a path is of logarithmic length.
template <class Key, class Value>
class PersistentMap {
public:
    bool empty() const { return root_ == nullptr; }

    /// Null when there is none. The value stays as it is, whatever becomes of the map.
    template <class Sought>
    std::shared_ptr<const Value> find(const Sought& key) const {
        for (const Node* node = root_.get(); node != nullptr;) {
            const Key& here = node->entry->first;
            if (key == here) return {node->entry, &node->entry->second};
            node = (key < here ? node->left : node->right).get();
        }
        return nullptr;
    }

    void set(Key key, Value value) {
        const auto entry = std::make_shared<const Entry>(std::move(key), std::move(value));
        root_ = with(root_, Node{entry, scrambled(++changes_)});
    }

    void erase(const Key& key) { root_ = without(root_, key); }

    /// Calls `visit(key, value)` in the order of the keys.
    template <class Visit>
    void for_each(Visit&& visit) const {
        in_order(root_.get(), visit);
    }

    /// The same for the keys above `bound` alone, at a cost that grows with their number and not with the map's.
    template <class Visit>
    void for_each_after(const Key& bound, Visit&& visit) const {
        after(root_.get(), bound, visit);
    }

    /// Null when it is empty.
    const Key* first_key() const {
        const Node* node = root_.get();
        while (node != nullptr && node->left != nullptr) node = node->left.get();
        return node != nullptr ? &node->entry->first : nullptr;
    }

private:
    using Entry = std::pair<Key, Value>;
    struct Node;
    using Link = std::shared_ptr<const Node>;
    struct Node {
        std::shared_ptr<const Entry> entry;
        std::uint64_t priority;  ///< Never below a child's.
        Link left, right;
    };

    /// SplitMix64, so that priorities look random and yet every run is the same.
    static std::uint64_t scrambled(std::uint64_t n) {
        n *= 0x9e3779b97f4a7c15;
        n = (n ^ n >> 30U) * 0xbf58476d1ce4e5b9;
        n = (n ^ n >> 27U) * 0x94d049bb133111eb;
        return n ^ n >> 31U;
    }

    static Link over(const Node& node, Link left, Link right) {
        return std::make_shared<const Node>(Node{node.entry, node.priority, std::move(left), std::move(right)});
    }

    static Link with(const Link& tree, const Node& fresh) {
        if (!tree) return over(fresh, nullptr, nullptr);
        const Key& key = fresh.entry->first;
        if (key == tree->entry->first) return over({fresh.entry, tree->priority}, tree->left, tree->right);
        if (key < tree->entry->first) {
            const Link left = with(tree->left, fresh);
            if (left->priority <= tree->priority) return over(*tree, left, tree->right);
            return over(*left, left->left, over(*tree, left->right, tree->right));
        }
        const Link right = with(tree->right, fresh);
        if (right->priority <= tree->priority) return over(*tree, tree->left, right);
        return over(*right, over(*tree, tree->left, right->left), right->right);
    }

    static Link without(const Link& tree, const Key& key) {
        if (!tree) return nullptr;
        if (key == tree->entry->first) return joined(tree->left, tree->right);
        if (key < tree->entry->first) return over(*tree, without(tree->left, key), tree->right);
        return over(*tree, tree->left, without(tree->right, key));
    }

    static Link joined(const Link& low, const Link& high) {
        if (!low || !high) return low ? low : high;
        if (low->priority > high->priority) return over(*low, low->left, joined(low->right, high));
        return over(*high, joined(low, high->left), high->right);
    }

    template <class Visit>
    static void in_order(const Node* node, Visit& visit) {
        for (; node != nullptr; node = node->right.get()) {
            in_order(node->left.get(), visit);
            visit(node->entry->first, node->entry->second);
        }
    }

    template <class Visit>
    static void after(const Node* node, const Key& bound, Visit& visit) {
        for (; node != nullptr; node = node->right.get()) {
            if (!(bound < node->entry->first)) continue;  // It and all left of it are at or below the bound.
            after(node->left.get(), bound, visit);
            visit(node->entry->first, node->entry->second);
        }
    }

    Link root_;
    std::uint64_t changes_ = 0;
};

}  // namespace standin
