#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Inquiries about the object tree. Parts and assemblies are instances, each with a name and a position of its own,
// over contents that several of them can share.
namespace oli {

/// "/" is the root assembly, which always exists.
std::optional<host::Object> sd_pathname_to_obj(std::string_view path);

/// False for the handle of a deleted object, with which every other inquiry throws.
bool sd_inq_obj_exists_p(host::Object object);

std::string sd_inq_obj_pathname(host::Object object);
std::string sd_inq_obj_basename(host::Object object);

/// Nothing for the root.
std::optional<host::Object> sd_inq_parent_obj(host::Object object);

/// The parts and assemblies directly below it, in creation order.
std::vector<host::Object> sd_inq_obj_children(host::Object object);

bool sd_inq_part_p(host::Object object);
bool sd_inq_assembly_p(host::Object object);

/// True for a part without faces and edges.
bool sd_inq_empty_part_p(host::Object object);

std::optional<host::Object> sd_inq_curr_part();

/// The tight box of a part's geometry; nothing for an empty part.
std::optional<host::Box> sd_inq_exact_box(host::Object part);

/// The prefix and a number: a name that no member of the parent has.
std::string sd_gen_obj_basename(host::Object parent, std::string_view prefix);

}  // namespace oli
