#pragma once

// What reading and writing a package share, for the source files of this folder alone.

#include <string>
#include <string_view>
#include <vector>

#include <TDF_Label.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>

#include "standin/geometry/package.hpp"

namespace standin::geometry {

/// An XCAF document with an application of its own, so that nothing is set up before a package is needed and nothing
/// is left afterwards.
class Xcaf {
public:
    Xcaf();
    /// Reads a native package.
    explicit Xcaf(std::string bytes);
    Xcaf(const Xcaf&) = delete;
    Xcaf& operator=(const Xcaf&) = delete;
    ~Xcaf();

    static bool is_native(std::string_view bytes);

    /// The bytes of a native package, with a seal when the sealer gives one.
    std::string bytes(const Sealer& sealer) const;

    Handle(TDocStd_Document) & document() { return document_; }

private:
    Handle(TDocStd_Application) application_;
    Handle(TDocStd_Document) document_;
};

std::string name_of(const TDF_Label& label);
void set_name(const TDF_Label& label, const std::string& name);

Attributes attributes_of(const TDF_Label& label);
void set_attributes(const TDF_Label& label, const Attributes& attributes);

std::optional<std::uint32_t> colour_of(const TDF_Label& label);
void set_colour(const TDF_Label& label, std::uint32_t rgb);

/// Marks the label as a workplane's and keeps its curves there, as numbers, which come back as they were.
void set_workplane(const TDF_Label& label, const std::vector<Curve2d>& curves);
/// The curves of a workplane's label, or nothing for any other label. Throws when they are no curves.
std::optional<std::vector<Curve2d>> workplane_curves(const TDF_Label& label);

}  // namespace standin::geometry
