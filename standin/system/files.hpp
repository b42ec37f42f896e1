#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "standin/system/service.hpp"

namespace standin {

/// Makes the host's temporary folder, and removes it again with all that is in it. The host holds a lock in it while
/// it runs, and a host that starts removes the folders whose hosts have ended without removing them.
class TemporaryFolder : public Service<TemporaryFolder> {
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const std::filesystem::path& path() const { return path_; }
    /// For unique file names: never the same twice.
    int next_number() { return ++last_number_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    int lock_ = -1;
    int last_number_ = 0;
};

/// Removes the folders in `root` that a host made for itself and that no running host holds; nothing else.
void remove_abandoned_temporary_folders(const std::filesystem::path& root);

/// The path in this system's form, with each name that exists only in another case replaced by the one that does.
std::filesystem::path resolve(std::string_view path);

/// Both throw a `host::Error` that names the file. Writing replaces it atomically, but never one whose own name
/// is in another case. It writes through a link to the file that it names, keeps that file's mode, and refuses one
/// that the user may not write or that is no regular file. A file with other hard links, or in a folder that the user
/// may not write, is written in place, once there is room for it.
std::string read_bytes(std::string_view path);
void write_bytes(std::string_view path, std::string_view bytes);

/// The largest file that `read_bytes` reads: an eighth of the memory.
std::size_t largest_file_read();

}  // namespace standin
