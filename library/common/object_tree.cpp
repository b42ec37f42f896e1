/*
 * Walks the object tree and tells what a load has added to it. take_snapshot keeps the selection
 * under the root in a shared global, and new_objects later selects again with that list as the
 * objects to leave out, so a snapshot has to come before the load.
 */
#include "library/common/object_tree.hpp"

#include "host/guarded_call.hpp"
#include "host/objects.hpp"
#include "host/selection.hpp"
#include "library/common/globals.hpp"

namespace orv_cv {

using host::Object;
using Objects = std::vector<Object>;

Object root_object() {
    return oli::sd_pathname_to_obj("/").value();
}

// The object itself comes first, so the result is never empty: for A with children B and C, where
// B holds D, it is A, B, D, C.
Objects tn_inq_obj_tree_list(Object obj) {
    Objects tree{obj};
    for (const Object child : oli::sd_inq_obj_children(obj)) {
        const Objects branch = tn_inq_obj_tree_list(child);
        tree.insert(tree.end(), branch.begin(), branch.end());
    }
    return tree;
}

Objects parts_of(Object object) {
    Objects parts = tn_inq_obj_tree_list(object);
    std::erase_if(parts, [](Object member) { return !oli::sd_inq_part_p(member); });
    return parts;
}

bool take_snapshot(ShowFailure show) {
    const auto snapshot = [] { global::oldasses.set(oli::get_selection(oli::InAssembly{root_object()})); };
    return show == ShowFailure::yes ? host::guarded(snapshot) : host::silently(snapshot);
}

Objects new_objects() {
    // Without a snapshot the user's own objects would count as new.
    if (!global::oldasses.is_set()) return {};
    const oli::InAssembly query{root_object(), global::oldasses.get().value_or(Objects{})};
    return host::silently([&] { return oli::get_selection(query); }).value_or(Objects{});
}

}  // namespace orv_cv
