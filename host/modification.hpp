#pragma once

#include <optional>
#include <string>

#include "host/handles.hpp"

// What may be changed, and what has been.
namespace oli {

/// The read-only and modifiable flags of an object's contents, as the database (db) and the host (sd) set them.
/// The contents are read-only while `q_dbro` or `q_sdro` is on.
struct ObjectFlags {
    bool q_dbro = false;
    bool q_dbmod = false;
    bool q_sdro = false;
    bool q_sdmod = false;
    bool operator==(const ObjectFlags&) const = default;
};

ObjectFlags sd_inq_obj_flags(host::Object object);
bool sd_inq_obj_contents_read_only_p(host::Object object);

/// A command.
void objflags(host::Object object, const ObjectFlags& flags);

}  // namespace oli

namespace pers {

/// Checks for a dialog's variable: why the object may not be changed, or nothing when it may.
/// An instance belongs to its owner's contents.
std::optional<std::string> check_contents_modifiable(host::Object object);
std::optional<std::string> check_instance_modifiable(host::Object object);

enum class Aspect { instance, contents, position };
void set_path_modified(Aspect aspect, host::Object object);

}  // namespace pers
