#pragma once

namespace standin::ecl {

/// Defines the macro characters that read a number once it has been checked, and the readers that read through a
/// readtable that has them.
void define_number_readers();

}  // namespace standin::ecl
