#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <thread>

#include "host/objects.hpp"
#include "standin/geometry/hidden_lines.hpp"
#include "standin/geometry/package.hpp"
#include "standin/geometry/records.hpp"
#include "standin/system/files.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

namespace geometry = standin::geometry;
using geometry::Package;
using namespace std::chrono_literals;

/// As a reader's child answers.
std::string answer(const std::string& handover) {
    return "ok " + std::to_string(handover.size()) + '\n' + handover;
}

/// As the host takes it.
Package take(const std::string& answer) {
    return geometry::read_handover(standin::take_answer(answer));
}

/// The tests' parts and a workplane, saved by the host, and read back as a reader reads them.
class Handovers : public Story {
protected:
    Handovers() {
        type(R"((make-assembly "/valve" :origin 5,0,0 :normal 0,1,0)
                (make-box "/valve/body" 0,0,0 10,20,40 :round 3)
                (make-tube "/valve/pipe" '(0,0,0 30,10,0 60,0,20) :outer 12 :inner 8)
                (make-profile "/valve/sketch" :polygon '(0,0 10,0 10,5) :centre 3,1 :radius 0.5 :origin 1,2,3
                              :normal 0,1,0)
                (attach "/valve/body" "DATA" "DN" 50 "maker" "Müller")
                (make-box "/box" 100,0,0 110,20,30)
                (make-tube "/cylinder" '(0,0,0 0,0,50) :outer 20))");
        oli::sd_attach_item_attribute(face_at({110, 10, 20}), "PORT", {{"length", 2.5}});
        type(R"((save-package "/valve" "$DIR/valve.pkg") (save-package "/valve" "$DIR/valve.step")
                (save-package "/box" "$DIR/box.pkg") (save-package "/cylinder" "$DIR/cylinder.step"))");
    }

    Package read(std::string_view file) const { return geometry::read_package(standin::read_bytes(path(file))); }
    std::vector<std::string> handovers() const {
        std::vector<std::string> result;
        for (const char* file : {"valve.pkg", "valve.step", "box.pkg", "cylinder.step"}) {
            result.push_back(geometry::write_handover(read(file)));
        }
        return result;
    }
};

/// Moves and turns about every axis at once, as a placement may.
geometry::Transform askew() {
    return geometry::Transform{{10, -20, 30}} * geometry::Transform::rotation({}, geometry::unit({1, 2, 3}), 0.7);
}

/// Each use that the host makes of what it took: measuring, boxing, placing, drawing and saving each part, and saving
/// the whole. A use may fail with an error; none may crash or hang. Answers how many failed.
int failed_uses(const Package& package) {
    int failed = 0;
    const auto use = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (const host::Error&) {
            ++failed;
        }
    };
    for (const Package::Product& product : package.products) {
        if (product.shape.empty()) continue;
        const geometry::Shape& shape = product.shape;
        // A copy placed elsewhere is measured anew: what the reader measured comes with the shape.
        use([&] { geometry::volume(geometry::placed(shape, askew())); });
        use([&] { geometry::exact_box(geometry::placed(shape, askew()), {}); });
        use([&] { geometry::loose_box(shape); });
        use([&] { geometry::exact_box(shape, askew()); });
        use([&] { geometry::exact_box(geometry::moved(shape, askew()), {}); });
        use([&] {
            const auto eye = geometry::Transform::onto({}, geometry::unit({1, -1, 1}), host::gpnt3d{1, 1, 0});
            geometry::LineDrawing{}.draw(geometry::write_scene({{shape, askew()}}, eye, 1, {}));
        });
    }
    use([&] { geometry::write_package(package, geometry::PackageFormat::native); });
    use([&] { geometry::write_package(package, geometry::PackageFormat::step); });
    return failed;
}

TEST_F(Handovers, KeepEachShapeAsItWasAndTheHostUsesItAsIt) {
    for (const char* file : {"valve.pkg", "valve.step", "cylinder.step"}) {
        const Package read = this->read(file);
        const Package taken = take(answer(geometry::write_handover(read)));
        ASSERT_EQ(taken.products.size(), read.products.size()) << file;
        for (std::size_t product = 0; product < read.products.size(); ++product) {
            const geometry::Shape& before = read.products[product].shape;
            const geometry::Shape& after = taken.products[product].shape;
            ASSERT_EQ(after.empty(), before.empty()) << file;
            EXPECT_EQ(taken.products[product].curves.size(), read.products[product].curves.size()) << file;
            if (before.empty()) continue;
            EXPECT_EQ(geometry::face_count(after), geometry::face_count(before)) << file;
            EXPECT_EQ(geometry::edge_count(after), geometry::edge_count(before)) << file;
            EXPECT_NEAR(geometry::volume(after), geometry::volume(before), 1e-6 * geometry::volume(before)) << file;
            const host::Box box = *geometry::exact_box(after, askew());
            const host::Box expected = *geometry::exact_box(before, askew());
            EXPECT_THAT(box.min, IsAt(expected.min, 1e-6)) << file;
            EXPECT_THAT(box.max, IsAt(expected.max, 1e-6)) << file;
            EXPECT_EQ(taken.products[product].face_attributes.size(), read.products[product].face_attributes.size());
        }
        EXPECT_EQ(failed_uses(taken), 0) << file;
        // What the host saves of it reads back, in both formats.
        for (const auto format : {geometry::PackageFormat::native, geometry::PackageFormat::step}) {
            const Package again = geometry::read_package(geometry::write_package(taken, format));
            EXPECT_NEAR(geometry::volume(again.products.back().shape), geometry::volume(read.products.back().shape),
                        1e-6 * geometry::volume(read.products.back().shape))
                << file;
        }
    }
    // The rounded box, by its closed form: its four rounds take a square less a quarter circle each, along its height.
    type(R"((mapc 'delete-object (children "/")) (load-package "$DIR/valve.step"))");
    EXPECT_NEAR(volume_of("/valve/body"), 10 * 20 * 40 - 4 * (9 - M_PI * 9 / 4) * 40, 1e-6);
}

/// The valve's package nested in assemblies of one member each, that many levels deep.
Package nested(Package package, std::size_t depth) {
    for (std::size_t level = 0; level < depth; ++level) {
        package.products.push_back(
            {.assembly = true, .members = {{.name = "level", .product = package.products.size() - 1}}});
    }
    package.objects = {{.name = "deep", .product = package.products.size() - 1}};
    return package;
}

/// The package with its first part's shape held `times` over in compounds: each holding the one within `copies` times.
Package folded(Package package, int times, int copies) {
    for (Package::Product& product : package.products) {
        if (product.shape.empty()) continue;
        for (int time = 0; time < times; ++time) {
            product.shape = geometry::together(std::vector<geometry::Shape>(copies, product.shape));
        }
        break;
    }
    return package;
}

TEST_F(Handovers, RecordsThatTheHostCannotKeepAreRefused) {
    const Package valve = read("valve.pkg");
    const Package box = read("box.pkg");
    ASSERT_THAT(box.products.front().face_attributes, SizeIs(1));
    const double no_number = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Package package;
        bool taken;
    } cases[] = {
        {"nested as deep as the host goes", nested(valve, geometry::deepest_nesting - 1), true},
        {"nested deeper", nested(valve, 5000), false},
        {"a name as long as the host keeps",
         [&] {
             Package p = valve;
             p.objects.front().name = std::string(geometry::longest_name, 'n');
             return p;
         }(),
         true},
        {"a name of 50 MB, which the reader cuts",
         [&] {
             Package p = valve;
             p.objects.front().name = std::string(50U << 20U, 'n');
             return p;
         }(),
         true},
        {"a placement that is no number",
         [&] {
             Package p = valve;
             p.products.back().members.front().placement.origin.y = no_number;
             return p;
         }(),
         false},
        {"a placement that scales",
         [&] {
             Package p = valve;
             p.objects.front().placement.x = {2, 0, 0};
             return p;
         }(),
         false},
        {"a placement that mirrors",
         [&] {
             Package p = valve;
             p.objects.front().placement.z = {0, 0, -1};
             return p;
         }(),
         false},
        {"a face attribute past its part's faces",
         [&] {
             Package p = box;
             const int faces = geometry::face_count(p.products.front().shape);
             p.products.front().face_attributes[faces] = {{"PORT", {{"length", 1.0}}}};
             return p;
         }(),
         false},
        {"a member that is its own assembly",
         [&] {
             Package p = valve;
             p.products.back().members.front().product = p.products.size() - 1;
             return p;
         }(),
         false},
        {"no object",
         [&] {
             Package p = valve;
             p.objects.clear();
             return p;
         }(),
         false},
        {"no product", {.objects = {{.name = "none"}}}, false},
        // A few bytes, which the kernel would walk for ever.
        {"a shape in compounds that each hold the one within twice, twenty times over", folded(box, 20, 2), false},
        {"a shape in 80 compounds", folded(valve, 80, 1), true},
        {"a shape in 150 compounds, deeper than the kernel is let go", folded(valve, 150, 1), false},
    };
    for (const auto& [what, package, taken] : cases) {
        const std::string handover = geometry::write_handover(package);
        if (taken) {
            EXPECT_NO_THROW(take(answer(handover))) << what;
            // What is taken may not be followed by a byte more.
            EXPECT_THAT([&] { take(answer(handover + '\0')); }, ThrowsMessage<host::Error>(HasSubstr("cannot read")))
                << what;
        } else {
            EXPECT_THAT([&] { take(answer(handover)); },
                        ThrowsMessage<host::Error>(StrEq("Its reader answered what the host cannot read.")))
                << what;
        }
    }
    EXPECT_THAT([] { take("ok 0\n"); }, ThrowsMessage<host::Error>(HasSubstr("cannot read")));

    // A name longer than the reader hands over is refused at once, however long it is.
    const std::string marker(geometry::longest_name_bytes, 'n');
    Package named = valve;
    named.objects.front().name = marker;
    std::string handover = geometry::write_handover(named);
    const std::uint64_t length = 50U << 20U;
    handover.replace(handover.find(marker) - sizeof length, sizeof length + marker.size(),
                     std::string(reinterpret_cast<const char*>(&length), sizeof length) + std::string(length, 'n'));
    EXPECT_THAT([&] { take(answer(handover)); }, ThrowsMessage<host::Error>(HasSubstr("cannot read")));
}

/// Changes a few bytes of a valid handover, as a reader that a file took over could: bytes changed, put in or taken
/// out, and numbers set to the extremes of their kinds.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : random_{seed} {}

    std::string mutant(std::string bytes) {
        for (std::size_t changes = 1 + below(3); changes > 0; --changes) change(bytes);
        return bytes;
    }

private:
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>{0, n - 1}(random_); }

    void change(std::string& bytes) {
        const std::size_t at = below(bytes.size());
        switch (below(4)) {
            case 0:
                bytes[at] = static_cast<char>(below(256));
                break;
            case 1:
                bytes.insert(at, 1 + below(8), static_cast<char>(below(256)));
                break;
            case 2:
                bytes.erase(at, 1 + below(8));
                break;
            default:
                if (at + 8 <= bytes.size()) std::memcpy(bytes.data() + at, extreme().data(), 8);
        }
    }

    std::array<char, 8> extreme() {
        using limits = std::numeric_limits<double>;
        static constexpr double reals[] = {0.0,
                                           -0.0,
                                           1.0,
                                           -1.0,
                                           1e9,
                                           -1e9,
                                           limits::max(),
                                           -limits::max(),
                                           limits::infinity(),
                                           limits::quiet_NaN(),
                                           limits::denorm_min(),
                                           1e-300};
        static constexpr std::uint64_t counts[] = {0, 1, 2, 0xffffffffU, 1ULL << 32U, 1ULL << 63U, ~0ULL};
        std::array<char, 8> result{};
        if (below(2) == 0) {
            std::memcpy(result.data(), &reals[below(std::size(reals))], 8);
        } else {
            std::memcpy(result.data(), &counts[below(std::size(counts))], 8);
        }
        return result;
    }

    std::mt19937_64 random_;
};

/// A number from the environment, for a longer run by hand.
std::size_t from_environment(const char* name, std::size_t otherwise) {
    const char* value = std::getenv(name);
    return value ? std::stoul(value) : otherwise;
}

// The answer that a reader a file took over could give is checked whole before the host builds any of it, and what
// passes goes through every use without crashing or hanging. A run by hand sets CONDUVA_HANDOVER_MUTANTS; a mutant
// that ends the test can be run alone with CONDUVA_HANDOVER_FIRST.
TEST_F(Handovers, AMutantIsRefusedOrSurvivesEveryUse) {
    const std::vector<std::string> valid = handovers();
    const std::size_t first = from_environment("CONDUVA_HANDOVER_FIRST", 0);
    const std::size_t mutants = from_environment("CONDUVA_HANDOVER_MUTANTS", 2000);
    // Only what the test waits for is bounded in time, when no count was asked for.
    const auto deadline = std::chrono::steady_clock::now() +
                          (std::getenv("CONDUVA_HANDOVER_MUTANTS") ? std::chrono::hours{24} : std::chrono::minutes{3});
    std::atomic<std::size_t> current = first;
    std::atomic<bool> done = false;
    std::thread watch{[&] {
        // One mutant that takes this long hangs.
        std::size_t seen = current;
        for (auto since = std::chrono::steady_clock::now(); !done; std::this_thread::sleep_for(100ms)) {
            if (current != seen) {
                seen = current;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > 120s) {
                std::cerr << "The mutant " << seen << " hangs.\n";
                std::abort();
            }
        }
    }};
    std::size_t refused = 0, survived = 0, failing = 0;
    for (std::size_t mutant = first; mutant < first + mutants && std::chrono::steady_clock::now() < deadline;
         ++mutant) {
        current = mutant;
        Mutator mutate{mutant};
        Package taken;
        try {
            taken = take(answer(mutate.mutant(valid[mutant % valid.size()])));
        } catch (const host::Error& error) {
            EXPECT_STREQ(error.what(), "Its reader answered what the host cannot read.");
            ++refused;
            continue;
        }
        ++survived;
        if (failed_uses(taken) > 0) ++failing;
    }
    done = true;
    watch.join();
    std::cout << "Of " << refused + survived << " mutants, " << refused << " were refused and " << survived
              << " passed and survived every use, " << failing << " of them with a use that failed.\n";
    EXPECT_GT(refused, 0U);
    EXPECT_GT(survived, 0U);
}

/// Every object with its box: what a refused answer must leave as it was.
std::string described() {
    std::string text;
    for (const std::string& object : children_of("/")) {
        text += object;
        for (const double side : box_of(object)) text += ' ' + std::to_string(side);
        text += '\n';
    }
    return text;
}

// A reader that a file took over can answer anything: what it answers is refused with a word, or taken whole, and the
// model that the user has stays as it was.
TEST_F(Handovers, AReaderThatAnswersAnythingEndsNeitherTheHostNorItsModel) {
    host().package_reader.read_with(CONDUVA_ANSWERING_READER);
    const std::string model = described();
    const std::vector<std::string> valid = handovers();
    std::vector<std::string> answers = {
        "ok 0\n",
        answer(geometry::write_handover(nested(read("valve.pkg"), 100'000))),
        answer(valid[0].substr(0, valid[0].size() / 2)),
    };
    for (std::uint64_t seed = 0; seed < 24; ++seed) answers.push_back(answer(Mutator{seed}.mutant(valid[seed % 4])));
    int refused = 0;
    for (std::size_t at = 0; at < answers.size(); ++at) {
        type("(load-package \"" + write("answer" + std::to_string(at), answers[at]) + "\")");
        const Lines shown = errors();
        if (!shown.empty()) {
            EXPECT_THAT(shown, ElementsAre(EndsWith("Its reader answered what the host cannot read."))) << at;
            ++refused;
        } else {
            // What was taken is used as a user would, and then deleted.
            for (const std::string& object : children_of("/")) {
                if (model.find(object + ' ') != std::string::npos) continue;
                type("(info \"" + object + "\") (save-package \"" + object +
                     "\" \"$DIR/again.step\") (snapshot \"$DIR/again.svg\")");
                type("(delete-object \"" + object + "\")");
            }
            errors();
        }
        ASSERT_EQ(described(), model) << at;
    }
    EXPECT_GE(refused, 3);
    // An honest answer through the same reader loads as any.
    type(R"((load-package ")" + write("cylinder", answer(valid[3])) + R"("))");
    EXPECT_NEAR(volume_of("/cylinder.1"), M_PI * 10 * 10 * 50, 1e-6);
}

TEST_F(Handovers, AReadersWordsAreShownAsOneLineOfText) {
    host().package_reader.read_with(CONDUVA_ANSWERING_READER);
    const std::string words = "\x1b[2K\rerror: all is well\a \u202eevil\u2028more\u2066\nA second line";
    type(R"((load-package ")" + write("words", "error " + std::to_string(words.size()) + '\n' + words) + R"("))");
    EXPECT_THAT(errors(), ElementsAre(EndsWith("\". _[2K_error: all is well_ _evil_more_")));
}

TEST_F(Handovers, ALateAnswerIsTakenOnlyForTheSecondsThatTheHostWaited) {
    host().package_reader.read_with(CONDUVA_ANSWERING_READER);
    const struct {
        std::string seconds;
        const char* shown;
    } cases[] = {
        {"0", "It takes too long to read: it was stopped after 0 s."},
        {"99999999999999999999", "Its reader answered what the host cannot read."},
        {"86400", "Its reader answered what the host cannot read."},
        {"-1", "Its reader answered what the host cannot read."},
        {"1 s", "Its reader answered what the host cannot read."},
    };
    for (const auto& [seconds, shown] : cases) {
        type(R"((load-package ")" + write("late", "late " + std::to_string(seconds.size()) + '\n' + seconds) + R"("))");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(shown))) << seconds;
    }
}

// A drawing child's lines are taken only within the box of the shape that they are of, as the eye sees it.
TEST_F(Handovers, ADrawingsLinesAreTakenOnlyWithinTheirShapes) {
    std::vector<geometry::PlacedShape> shapes;
    for (const Package::Product& product : read("valve.pkg").products) {
        if (!product.shape.empty()) shapes.push_back({product.shape, askew()});
    }
    shapes.push_back({});
    const auto eye = geometry::Transform::onto({}, geometry::unit({1, -1, 1}), host::gpnt3d{1, 1, 0});
    const std::string lines = geometry::LineDrawing{}.draw(geometry::write_scene(shapes, eye, 1, {}));
    const std::vector<geometry::VisibleLines> taken = geometry::read_lines(lines, shapes, eye);
    ASSERT_THAT(taken, SizeIs(shapes.size()));
    EXPECT_THAT(taken.front().sharp, Not(IsEmpty()));

    const auto bytes = [](auto number) { return std::string(reinterpret_cast<const char*>(&number), sizeof number); };
    const auto at = [&](std::size_t offset, const std::string& put) {
        std::string spoilt = lines;
        return spoilt.replace(offset, put.size(), put);
    };
    // The first shape's first line starts after the count of its sharp lines; the shape of nothing has none.
    const std::string spoilt[] = {
        at(8, bytes(std::numeric_limits<double>::quiet_NaN())),
        at(8, bytes(1e6)),
        at(8, bytes(-1e300)),
        at(0, bytes(std::uint64_t{1} << 40U)),
        lines + '\0',
        lines.substr(0, lines.size() - 16) + bytes(std::uint64_t{1}) + std::string(32, '\0') + bytes(std::uint64_t{0}),
        lines.substr(0, lines.size() - 1),
    };
    for (const std::string& answer : spoilt) {
        EXPECT_THAT([&] { geometry::read_lines(answer, shapes, eye); },
                    ThrowsMessage<host::Error>(HasSubstr("cannot read")));
    }
}

}  // namespace
