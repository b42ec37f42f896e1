#pragma once

#include <string>

#include "host/dialog.hpp"
#include "host/value.hpp"

// What a panel is told of a dialog when the dialog is registered, and the symbols through which it reads the rows
// while the dialog runs. Both come from the declaration: a row's kind says most of it, and a dialog states the rest.

namespace standin {

/// The symbols through which the panel reads a row; those that it lacks are empty. They follow from the row as it is
/// declared, so they are fixed before its state changes.
struct RowSymbols {
    std::string value, optional, visibility, enable, image, unconverted;
};

/// Of a row that is still as declared.
RowSymbols symbols_of(const host::DialogDefinition& definition, const host::Row& row);

/// The keyword arguments that follow the dialog's name in `pers::set-dialog-ui-data`.
host::List panel_description(const host::DialogDefinition& definition, const host::Dialog& declared);

/// Binds the rows' symbols that are not bound yet, to nil.
void bind_row_symbols(const host::DialogDefinition& definition, const host::Dialog& declared);

/// Sets the row's symbols to what the panel now shows of it.
void show_in_row_symbols(const host::DialogDefinition& definition, const RowSymbols& symbols, const host::Row& row);

}  // namespace standin
