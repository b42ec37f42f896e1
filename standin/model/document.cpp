#include "standin/model/document.hpp"

#include <set>
#include <vector>

#include "host/error.hpp"

namespace standin {

void AssemblyBody::add(Id id, Member member) {
    if (member.name.empty() || member.name.find('/') != std::string::npos) {
        throw host::Error{"\"" + member.name + "\" cannot be the name of an object."};
    }
    if (names.find(member.name)) throw host::Error{"The name \"" + member.name + "\" is already in use."};
    names.set(member.name, id);
    members.set(id, std::move(member));
}

void AssemblyBody::remove(Id id) {
    names.erase(members.find(id)->name);
    members.erase(id);
}

// Counting up would make a thousand copies quadratic. Bisection finds a free number that follows a taken one, which
// is the lowest unless there are gaps.
std::string AssemblyBody::free_name(std::string_view prefix) const {
    const auto name = [prefix](std::uint64_t number) { return std::string{prefix} + std::to_string(number); };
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
    if (const auto* assembly = std::get_if<AssemblyBody>(&released->body)) {
        assembly->members.for_each([this](Id, const Member& member) { release(member.contents); });
    }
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
