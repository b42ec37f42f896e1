#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/handles.hpp"
#include "standin/geometry/package.hpp"
#include "standin/system/child_process.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// Reads files from elsewhere, each in a fresh process of its own. Its server starts with the first such file and ends
/// with the host.
class PackageReader : public Service<PackageReader> {
public:
    /// Starts nothing yet, unless `early`: then the server starts now, and has readied itself by the first file.
    explicit PackageReader(bool early = false);

    ChildRun run(const std::vector<std::string>& arguments, std::string_view input, std::chrono::milliseconds limit,
                 std::size_t output_limit, int stop, int board = -1);
    /// The server's process, or 0 while none runs.
    int server() const { return server_->pid(); }

    /// For tests: reads with another program, which serves children as the reader does. The reader's server ends.
    void read_with(const std::string& program);

    /// The shapes that the child which draws pictures holds from the last one, by their identities, and so need not be
    /// sent again; none when no such child lives.
    std::set<std::uint64_t> drawing_holds();

    /// Has the child which draws pictures draw the scene, which holds these shapes, while Ctrl-C can stop it, and
    /// answers what it made: the lines' bytes. That child stays for the next picture; one that fails, or has ended, is
    /// replaced at the next. Throws as `run_apart` does.
    std::string draw(std::string_view scene, std::set<std::uint64_t> shapes, std::chrono::seconds allowed,
                     std::size_t output_limit);

private:
    std::optional<ChildServer> server_;
    std::optional<ChildSession> drawing_;
    std::set<std::uint64_t> held_;  ///< By the drawing child.
};

/// What a reader's child answered: "ok" and what it made, or "error" and the reason, which is thrown. Each follows a
/// line of its word and its size, and one that is cut short is refused.
std::string take_answer(std::string_view answer);

/// The work that a reader's child does: reading a file and rehearsing its shapes, or reading one whose shapes passed
/// before.
enum class Apart { reading, reading_again };

/// The factor on the time that reading a file from elsewhere and drawing a picture may take: the setting
/// `*time-allowed*`, or 1.
double time_allowed();

/// Has a fresh child of the reader do the work on the input, while Ctrl-C can stop it, and answers what it made. The
/// child may take `allowed` for reading, and then what the file's shapes need, within the host's `limit`. Throws what
/// the child said went wrong, or what ended it; where time ran out, after how long and how to allow more.
std::string run_apart(Apart work, std::string_view input, std::chrono::seconds allowed, std::chrono::seconds limit,
                      std::size_t output_limit);

/// Loads a package or STEP file's objects under the root, and answers their paths. Says when the file holds no solid,
/// or when the kernel could read it only in part.
std::vector<std::string> load_package(std::string_view path);

/// Saves a part, an assembly or a workplane at its global position; for the root, all that is in it. The file is a
/// STEP file when its name ends in ".step" or ".stp", in any case. Coordinate systems are left out, and the save says
/// so, as it says what STEP could not keep.
void save_package(host::Object object, std::string_view path);

}  // namespace standin
