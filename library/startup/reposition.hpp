#pragma once

namespace orv_cv {

/// The subaction in which the user moves `*lastobj*` freely. It stays where it is put, whichever button ends it.
void define_cx_reposition();

}  // namespace orv_cv
