#pragma once

namespace orv_cv {

/// The dialog that loads the requested part, previews it, and places it and further shared copies of it by frames.
void define_orv_kw_load_libpart();

}  // namespace orv_cv
