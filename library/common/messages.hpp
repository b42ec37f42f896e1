#pragma once

#include <string>

namespace orv_cv {

/// The places of the module's texts in the table `cxmenumessg`, which the add-on fills before the module loads.
enum class Message {
    // Catalogues and menus

    // Loading
    part = 29,
    load_library_part = 30,
    package_not_found = 31,
    element = 43,
    element_not_found = 44,
    check_the_catalogue_entry = 45,
    database_load_failed = 46,
    nothing_loaded = 47,
    package_missing = 50,
    part_not_found = 114,
    workmanager_request_failed = 115,
    workmanager_silent = 122,
    macro_file_missing = 123,
    restore_macro_file = 124,
    database_error = 125,
    ask_the_librarian = 133,

    // Placing
    ask_target_origin = 32,
    origin = 33,
    use_last_directions = 34,
    z_direction = 35,
    x_direction = 36,
    ask_target_z_direction = 37,
    ask_target_x_direction = 38,
    placed_part = 39,
    rotate_90 = 40,
    directions_parallel = 41,
    give_another_direction = 42,
    reposition = 53,
    source_frame = 104,
    target_frame = 105,
    ask_source_origin = 106,
    ask_source_z_direction = 107,
    ask_source_x_direction = 108,
    owner_inside_part = 111,
    ask_owner = 112,
    owner = 113,
    source_frame_faulty = 116,
    source_frame_incomplete = 119,
    face_centre = 171,
    ask_planar_face = 172,
    clear_source = 173,
};

/// Throws when the table lacks it.
std::string text(Message message);

}  // namespace orv_cv
