#pragma once

#include <optional>
#include <vector>

#include "host/handles.hpp"

namespace orv_cv {

host::Object root_object();

/// The object and all its descendants, depth first.
std::vector<host::Object> tn_inq_obj_tree_list(host::Object obj);

/// The parts among those.
std::vector<host::Object> parts_of(host::Object object);

enum class ShowFailure { yes, no };

/// Notes what is under the root in `*oldasses*`. When that fails it answers false, after showing why unless told not
/// to, and nothing may be loaded or watched for: the user's own objects could not be told from the new ones.
bool take_snapshot(ShowFailure show = ShowFailure::yes);

/// What is under the root and not in the snapshot; nothing when that cannot be told.
std::vector<host::Object> new_objects();

}  // namespace orv_cv
