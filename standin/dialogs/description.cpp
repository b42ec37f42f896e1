/*
 * Translates a dialog's declared rows into the nested property list from which the panel is built,
 * and keeps up to date the host symbols through which the panel reads those rows. The description
 * announces symbol names, the binding step makes sure that they have a value, and the showing step
 * writes the rows' state into them. All three take the names from the same helpers, which is what
 * keeps them in agreement. Small functions that switch on the row's kind supply the single
 * properties, and an empty string from them means that the property is left out.
 */
#include "standin/dialogs/description.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "host/functions.hpp"
#include "host/globals.hpp"
#include "host/strings.hpp"
#include "host/variables.hpp"

namespace standin {
namespace {

using host::List;
using host::Row;
using host::Symbol;
using host::Value;
using enum host::RowKind;

Symbol keyword(std::string_view name) {
    return Symbol{":" + std::string{name}};
}

// Tells whether the panel needs a visibility symbol for the row: it starts hidden or is declared
// as able to hide. The `visible` flag is also the state that show_in_row_symbols publishes, so the
// answer can change once a row without `may_hide` is hidden or shown.
bool changes_visibility(const Row& row) {
    return row.kind() != subaction && (!row.declaration().visible || row.declaration().may_hide);
}

/// Separators and fixed subtitles hold nothing, so the panel reads nothing for them.
bool holds_value(const Row& row) {
    return row.kind() != separator && (row.kind() != subtitle || changes_visibility(row));
}

const char* type_of(const Row& row) {
    switch (row.kind()) {
        case separator:
            return ":separator";
        case subtitle:
            // A subtitle that can come and go needs another type from a fixed one; the same test
            // gives it its visibility symbol.
            return changes_visibility(row) ? ":dynamic-visible-subtitle" : ":subtitle";
        case label:
            return ":label-text";
        case image:
            return ":image";
        case push:
            return ":push-action";
        case expand:
            return ":expand-shrink";
        case toggle:
            return ":boolean";
        case range:
            return ":range";
        case subaction:
            return ":invisible";
        default:
            return ":toggle-data";
    }
}

/// Empty for the kinds that the panel shows without a value type.
const char* value_type_of(const Row& row) {
    const host::Declaration& declared = row.declaration();
    switch (row.kind()) {
        case toggle:
            return ":boolean";
        case file_name:
            return ":filename";
        case image:
            return ":image";
        case label:
            return ":display-only";
        case number:
            return declared.length ? ":length" : ":number";
        case positive_number:
            return ":positive-number";
        case point_2d:
            return ":point-2d";
        case point_3d:
            return ":point-3d";
        case direction:
            return ":measure-direction";
        case part:
            return ":part";
        case assembly:
            return ":assembly";
        case workplane:
            return declared.holds_profile ? ":wp-with-profile" : ":wp";
        case positioning:
            return ":part-position";
        case drag:
            return ":length";
        // Includes plane faces and the kinds that only group or separate rows; put_if then leaves
        // out the value type.
        default:
            return "";
    }
}

/// The input tool that the host starts for the row; empty where the row takes what is typed.
std::string input_tool_of(const Row& row) {
    switch (row.kind()) {
        case part:
        case assembly:
        case plane_face:
        case workplane:
            // preselection_plist finds the selection rows by comparing with this very string, so
            // the two must change together.
            return "qualifiers::select";
        case positioning:
            return "nx::dynamo";
        case direction:
            return "elan::measure_dir_3d_sa";
        case drag:
            return "nx::drag";
        case subaction:
            return row.declaration().subaction;
        default:
            return "";
    }
}

// Lengths are the numbers declared as such and the drag distances, the same rows to which
// value_type_of gives ":length". A plain number has no converter.
std::string converter_of(const Row& row) {
    if (row.kind() == point_3d) return ":3d-crd";
    if (row.kind() == point_2d) return ":2d-crd";
    return row.kind() == drag || (row.kind() == number && row.declaration().length) ? ":length" : "";
}

// Collects a flat property list in which keyword and value alternate, in the order of the calls.
// `take` moves the list out, so it comes last.
class Properties {
public:
    void put(std::string_view property, Value value) {
        list_.emplace_back(keyword(property));
        list_.push_back(std::move(value));
    }
    void put_if(std::string_view property, const std::string& symbol) {
        if (!symbol.empty()) put(property, Symbol{symbol});
    }
    List take() { return std::move(list_); }

private:
    List list_;
};

/// The properties stand in one fixed order, whatever the row's kind.
List entry_of(const host::DialogDefinition& definition, const Row& row) {
    const host::Declaration& declared = row.declaration();
    const std::string& name = declared.name;
    // Worked out once for the entry, from the row as declared; the symbols that the row lacks are
    // empty and drop out in the put_if calls below.
    const RowSymbols symbols = symbols_of(definition, row);
    Properties entry;
    if (row.kind() == direction) entry.put("ref-variable", keyword(name));
    // The name of a subaction's row must begin with the prefix, which is cut off here by length
    // alone. What remains becomes the keyword of the variable that the subaction refers to.
    if (row.kind() == subaction)
        entry.put("ref-variable", keyword(name.substr(host::var::subaction_variable_prefix.size())));
    entry.put_if("subaction-function", input_tool_of(row));
    // The list holds the variable's name, not its value; preselection_of is where the value is
    // read.
    if (row.kind() == plane_face) entry.put("selection", List{Symbol{"oli::*sd-plane-seltype*"}});
    if (declared.persistent) entry.put("pds", Symbol{":session"});
    entry.put_if("converter", converter_of(row));
    if (!declared.control.empty()) {
        entry.put("tb", declared.control);
        entry.put("uict-variable", true);
    }
    if (row.kind() == expand) {
        // The members go in as bare symbols, without the colon that the keywords of the rows
        // carry.
        List group;
        for (const std::string& member : declared.group) group.emplace_back(Symbol{member});
        entry.put("expand-shrink", group);
        entry.put("expand-shrink-type", Symbol{":push-action"});
    }
    entry.put_if("unconverted-value-symbol", symbols.unconverted);
    if (row.kind() == file_name) {
        // Only the names of the two functions are given here. For a dialog "export" with a row
        // "target" the first is pers::export-target-show-input-tool.
        const std::string tool = "pers::" + definition.name + "-" + name;
        entry.put("show-input-tool-function-name", Symbol{tool + "-show-input-tool"});
        entry.put("hide-input-tool-function-name", Symbol{tool + "-hide-input-tool"});
        entry.put("delay-input-tool", true);
    }
    entry.put_if("image-symbol", symbols.image);
    entry.put_if("optional-symbol", symbols.optional);
    entry.put_if("enable-symbol", symbols.enable);
    entry.put_if("value-type", value_type_of(row));
    entry.put_if("visible-symbol", symbols.visibility);
    entry.put_if("value-symbol", symbols.value);
    entry.put("type", Symbol{type_of(row)});
    return entry.take();
}

/// The rows in the order of the dialog's definition, which may differ from the panel's.
std::vector<const Row*> listed_rows(const host::Dialog& declared) {
    // A row with `listed_after` is skipped in its own turn and added right behind the row that it
    // names: A, B, C with C listed after A gives A, C, B. Several followers of one row keep the
    // panel's order. Followers are not searched for followers of their own, so `listed_after` must
    // name a row that has none set itself. The pointers refer to rows of the dialog, which must
    // outlive the result.
    std::vector<const Row*> listed;
    for (const Row* row : declared.rows()) {
        if (!row->declaration().listed_after.empty()) continue;
        listed.push_back(row);
        for (const Row* follower : declared.rows()) {
            if (follower->declaration().listed_after == row->declaration().name) listed.push_back(follower);
        }
    }
    return listed;
}

/// What the host offers for a selection before the user picks, as its selection type or focus at load.
Value preselection_of(const Row& row) {
    switch (row.kind()) {
        case part:
            // The symbol's value is read at the time of the call; where the host has none, an
            // empty Value stands in, and the same holds for the cases below.
            return host::symbol_value("elan::s_part").value_or(Value{});
        case assembly:
            return host::symbol_value("elan::s_assembly").value_or(Value{});
        case workplane:
            return host::symbol_value("elan::s_workplane").value_or(Value{});
        case plane_face:
            return host::call_function("pers::create-general-focus",
                                       {host::symbol_value("oli::*sd-plane-seltype*").value_or(Value{})});
        default:
            return {};
    }
}

List preselection_plist(const host::Dialog& declared) {
    List plist;
    for (const Row* row : listed_rows(declared)) {
        // Only rows that select in the model take part. Each gets its keyword even if its value is
        // empty, so the pairs stay complete.
        if (input_tool_of(*row) != "qualifiers::select") continue;
        plist.emplace_back(keyword(row->declaration().name));
        plist.push_back(preselection_of(*row));
    }
    return plist;
}

/// For each row that has a list of the kind, its keyword and the list.
template <class Lister>
List plist_of(const host::Dialog& dialog, Lister lister) {
    List plist;
    for (const Row* row : listed_rows(dialog)) {
        const List items = lister(*row);
        // Rows without items are left out altogether, so an empty result means that no row has a
        // list. With lists for rows a and c only, it is (:a (1 2) :c (3 4)).
        if (items.empty()) continue;
        plist.emplace_back(keyword(row->declaration().name));
        plist.emplace_back(items);
    }
    return plist;
}

List proposals_of(const Row& row) {
    return {row.declaration().proposals.begin(), row.declaration().proposals.end()};
}

// Other kinds answer with an empty list, which plist_of drops.
List range_of(const Row& row) {
    return row.kind() == range ? List{row.declaration().range.begin(), row.declaration().range.end()} : List{};
}

bool has_proposals(const host::Dialog& dialog) {
    return std::ranges::any_of(dialog.rows(), [](const Row* row) { return !row->declaration().proposals.empty(); });
}

// Goes by the row's kind and not by its limits, so the symbol is bound for a range row even if its
// list is still empty.
bool has_range(const host::Dialog& dialog) {
    return std::ranges::any_of(dialog.rows(), [](const Row* row) { return row->kind() == range; });
}

// For a dialog "fillet" and the ending "range-plist" this gives pers::ext-fillet-range-plist. Row
// symbols are built in the same way from the row's name, so a row must not bear one of these
// endings as its name.
std::string dialog_symbol(const host::DialogDefinition& definition, std::string_view ending) {
    return "pers::ext-" + definition.name + "-" + std::string{ending};
}

// An empty name means that the panel does not read this side of the row, so callers can go through
// all the symbols without asking which exist.
void set_if(const std::string& symbol, const Value& value) {
    if (!symbol.empty()) host::setq(symbol, value);
}

}  // namespace

// For a row "radius" in a dialog "fillet" the value symbol is pers::ext-fillet-radius, and the
// others add an ending to it; only the unconverted one has a different beginning. Rows that hold
// no value get no symbols at all.
RowSymbols symbols_of(const host::DialogDefinition& definition, const Row& row) {
    if (!holds_value(row)) return {};
    const std::string& variable = row.declaration().name;
    const std::string value = "pers::ext-" + definition.name + "-" + variable;
    // A subaction has nothing on the panel to mark or to grey out, so of all the symbols it keeps
    // only the one for its value.
    const bool shown = row.kind() != subaction;
    // Designated initialisers must follow the order in which RowSymbols declares its members.
    return {.value = value,
            .optional = shown && definition.marks_optional ? value + "-optional" : "",
            .visibility = changes_visibility(row) ? value + "-visibility" : "",
            .enable = shown && definition.marks_enabled ? value + "-enable" : "",
            .image = row.kind() == image ? value + "-image" : "",
            .unconverted = row.kind() == file_name ? "pers::unconverted-ext-" + definition.name + "-" + variable : ""};
}

host::List panel_description(const host::DialogDefinition& definition, const host::Dialog& declared) {
    Properties ui;
    ui.put("dialog-title", definition.title);
    // A dialog without a shell of its own is known to the panel by its name in upper case;
    // otherwise the shell is named and the panel is told that it is based on one.
    if (definition.shell.empty()) {
        ui.put("panel-name", oli::sd_string_upcase(definition.name));
    } else {
        ui.put("dialog-shell", definition.shell);
        ui.put("uict-based-ui", true);
    }
    const std::vector<const Row*> rows = listed_rows(declared);
    // The check is announced only if there is a button to complete the dialog and at least one row
    // to check.
    if (definition.completion_button && !rows.empty()) {
        ui.put("must-variable-check-symbol", Symbol{"pers::" + definition.name + "-must-variable-check"});
    }
    // For proposals the panel learns only the symbol, whose lists show_in_row_symbols fills in.
    // Ranges are given below both as they are declared and by symbol.
    if (has_proposals(declared)) ui.put("proposals-plist-symbol", Symbol{dialog_symbol(definition, "proposals-plist")});
    if (const List preselection = preselection_plist(declared); !preselection.empty()) {
        ui.put("preselection-plist", preselection);
    }
    if (const List ranges = plist_of(declared, range_of); !ranges.empty()) {
        ui.put("range-plist", ranges);
        ui.put("range-plist-symbol", Symbol{dialog_symbol(definition, "range-plist")});
    }
    // A progn without forms does nothing and returns nil, so asking for help has no effect.
    if (definition.empty_help) ui.put("help-action", List{Symbol{"lisp::progn"}});
    List entries;
    // Each row adds two items, its keyword and its list of properties, in the order that
    // listed_rows gives.
    for (const Row* row : rows)
        entries.insert(entries.end(), {keyword(row->declaration().name), entry_of(definition, *row)});
    ui.put("variables-ui", entries);
    return ui.take();
}

void bind_row_symbols(const host::DialogDefinition& definition, const host::Dialog& declared) {
    const auto bind = [](const std::string& symbol) {
        // A symbol that already has a value is left alone, so binding a dialog again does not wipe
        // out what its rows have shown.
        if (!symbol.empty() && !host::symbol_value(symbol)) host::setq(symbol, {});
    };
    if (has_proposals(declared)) bind(dialog_symbol(definition, "proposals-plist"));
    if (has_range(declared)) bind(dialog_symbol(definition, "range-plist"));
    for (const Row* row : declared.rows()) {
        const RowSymbols symbols = symbols_of(definition, *row);
        for (const std::string* symbol : {&symbols.value, &symbols.optional, &symbols.visibility, &symbols.enable,
                                          &symbols.image, &symbols.unconverted}) {
            bind(*symbol);
        }
    }
}

// Takes the symbols from the caller instead of working them out again, because by now the row's
// visibility may differ from what was declared, and symbols_of could give another answer.
void show_in_row_symbols(const host::DialogDefinition& definition, const RowSymbols& symbols, const host::Row& row) {
    const host::Declaration& declared = row.declaration();
    set_if(symbols.value, row.value());
    // A positioning only corrects by hand where the frames put the part, so the panel never asks for it; every other
    // row counts as one to fill, even where the dialog lets OK pass without it.
    set_if(symbols.optional, row.kind() == positioning && !declared.required);
    set_if(symbols.visibility, declared.visible);
    set_if(symbols.enable, declared.enabled);
    set_if(symbols.image, row.value());
    set_if(symbols.unconverted, row.value());
    // One symbol holds the lists of all the dialog's rows, so a change in a single row means
    // building the whole list anew; the ranges below work in the same way.
    if (!declared.proposals.empty())
        host::setq(dialog_symbol(definition, "proposals-plist"), plist_of(row.dialog(), proposals_of));
    if (row.kind() == range) host::setq(dialog_symbol(definition, "range-plist"), plist_of(row.dialog(), range_of));
}

}  // namespace standin
