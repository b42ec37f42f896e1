#include "standin/model/spatial_index.hpp"

#include <map>
#include <random>
#include <set>

namespace {

using standin::SpatialIndex;
using Members = std::map<SpatialIndex::Id, host::Box>;

bool meets(const host::Box& a, const host::Box& b, double tolerance) {
    return a.min.x - tolerance <= b.max.x && b.min.x <= a.max.x + tolerance && a.min.y - tolerance <= b.max.y &&
           b.min.y <= a.max.y + tolerance && a.min.z - tolerance <= b.max.z && b.min.z <= a.max.z + tolerance;
}

/// Each member once in all of space, and every member that comes near a region among those visited for it.
void expect_holds(const SpatialIndex& index, const Members& members, const std::function<host::Box()>& region_of) {
    std::multiset<SpatialIndex::Id> everywhere;
    index.visit({{-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}}, 0, [&](SpatialIndex::Id id) { everywhere.insert(id); });
    std::multiset<SpatialIndex::Id> expected;
    for (const auto& [id, box] : members) expected.insert(id);
    ASSERT_EQ(everywhere, expected);
    // Some regions at random, and the far corners of some members, which only the tolerance reaches from outside.
    std::vector<host::Box> regions;
    for (int i = 0; i < 5; ++i) regions.push_back(region_of());
    for (auto member = members.begin(); member != members.end();
         std::advance(member, std::min<std::size_t>(50, std::distance(member, members.end())))) {
        const host::gpnt3d beyond = member->second.max + host::gpnt3d{0.05, 0.05, 0.05};
        regions.push_back({beyond, beyond});
    }
    for (const host::Box& region : regions) {
        std::set<SpatialIndex::Id> visited;
        index.visit(region, 0.1, [&](SpatialIndex::Id id) { visited.insert(id); });
        for (const auto& [id, box] : members) {
            if (meets(box, region, 0.1)) {
                ASSERT_TRUE(visited.contains(id)) << id;
            }
        }
    }
}

// Enough members that runs split many times over, moved and removed at random, in clusters and far apart, with
// copies kept along the way as checkpoints keep them: each copy must still answer for what it held.
TEST(SpatialIndex, FindsEveryMemberOnceThroughSplitsMovesRemovalsAndKeptCopies) {
    std::mt19937 random{29};
    const auto box_at = [&](double spread) {
        std::uniform_real_distribution<double> place{-spread, spread};
        std::uniform_real_distribution<double> size{0, 30};
        const host::gpnt3d corner{place(random), place(random), place(random)};
        return host::Box{corner, corner + host::gpnt3d{size(random), size(random), size(random)}};
    };
    const auto random_box = [&] {
        return std::uniform_int_distribution<int>{0, 3}(random) == 0 ? box_at(1e5) : box_at(200);
    };
    Members members;
    SpatialIndex index;
    const SpatialIndex::BoxOf box_of = [&](SpatialIndex::Id id) -> std::optional<host::Box> {
        const auto member = members.find(id);
        return member != members.end() ? std::optional{member->second} : std::nullopt;
    };
    std::vector<std::pair<SpatialIndex, Members>> kept;
    SpatialIndex::Id next_id = 1;
    for (int step = 1; step <= 3000; ++step) {
        const int action = std::uniform_int_distribution<int>{0, 9}(random);
        if (members.empty() || action < 6) {
            const host::Box box = random_box();
            members[next_id] = box;
            index.insert(next_id++, box, box_of);
        } else {
            auto member = members.begin();
            std::advance(member, std::uniform_int_distribution<std::size_t>{0, members.size() - 1}(random));
            index.erase(member->first, member->second);
            if (action < 9) {
                members.erase(member);
            } else {
                member->second = random_box();
                index.insert(member->first, member->second, box_of);
            }
        }
        if (step % 250 == 0) {
            expect_holds(index, members, random_box);
            kept.emplace_back(index, members);
        }
    }
    // Then nearly all go, so that runs empty and their nodes leave the tree.
    for (int step = 1; members.size() > 5; ++step) {
        auto member = members.begin();
        std::advance(member, std::uniform_int_distribution<std::size_t>{0, members.size() - 1}(random));
        index.erase(member->first, member->second);
        members.erase(member);
        if (step % 100 == 0) expect_holds(index, members, random_box);
    }
    expect_holds(index, members, random_box);
    for (const auto& [copy, held] : kept) expect_holds(copy, held, random_box);
}

}  // namespace
