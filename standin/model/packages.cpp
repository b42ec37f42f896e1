#include "standin/model/packages.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <variant>

#include <unistd.h>

#include "host/globals.hpp"
#include "host/messages.hpp"
#include "standin/model/edits.hpp"
#include "standin/system/files.hpp"
#include "standin/system/parallel.hpp"
#include "standin/system/progress.hpp"
#include "standin/system/seal.hpp"
#include "standin/system/stopping.hpp"
#include "standin/system/text.hpp"

namespace standin {
namespace {

using geometry::Package;

constexpr host::Global<double> time_allowed_setting{"*time-allowed*"};

class Packer {
public:
    /// Counts the coordinate systems of the parts packed, which a package does not keep.
    explicit Packer(std::size_t& left_out) : left_out_{left_out} {}

    Package pack(const Occurrence& object) && {
        if (object.owner) {
            package_.objects = {instance(*object.member)};
            package_.objects.front().placement = object.placement;
        } else {
            package_.objects = instances(object.body<AssemblyBody>());
        }
        if (package_.objects.empty()) throw host::Error{"There is nothing to save."};
        return std::move(package_);
    }

private:
    Package::Instance instance(const Member& member) {
        return {member.name, product(member.contents), member.placement, member.attributes};
    }

    std::vector<Package::Instance> instances(const AssemblyBody& assembly) {
        std::vector<Package::Instance> result;
        assembly.members.for_each([&](Id, const Member& member) { result.push_back(instance(member)); });
        return result;
    }

    std::size_t product(Id id) {
        if (const auto known = products_.find(id); known != products_.end()) return known->second;
        const auto contents = document_.contents.find(id);
        Package::Product made{.attributes = contents->attributes};
        if (const auto* part = std::get_if<PartBody>(&contents->body)) {
            made.shape = part->shape;
            made.colour = part->colour;
            part->face_attributes.for_each([&](int face, const Attributes& set) { made.face_attributes[face] = set; });
            part->coordinate_systems.for_each([&](Id, const CoordinateSystem&) { ++left_out_; });
        } else if (const auto* workplane = std::get_if<WorkplaneBody>(&contents->body)) {
            made.workplane = true;
            workplane->curves.for_each([&](Id, const geometry::Curve2d& curve) { made.curves.push_back(curve); });
        } else {
            made.assembly = true;
            made.members = instances(std::get<AssemblyBody>(contents->body));
        }
        package_.products.push_back(std::move(made));
        return products_[id] = package_.products.size() - 1;
    }

    const Document& document_ = Model::get().document();
    Package package_;
    std::map<Id, std::size_t> products_;
    std::size_t& left_out_;
};

class Unpacker {
public:
    /// Counts the names that were cut to the longest that the model takes.
    Unpacker(Model& model, std::size_t& cut_names) : model_{model}, cut_names_{cut_names} {}

    /// Answers the names that the objects got under the root.
    std::vector<std::string> unpack(const Package& package) && {
        for (const Package::Product& product : package.products) {
            contents_.push_back(add_contents(model_, contents(product)));
        }
        std::vector<std::string> names;
        std::vector<Id> arrived;
        edit_body<AssemblyBody>(model_, Model::root,
                                [&](AssemblyBody& root) { names = add(root, package.objects, &arrived); });
        // A viewport whose draw list was cleared before the load draws these, and fits them in, as any that came after.
        for (const Id id : arrived) model_.draft().arrivals.set(id, {Model::root, id, id});
        model_.draft().tree_revision = model_.new_id();
        return names;
    }

private:
    Contents contents(const Package::Product& product) {
        if (product.workplane) {
            WorkplaneBody workplane;
            for (const geometry::Curve2d& curve : product.curves) workplane.curves.set(model_.new_id(), curve);
            return {workplane, product.attributes};
        }
        if (product.assembly) {
            AssemblyBody assembly;
            add(assembly, product.members);
            return {assembly, product.attributes};
        }
        PartBody part{.shape = product.shape, .colour = product.colour};
        for (const auto& [face, attributes] : product.face_attributes) part.face_attributes.set(face, attributes);
        return {part, product.attributes};
    }

    /// The members' ids go to `arrived` as well, when it is given.
    std::vector<std::string> add(AssemblyBody& owner, const std::vector<Package::Instance>& instances,
                                 std::vector<Id>* arrived = nullptr) {
        std::vector<std::string> names;
        for (const Package::Instance& instance : instances) {
            const Id id = model_.new_id();
            if (arrived) arrived->push_back(id);
            const Id shared = contents_[instance.product];
            names.push_back(usable_name(instance.name, owner, cut_names_));
            owner.add(id, {names.back(), shared, instance.placement, instance.attributes, id}, model_.document());
            model_.draft().retain(shared);
        }
        return names;
    }

    /// A "/" would part the path, and the names "." and ".." would read in a path as the folder or the one above it. A
    /// control character would reach the terminal, and the path, where a user cannot type it.
    static std::string usable_name(std::string_view written, const AssemblyBody& owner, std::size_t& cut_names) {
        if (written.empty()) return owner.free_name("p");
        if (written == "." || written == "..") return usable_name(std::string(written.size(), '_'), owner, cut_names);
        std::u32string characters = with_controls_replaced(decode(written));
        std::ranges::replace(characters, U'/', U'_');
        bool cut = characters.size() > geometry::longest_name;
        if (cut) characters.resize(geometry::longest_name);
        std::string name = encode(characters);
        if (owner.names.find(name)) {
            // The number that makes it free may make it too long, and a shorter name may take another number.
            name = owner.free_name(name + '.');
            for (std::size_t length = decode(name).size(); length > geometry::longest_name;
                 length = decode(name).size()) {
                cut = true;
                characters.resize(characters.size() - (length - geometry::longest_name));
                name = owner.free_name(encode(characters) + '.');
            }
        }
        if (cut) ++cut_names;
        return name;
    }

    Model& model_;
    std::size_t& cut_names_;
    std::vector<Id> contents_;  ///< For each product.
};

/// What a reader's end says, when it did not answer.
std::string reason_for_killed(int signal) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGABRT:
        case SIGSYS:
            return "It is damaged: its reader broke down on it.";
        case SIGKILL:
            return "Its reader was killed, by the system perhaps, which does so when memory runs short.";
        default:
            const char* name = sigabbrev_np(signal);
            return "Its reader was ended by the signal " + (name ? "SIG" + std::string{name} : std::to_string(signal)) +
                   '.';
    }
}

}  // namespace

/// The first line is the answer's word and the size of what follows.
std::string take_answer(std::string_view answer) {
    const std::size_t line_end = answer.find('\n');
    std::istringstream first_line_of{std::string{answer.substr(0, line_end)}};
    std::string word;
    std::size_t size = 0;
    if (line_end == std::string::npos || !(first_line_of >> word >> size) || !first_line_of.eof()) {
        throw host::Error{"Its reader answered what the host cannot read."};
    }
    const std::string_view text = answer.substr(line_end + 1);
    // What a child wrote before it was killed is cut short, and a handover that is cut short is not for the kernel.
    if (text.size() != size) throw host::Error{"Its reader ended before its answer was whole."};
    // A reason may quote the file, and the file, or a child that it took over, may be hostile.
    if (word == "error") throw host::Error{encode(with_controls_replaced(decode(first_line(std::string{text}, 300))))};
    if (word != "ok") throw host::Error{"Its reader answered what the host cannot read."};
    return std::string{text};
}

double time_allowed() {
    const std::optional<double> factor = time_allowed_setting.get();
    return factor && *factor > 0 && std::isfinite(*factor) ? *factor : 1;
}

namespace {

/// What a child's run made, or what went wrong, for the host to say. `waited` is how long the host waited for it.
std::string answer_of(const ChildRun& run, bool reading, long waited) {
    using enum ChildRun::End;
    const auto too_long = [&](long seconds) {
        return host::Error{std::string{reading ? "It takes too long to read" : "It takes too long to draw"} +
                           ": it was stopped after " + std::to_string(seconds) +
                           " s. (setf *time-allowed* 2) gives it twice the time."};
    };
    if (run.end == stopped) throw host::Error{reading ? "Reading it was stopped." : "Drawing it was stopped."};
    if (run.end == unanswered) throw host::Error{"Its reader did not answer."};
    if (run.end == out_of_time || (run.end == killed && run.status == SIGXCPU)) throw too_long(waited);
    if (run.end == too_much_output) throw host::Error{"It holds more than the host can take."};
    if (run.end == killed) throw host::Error{reason_for_killed(run.status)};
    if (run.status != 0 || run.output.find('\n') == std::string::npos) {
        throw host::Error{"Its reader ended without an answer, with the status " + std::to_string(run.status) + '.'};
    }
    if (run.output.starts_with("late ")) {
        // The seconds at which the child found itself late, which can be no more than the host waited.
        const std::string said = take_answer("ok" + run.output.substr(4));
        long seconds = 0;
        const auto [end, failure] = std::from_chars(said.data(), said.data() + said.size(), seconds);
        if (failure != std::errc{} || end != said.data() + said.size() || seconds < 0 || seconds > waited) {
            throw host::Error{"Its reader answered what the host cannot read."};
        }
        throw too_long(seconds);
    }
    return take_answer(run.output);
}

long seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
}

/// Whether what a child wrote holds an answer in whole: its first line and as many bytes as that says. One whose first
/// line cannot be read is as whole as it will be.
bool whole_answer(std::string_view output) {
    const std::size_t line_end = output.find('\n');
    if (line_end == std::string_view::npos) return false;
    std::istringstream first_line_of{std::string{output.substr(0, line_end)}};
    std::string word;
    std::size_t size = 0;
    if (!(first_line_of >> word >> size)) return true;
    return output.size() - line_end - 1 >= size;
}

}  // namespace

std::string run_apart(Apart work, std::string_view input, std::chrono::seconds allowed, std::chrono::seconds limit,
                      std::size_t output_limit) {
    const std::vector<std::string> arguments{std::to_string(limit.count() * cores()),
                                             work == Apart::reading_again ? "read-again" : "read",
                                             std::to_string(allowed.count()), std::to_string(time_allowed())};
    const auto start = std::chrono::steady_clock::now();
    // Only the wait for the reader can be stopped: once it has answered, Ctrl-C says that the host is busy again.
    const ChildRun run = [&] {
        const StoppableWait stoppable;
        return PackageReader::get().run(arguments, input, limit, output_limit, stoppable.descriptor(),
                                        ProgressLine::board_descriptor());
    }();
    return answer_of(run, /*reading=*/true, seconds_since(start));
}

namespace {

/// The kernel's readers trust what a file says, and a damaged one can crash them, hang them or leave them in a state in
/// which the next file crashes them. So a file from outside is read in a process of its own, a fresh child of the
/// reader, and the host takes back only what that child handed over. A large file may take its time, and Ctrl-C stops
/// it.
Package read_untrusted(const std::string& bytes, Apart work) {
    using namespace std::chrono;
    // Reading takes a time that grows with the file; the child then gives each distinct shape a time of its own, by
    // its faces. The host waits longer than any of that, for a child whose own clock has failed.
    const double factor = time_allowed();
    // However little the user allows, a busy machine may hold up any read for some seconds.
    const auto reading = std::max(10s, ceil<seconds>((5min + 30s * (bytes.size() >> 20U)) * factor));
    const auto limit = reading + ceil<seconds>(1h * factor);
    // What comes back is about the size of a package of the same parts, and never much larger than the file.
    const std::size_t output_limit = 2 * bytes.size() + (64U << 20U);
    return geometry::read_handover(run_apart(work, bytes, reading, limit, output_limit));
}

/// A package that this user's hosts wrote is read in the host: it cannot be a damaged or a hostile file, and reading
/// it once costs half what reading it in a reader and taking that back does.
Package read_package_file(std::string_view path) {
    std::string bytes = read_bytes(path);
    try {
        const geometry::Sealed sealed = geometry::sealed_document(bytes);
        if (is_own_seal(sealed.document, sealed.seal)) return geometry::read_package(std::move(bytes));
        // A file whose shapes passed once need not be rehearsed again: the same bytes make the same shapes.
        const std::string version = geometry::kernel_version();
        if (passed_before(bytes, version)) return read_untrusted(bytes, Apart::reading_again);
        Package package = read_untrusted(bytes, Apart::reading);
        remember_passed(bytes, version);
        return package;
    } catch (const host::Error& error) {
        throw host::Error{"Cannot load " + in_quotes(path) + ". " + error.what()};
    }
}

geometry::PackageFormat format_for(std::string_view path) {
    std::string suffix = std::filesystem::path{path}.extension();
    for (char& letter : suffix) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return suffix == ".step" || suffix == ".stp" ? geometry::PackageFormat::step : geometry::PackageFormat::native;
}

/// What a user should know of a file that loaded: the kernel reads some files only in part, and what it left out is
/// what it could not read, so it comes first.
std::vector<std::string> notes_on(const Package& package, std::string_view path, std::size_t cut_names) {
    std::vector<std::string> notes;
    const std::string file = in_quotes(path);
    if (const Package::LeftOut& left_out = package.left_out; left_out.faces > 0) {
        notes.push_back("Of the " + std::to_string(left_out.of_faces) + " faces in " + file + ", " +
                        std::to_string(left_out.faces) + " could not be read and " +
                        (left_out.faces == 1 ? "is" : "are") + " left out.");
    }
    if (cut_names > 0) {
        notes.push_back(std::to_string(cut_names) + (cut_names == 1 ? " name" : " names") + " in " + file +
                        (cut_names == 1 ? " is" : " are") + " cut to the " + std::to_string(geometry::longest_name) +
                        " characters that a saved file keeps.");
    }
    if (std::ranges::none_of(package.products,
                             [](const auto& product) { return product.workplane || solid_count(product.shape) > 0; })) {
        notes.push_back(file + " holds no solid.");
    }
    return notes;
}

}  // namespace

PackageReader::PackageReader(bool early) {
    read_with(CONDUVA_READER);
    if (early) server_->start_early();
}

void PackageReader::read_with(const std::string& program) {
    if (drawing_) server_->end_session(*drawing_);
    drawing_.reset();
    held_.clear();
    server_.reset();
    server_.emplace(std::vector<std::string>{program, std::to_string(getpid())});
}

ChildRun PackageReader::run(const std::vector<std::string>& arguments, std::string_view input,
                            std::chrono::milliseconds limit, std::size_t output_limit, int stop, int board) {
    return server_->run(arguments, input, limit, output_limit, stop, board);
}

std::set<std::uint64_t> PackageReader::drawing_holds() {
    if (drawing_ && ChildServer::has_ended(*drawing_)) {
        server_->end_session(*drawing_);
        drawing_.reset();
        held_.clear();
    }
    return held_;
}

std::string PackageReader::draw(std::string_view scene, std::set<std::uint64_t> shapes, std::chrono::seconds allowed,
                                std::size_t output_limit) {
    const auto start = std::chrono::steady_clock::now();
    ChildRun run;
    {
        // Only the wait for the drawing can be stopped: once it has answered, Ctrl-C says that the host is busy again.
        const StoppableWait stoppable;
        if (!drawing_) {
            held_.clear();
            // Each picture has its time, and the host ends the child when it is up; the processor time is for all.
            // It counts every picture on the session's board, which it is given once.
            auto started = server_->start_session({"0", "drawing"}, std::chrono::hours{24}, stoppable.descriptor(),
                                                  ProgressLine::board_descriptor());
            if (auto* end = std::get_if<ChildRun::End>(&started)) return answer_of({.end = *end}, false, 0);
            drawing_ = std::move(std::get<ChildSession>(started));
        }
        run = server_->ask(*drawing_, scene, allowed, output_limit, whole_answer, stoppable.descriptor());
    }
    // A child that ended, or answered anything but lines, may be in any state: the next picture has a fresh one.
    held_.clear();
    if (ChildServer::has_ended(*drawing_) || !run.output.starts_with("ok ")) {
        server_->end_session(*drawing_);
        drawing_.reset();
    }
    std::string lines = answer_of(run, /*reading=*/false, seconds_since(start));
    held_ = std::move(shapes);
    return lines;
}

std::vector<std::string> load_package(std::string_view path) {
    Package package;
    std::size_t cut_names = 0;
    const std::vector<std::string> names = Model::command("load_package", [&](Model& model) {
        const ProgressLine line{"Loading " + in_quotes(std::filesystem::path{path}.filename().string())};
        try {
            package = read_package_file(path);
            return Unpacker{model, cut_names}.unpack(package);
        } catch (const std::bad_alloc&) {
            throw host::Error{"Cannot load " + in_quotes(path) + ". The host has not the memory for it."};
        }
    });
    for (const std::string& note : notes_on(package, path, cut_names)) oli::sd_display_message(note);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back('/' + name);
    return paths;
}

void save_package(host::Object object, std::string_view path) {
    const Command command{"save_package"};
    std::size_t systems = 0;
    const Package package = Packer{systems}.pack(Model::get().at(object));
    std::vector<std::string> notes;
    write_bytes(path, geometry::write_package(package, format_for(path), seal_of, &notes));
    if (systems > 0) {
        notes.push_back(std::to_string(systems) + (systems == 1 ? " coordinate system is" : " coordinate systems are") +
                        " left out of " + in_quotes(path) + ": a file keeps none.");
    }
    for (const std::string& note : notes) oli::sd_display_message(note);
}

}  // namespace standin

void frame2_ui::load_package(std::string_view path) {
    standin::load_package(path);
}
