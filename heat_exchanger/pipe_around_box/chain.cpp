/*
 * Puts the loose sides and blends into the order in which a pipe meets them, going from face to
 * face over shared edges. The drag settles only the first step, to one of the two blends beside
 * the start; from there each step must find exactly one new face.
 */
#include "heat_exchanger/pipe_around_box/chain.hpp"

#include <algorithm>

#include "heat_exchanger/module/refusal.hpp"

namespace orv_cv {
namespace {

/// Those of the faces that border on the chain's last one and are not in the chain yet; at least one.
std::vector<Link> continuations(const std::vector<Link>& chain, std::vector<Link> faces) {
    const std::vector<host::Edge>& border = chain.back().edges;
    // The start face is also among the sides, so faces already in the chain are told by their
    // handle and dropped.
    std::erase_if(faces, [&](const Link& face) {
        const auto same = [&](const Link& link) { return link.record.face == face.record.face; };
        return std::ranges::any_of(chain, same) || std::ranges::find_first_of(border, face.edges) == border.end();
    });
    if (faces.empty()) throw Refused{"Cannot find faces after each other !"};
    return faces;
}

}  // namespace

std::optional<std::vector<Link>> face_chain(const Link& start, const std::vector<Link>& sides,
                                            const std::vector<Link>& blends, host::gpnt3d drag) {
    using oli::sd_vec_scalar_product;
    std::vector<Link> chain{start};
    const std::vector<Link> neighbours = continuations(chain, blends);
    if (neighbours.size() != 2) return std::nullopt;
    const host::gpnt3d along = start.record.direction;
    // If the second blend lies 40 ahead along the trace and the drag is -5 along it, the product
    // is -200 and the first blend is taken. A drag of 0 takes the first one too.
    const double second_ahead = sd_vec_scalar_product(neighbours[1].point - neighbours[0].point, along);
    chain.push_back(neighbours[second_ahead * sd_vec_scalar_product(drag, along) > 0 ? 1 : 0]);

    while (chain.size() < sides.size() + blends.size()) {
        // Sides stand at even places and blends at odd ones, so a chain of even size ends in a
        // blend and needs a side next.
        const std::vector<Link> next = continuations(chain, chain.size() % 2 == 0 ? sides : blends);
        if (next.size() != 1) throw Refused{"Cannot find 1 continuation face !"};
        chain.push_back(next.front());
    }
    return chain;
}

}  // namespace orv_cv
