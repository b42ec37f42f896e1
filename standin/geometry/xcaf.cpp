#include "standin/geometry/xcaf.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <type_traits>
#include <utility>

#include <BinXCAFDrivers.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Quantity_Color.hxx>
#include <TDataStd_DataMapOfStringReal.hxx>
#include <TDataStd_DataMapOfStringString.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_NamedData.hxx>
#include <TDataStd_RealArray.hxx>
#include <TDataStd_UAttribute.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>

#include "host/error.hpp"

namespace standin::geometry {
namespace {

Handle(TDocStd_Application) quiet_application() {
    Message::DefaultMessenger()->ChangePrinters().Clear();
    Handle(TDocStd_Application) application = new TDocStd_Application;
    BinXCAFDrivers::DefineFormat(application);
    return application;
}

// The kernel trusts a binary document, and crashes or hangs on a damaged one. So a package ends with a line that holds
// a checksum (FNV-1a) of all before it; the kernel never reads that far. A package that the host wrote holds its seal
// on a line just before that one, so that other readers find the same document and the same last line.
constexpr std::string_view checksum_mark = "\nchecksum ";
constexpr std::string_view seal_mark = "\nseal ";

std::string checksum_line(std::string_view before) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char byte : before) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
    return std::string{checksum_mark} + std::to_string(hash) + '\n';
}

bool is_sealed(std::string_view bytes) {
    const std::size_t end = bytes.rfind(checksum_mark);
    return end != std::string_view::npos && bytes.substr(end) == checksum_line(bytes.substr(0, end));
}

TCollection_ExtendedString wide(const std::string& utf8) {
    return {utf8.c_str(), /*isMultiByte=*/true};
}

std::string narrow(const TCollection_ExtendedString& text) {
    return TCollection_AsciiString{text}.ToCString();
}

/// Named data are flat, so an attribute's name and a key are stored as one text, with this between them.
constexpr char key_separator = '\x1f';

void add_value(Attributes& attributes, const TCollection_ExtendedString& stored_key, host::AttributeValue value) {
    const std::string key = narrow(stored_key);
    const std::size_t split = key.find(key_separator);
    if (split != std::string::npos) attributes[key.substr(0, split)][key.substr(split + 1)] = std::move(value);
}

}  // namespace

Xcaf::Xcaf() : application_{quiet_application()} {
    application_->NewDocument("BinXCAF", document_);
    XCAFDoc_DocumentTool::Set(document_->Main());
    XCAFDoc_DocumentTool::SetLengthUnit(document_, 0.001);
}

Xcaf::Xcaf(std::string bytes) : application_{quiet_application()} {
    if (!is_sealed(bytes)) throw host::Error{"It is cut short or damaged."};
    std::istringstream stream{std::move(bytes)};
    if (application_->Open(stream, document_) != PCDM_RS_OK) throw host::Error{"It is damaged."};
}

Xcaf::~Xcaf() {
    if (document_->IsOpened()) application_->Close(document_);
}

bool Xcaf::is_native(std::string_view bytes) {
    return bytes.starts_with("BINFILE");
}

std::string Xcaf::bytes(const Sealer& sealer) const {
    std::ostringstream stream;
    if (application_->SaveAs(document_, stream) != PCDM_SS_OK) throw host::Error{"The package cannot be written."};
    std::string bytes = std::move(stream).str();
    if (const std::optional<std::string> seal = sealer ? sealer(bytes) : std::nullopt) {
        bytes.append(seal_mark).append(*seal);
    }
    return bytes + checksum_line(bytes);
}

Sealed sealed_document(std::string_view bytes) {
    if (!Xcaf::is_native(bytes)) return {};
    const std::size_t end = bytes.rfind(checksum_mark);
    if (end == std::string_view::npos) return {bytes, {}};
    const std::string_view before = bytes.substr(0, end);
    const std::size_t seal = before.rfind(seal_mark);
    if (seal == std::string_view::npos || before.find('\n', seal + 1) != std::string_view::npos) return {bytes, {}};
    return {before.substr(0, seal), before.substr(seal + seal_mark.size())};
}

std::string name_of(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    return label.FindAttribute(TDataStd_Name::GetID(), name) ? narrow(name->Get()) : "";
}

void set_name(const TDF_Label& label, const std::string& name) {
    TDataStd_Name::Set(label, wide(name));
}

Attributes attributes_of(const TDF_Label& label) {
    Attributes attributes;
    Handle(TDataStd_NamedData) data;
    if (!label.FindAttribute(TDataStd_NamedData::GetID(), data)) return attributes;
    for (TDataStd_DataMapOfStringReal::Iterator it{data->GetRealsContainer()}; it.More(); it.Next()) {
        add_value(attributes, it.Key(), it.Value());
    }
    for (TDataStd_DataMapOfStringString::Iterator it{data->GetStringsContainer()}; it.More(); it.Next()) {
        add_value(attributes, it.Key(), narrow(it.Value()));
    }
    return attributes;
}

void set_attributes(const TDF_Label& label, const Attributes& attributes) {
    for (const auto& [name, values] : attributes) {
        const Handle(TDataStd_NamedData) data = TDataStd_NamedData::Set(label);
        const std::string prefix = name + key_separator;
        for (const auto& [key, value] : values) {
            if (const auto* number = std::get_if<double>(&value)) {
                data->SetReal(wide(prefix + key), *number);
            } else {
                data->SetString(wide(prefix + key), wide(std::get<std::string>(value)));
            }
        }
    }
}

std::optional<std::uint32_t> colour_of(const TDF_Label& label) {
    const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(label);
    Quantity_Color colour;
    if (!colours->GetColor(label, XCAFDoc_ColorSurf, colour) && !colours->GetColor(label, XCAFDoc_ColorGen, colour)) {
        return std::nullopt;
    }
    double red = 0, green = 0, blue = 0;
    colour.Values(red, green, blue, Quantity_TOC_sRGB);
    const auto byte = [](double share) { return static_cast<std::uint32_t>(std::lround(share * 255)); };
    return byte(red) << 16U | byte(green) << 8U | byte(blue);
}

void set_colour(const TDF_Label& label, std::uint32_t rgb) {
    const auto share = [rgb](unsigned shift) { return (rgb >> shift & 0xffU) / 255.0; };
    const Quantity_Color colour{share(16), share(8), share(0), Quantity_TOC_sRGB};
    XCAFDoc_DocumentTool::ColorTool(label)->SetColor(label, colour, XCAFDoc_ColorSurf);
}

namespace {

// Made for this system, so that no other attribute is taken for it.
const Standard_GUID workplane_mark{"5f0c3a52-8e1b-4c7e-9a0d-2b6f4e1c7d93"};

/// A curve is its kind (a line, a circle or an arc, as the variant orders them), whether it is for construction, and
/// its numbers.
void append(std::vector<double>& numbers, const Curve2d& curve) {
    const auto kind = static_cast<double>(curve.form.index());
    numbers.insert(numbers.end(), {kind, curve.construction ? 1.0 : 0.0});
    std::visit(
        [&numbers](const auto& form) {
            using Form = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<Form, Line>) {
                numbers.insert(numbers.end(), {form.from.x, form.from.y, form.to.x, form.to.y});
            } else if constexpr (std::is_same_v<Form, Circle>) {
                numbers.insert(numbers.end(), {form.centre.x, form.centre.y, form.radius});
            } else {
                numbers.insert(numbers.end(),
                               {form.circle.centre.x, form.circle.centre.y, form.circle.radius, form.start, form.span});
            }
        },
        curve.form);
}

}  // namespace

void set_workplane(const TDF_Label& label, const std::vector<Curve2d>& curves) {
    TDataStd_UAttribute::Set(label, workplane_mark);
    std::vector<double> numbers;
    for (const Curve2d& curve : curves) append(numbers, curve);
    if (numbers.empty()) return;
    const Handle(TDataStd_RealArray) array = TDataStd_RealArray::Set(label, 0, static_cast<int>(numbers.size()) - 1);
    for (std::size_t at = 0; at < numbers.size(); ++at) array->SetValue(static_cast<int>(at), numbers[at]);
}

std::optional<std::vector<Curve2d>> workplane_curves(const TDF_Label& label) {
    if (!label.IsAttribute(workplane_mark)) return std::nullopt;
    std::vector<double> numbers;
    if (Handle(TDataStd_RealArray) array; label.FindAttribute(TDataStd_RealArray::GetID(), array)) {
        for (int at = array->Lower(); at <= array->Upper(); ++at) numbers.push_back(array->Value(at));
    }
    const auto damaged = [] { return host::Error{"It is damaged: a workplane's curves cannot be read."}; };
    std::vector<Curve2d> curves;
    for (std::size_t at = 0; at < numbers.size();) {
        if (numbers.size() - at < 2) throw damaged();
        const double kind = numbers[at];
        const bool construction = numbers[at + 1] != 0;
        at += 2;
        const std::size_t count = kind == 0 ? 4 : kind == 1 ? 3 : kind == 2 ? 5 : 0;
        if (count == 0 || numbers.size() - at < count) throw damaged();
        const double* n = numbers.data() + at;
        at += count;
        if (!std::all_of(n, n + count, [](double value) { return std::isfinite(value); })) throw damaged();
        if (kind == 0) {
            curves.push_back({Line{{n[0], n[1]}, {n[2], n[3]}}, construction});
        } else if (kind == 1) {
            if (!(n[2] > 0)) throw damaged();
            curves.push_back({Circle{{n[0], n[1]}, n[2]}, construction});
        } else {
            if (!(n[2] > 0)) throw damaged();
            curves.push_back({Arc{{{n[0], n[1]}, n[2]}, n[3], n[4]}, construction});
        }
    }
    return curves;
}

}  // namespace standin::geometry
