/*
 * Keeps the linked tables of a document in step. An assembly body files its members by id, by name
 * and by box, with workplanes listed once more, and adding or removing a member updates them
 * together. The document counts the users of contents and drops them with the last. Boxes are
 * measured from the contents that the document holds, so these must be there before a member is
 * added and until it is removed.
 */
#include "standin/model/document.hpp"

#include <set>
#include <vector>

#include "host/error.hpp"
#include "standin/system/text.hpp"

namespace standin {

namespace {

SpatialIndex::BoxOf boxes_of(const AssemblyBody& owner, const Document& document) {
    return [&](Id id) {
        const auto member = owner.members.find(id);
        return member ? document.extent(*member) : std::nullopt;
    };
}

}  // namespace

void AssemblyBody::add(Id id, Member member, const Document& document) {
    if (member.name.size() > geometry::longest_name && decode(member.name).size() > geometry::longest_name) {
        throw host::Error{"A name of " + std::to_string(decode(member.name).size()) +
                          " characters is longer than the " + std::to_string(geometry::longest_name) +
                          " that a saved file keeps."};
    }
    if (member.name.empty() || member.name.find('/') != std::string::npos) {
        throw host::Error{in_quotes(member.name) + " cannot be the name of an object."};
    }
    if (names.find(member.name)) throw host::Error{"The name " + in_quotes(member.name) + " is already in use."};
    // The checks that refuse a member come before this, so a refusal leaves the body unchanged.
    // The box is measured here because the member is moved away below.
    const std::optional<host::Box> box = document.extent(member);
    if (std::holds_alternative<WorkplaneBody>(document.contents.find(member.contents)->body)) workplanes.set(id, {});
    names.set(member.name, id);
    members.set(id, std::move(member));
    if (box) where.insert(id, *box, boxes_of(*this, document));
}

void AssemblyBody::remove(Id id, const Document& document) {
    const auto member = members.find(id);
    if (const auto box = document.extent(*member)) where.erase(id, *box);
    names.erase(member->name);
    members.erase(id);
    if (workplanes.find(id)) workplanes.erase(id);
}

void AssemblyBody::refile(Id id, const std::optional<host::Box>& before, const Document& document) {
    const auto member = members.find(id);
    // `before` is in the space of the contents, so the placement, which must be the one the member
    // was filed under, takes it to where the index has it.
    if (before) where.erase(id, member->placement(*before));
    if (const auto box = document.extent(*member)) where.insert(id, *box, boxes_of(*this, document));
}

// Counting up would make a thousand copies quadratic. Bisection finds a free number that follows a taken one, which
// is the lowest unless there are gaps.
std::string AssemblyBody::free_name(std::string_view prefix) const {
    const auto name = [prefix](std::uint64_t number) { return std::string{prefix} + std::to_string(number); };
    // With p1 to p5 in use, the doubling tries 1, 2, 4 and 8 and stops with 4 taken and 8 free;
    // bisection then finds 6 free and 5 taken, and the answer is p6. With only p1, p2 and p4 in
    // use the answer is p5, passing over p3.
    std::uint64_t taken = 0;
    std::uint64_t free = 1;
    while (names.find(name(free))) taken = std::exchange(free, 2 * free);
    while (free - taken > 1) {
        const std::uint64_t middle = taken + (free - taken) / 2;
        (names.find(name(middle)) ? taken : free) = middle;
    }
    return name(free);
}

void Document::retain(Id id) {
    const auto count = users.find(id);
    users.set(id, count ? *count + 1 : 1);
}

void Document::release(Id id) {
    if (const int count = *users.find(id); count > 1) return users.set(id, count - 1);
    const auto released = contents.find(id);
    users.erase(id);
    contents.erase(id);
    // An assembly counts as one user for each of its members, so each gives its count back: a part
    // held twice loses two.
    if (const auto* assembly = std::get_if<AssemblyBody>(&released->body)) {
        assembly->members.for_each([this](Id, const Member& member) { release(member.contents); });
    }
}

std::optional<host::Box> Document::extent(const Contents& held) const {
    if (const auto* part = std::get_if<PartBody>(&held.body)) return geometry::loose_box(part->shape);
    // The bounds of the index serve as the box, without a walk through the members, which is why a
    // member whose box changes has to be filed again.
    if (const auto* assembly = std::get_if<AssemblyBody>(&held.body)) return assembly->where.bounds();
    return std::nullopt;
}

std::optional<host::Box> Document::extent(const Member& member) const {
    const std::optional<host::Box> own = extent(member.contents);
    if (!own) return std::nullopt;
    return member.placement(*own);
}

bool Document::encloses(Id outer, Id inner) const {
    std::set<Id> seen{outer};
    for (std::vector<Id> waiting{outer}; !waiting.empty();) {
        const auto next = contents.find(waiting.back());
        waiting.pop_back();
        if (const auto* assembly = std::get_if<AssemblyBody>(&next->body)) {
            assembly->members.for_each([&](Id, const Member& member) {
                if (seen.insert(member.contents).second) waiting.push_back(member.contents);
            });
        }
    }
    return seen.contains(inner);
}

}  // namespace standin
