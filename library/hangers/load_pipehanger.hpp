#pragma once

namespace orv_cv {

/// The dialog that loads the requested hanger, and lets the user give it an owner, move it and turn it.
void define_orv_kw_load_pipehanger();

}  // namespace orv_cv
