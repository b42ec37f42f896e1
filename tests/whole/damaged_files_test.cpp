#include <chrono>
#include <cstdint>
#include <random>
#include <regex>
#include <set>

#include "host/objects.hpp"
#include "standin/system/files.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

/// What the host seals its packages with, so that a mutation inside one gets past the seal and reaches the kernel.
std::string resealed(std::string bytes) {
    const std::string mark = "\nchecksum ";
    bytes.erase(bytes.rfind(mark));
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
    return bytes + mark + std::to_string(hash) + '\n';
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : random_{seed} {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>{0, n - 1}(random_); }
    char any_byte() { return static_cast<char>(below(256)); }

    /// One byte changed, inside the document and not in its seal.
    std::string one_byte_of_package(std::string bytes) {
        bytes[below(bytes.rfind("\nchecksum "))] ^= static_cast<char>(1 + below(255));
        return resealed(std::move(bytes));
    }

    /// A few bytes changed, or a piece removed or given twice, and sealed again.
    std::string package(std::string bytes) {
        const std::size_t seal = bytes.rfind("\nchecksum ");
        std::string document = bytes.substr(0, seal);
        for (std::size_t changes = 1 + below(4); changes > 0; --changes) change(document);
        return resealed(document + bytes.substr(seal));
    }

    /// An entity's number given to another entity as well.
    std::string entity_twice(const std::string& step) {
        static const std::regex entity{R"(\n#(\d+) *=)"};
        std::vector<std::smatch> entities;
        for (auto it = std::sregex_iterator{step.begin(), step.end(), entity}; it != std::sregex_iterator{}; ++it) {
            entities.push_back(*it);
        }
        const std::smatch& taken = entities[below(entities.size())];
        const std::smatch& renamed = entities[below(entities.size())];
        std::string result = step;
        result.replace(static_cast<std::size_t>(renamed.position(1)), static_cast<std::size_t>(renamed.length(1)),
                       taken.str(1));
        return result;
    }

    /// Bytes, numbers and references changed, pieces removed or given twice: what a careless tool or a bad disk does.
    std::string step(std::string text) {
        for (std::size_t changes = 1 + below(4); changes > 0; --changes) {
            if (below(3) == 0) {
                change_a_number(text);
            } else {
                change(text);
            }
        }
        return text;
    }

private:
    void change(std::string& bytes) {
        const std::size_t at = below(bytes.size());
        const std::size_t length = 1 + below(std::min<std::size_t>(64, bytes.size() - at));
        switch (below(4)) {
            case 0:
                bytes[at] = any_byte();
                break;
            case 1:
                bytes.erase(at, length);
                break;
            case 2:
                bytes.insert(at, bytes.substr(at, length));
                break;
            default:
                bytes.insert(at, 1, any_byte());
        }
    }

    void change_a_number(std::string& text) {
        std::size_t at = text.find_first_of("0123456789", below(text.size()));
        if (at == std::string::npos) return;
        static const char* const numbers[] = {"0", "1", "-1", "99999999", "1e308", "3", "2147483648"};
        const std::size_t end = text.find_first_not_of("0123456789", at);
        text.replace(at, end == std::string::npos ? std::string::npos : end - at, numbers[below(std::size(numbers))]);
    }

    std::mt19937 random_;
};

/// Each shard loads its own files in one host, so that a fault one file leaves behind meets the next.
class DamagedFiles : public Story, public WithParamInterface<unsigned> {
protected:
    DamagedFiles() {
        type(R"((make-assembly "/valve" :origin 5,0,0 :normal 0,1,0)
                (make-box "/valve/body" 0,0,0 10,20,40 :round 3)
                (make-tube "/valve/pipe" '(0,0,0 30,10,0 60,0,20) :outer 12 :inner 8)
                (attach "/valve/body" "DATA" "DN" 50 "maker" "Müller")
                (attach "/valve/body" "DATA" "DN" 65 :instance)
                (save-package "/valve" "$DIR/valve.pkg") (save-package "/valve" "$DIR/valve.step"))");
        model_ = described();
    }

    /// Every object with its box: what a file that is refused must leave as it was.
    std::string described(const std::string& path = "/") {
        std::string text = path;
        if (path != "/") {
            for (const double side : box_of(path)) text += ' ' + std::to_string(side);
        }
        text += '\n';
        for (const std::string& child : children_of(path)) text += described(child);
        return text;
    }

    /// Loads the file, and removes what it added when it loaded. What loads is first used as a user would use it, when
    /// asked.
    void load(const std::string& file, bool use = false) {
        const std::vector<std::string> before = children_of("/");
        type("(load-package \"" + file + "\")");
        const Lines shown = errors();
        if (shown.empty()) {
            for (const std::string& object : children_of("/")) {
                if (std::ranges::find(before, object) != before.end()) continue;
                if (use) {
                    type("(info \"" + object + "\") (save-package \"" + object +
                         "\" \"$DIR/again.pkg\")"
                         "(save-package \"" +
                         object + "\" \"$DIR/again.step\") (snapshot \"$DIR/again.svg\")");
                    // A picture is drawn apart, and a shape that breaks the drawing fails only the picture.
                    EXPECT_THAT(errors(), Each(HasSubstr("The picture cannot be drawn."))) << file;
                }
                type("(delete-object \"" + object + "\")");
            }
        } else {
            EXPECT_THAT(shown, ElementsAre(HasSubstr(file)));
        }
        ASSERT_EQ(described(), model_) << file;
    }

    std::string model_;
};

TEST_P(DamagedFiles, NoneEndsOrBlocksTheHostOrChangesTheModel) {
    const std::string package = standin::read_bytes(path("valve.pkg"));
    const std::string step = standin::read_bytes(path("valve.step"));
    Mutator mutate{GetParam()};
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(write("byte" + std::to_string(i) + ".pkg", mutate.one_byte_of_package(package)));
        files.push_back(write("random" + std::to_string(i) + ".pkg", mutate.package(package)));
        files.push_back(write("twice" + std::to_string(i) + ".step", mutate.entity_twice(step)));
        files.push_back(write("random" + std::to_string(i) + ".step", mutate.step(step)));
    }
    for (int round = 0; round < 3; ++round) {
        for (const std::string& file : files) load(file, round == 0);
    }
    type(R"((load-package "$DIR/valve.step") (load-package "$DIR/valve.pkg"))");
    EXPECT_THAT(children_of("/"), ElementsAre("/valve", "/valve.1", "/valve.2"));
}

INSTANTIATE_TEST_SUITE_P(Seed, DamagedFiles, Range(1U, 9U));

/// The valve's STEP file with the first coordinate of one of its points made huge.
std::string with_huge_coordinate(std::string step, std::size_t point) {
    static const std::regex points{R"(CARTESIAN_POINT\('[^']*',\(([^,)]*))"};
    auto found = std::sregex_iterator{step.begin(), step.end(), points};
    std::advance(found, static_cast<std::ptrdiff_t>(point));
    return step.replace(static_cast<std::size_t>(found->position(1)), static_cast<std::size_t>(found->length(1)),
                        "-1.E308");
}

// The kernel's reader makes a shape of these that its check passes, or crashes in the check, and which the host
// could not take or which would end it at its first use: the child that read them refuses it, and the model stays as
// it was.
TEST_F(DamagedFiles, AShapeThatFailsAUseIsRefusedAndSaysWhichUse) {
    const std::string step = standin::read_bytes(path("valve.step"));
    const std::pair<std::size_t, std::string> cases[] = {
        {28, "It holds shapes that the host cannot take."},
        {98, R"(It is damaged: the kernel's check of the part "body" crashed its reader.)"},
    };
    for (const auto& [point, text] : cases) {
        type(R"((load-package ")" + write("huge.step", with_huge_coordinate(step, point)) + R"("))");
        EXPECT_THAT(errors(), ElementsAre(EndsWith(text))) << point;
        EXPECT_EQ(described(), model_);
    }
}

}  // namespace
