#include "standin/system/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/strings.hpp"
#include "standin/system/scope_exit.hpp"
#include "standin/system/text.hpp"

namespace fs = std::filesystem;

namespace standin {
namespace {

// None of the file system's own exceptions is let out: a path that cannot be looked at is simply not there.
fs::file_status status_of(const fs::path& path) {
    std::error_code ignored;
    return fs::status(path, ignored);
}

std::vector<fs::path> entries_of(const fs::path& folder) {
    std::error_code ignored;
    std::vector<fs::path> entries{fs::directory_iterator{folder.empty() ? "." : folder, ignored}, {}};
    std::ranges::sort(entries);
    return entries;
}

std::string folded_name(const fs::path& path) {
    return oli::sd_string_downcase(path.filename().string());
}

fs::path name_as_stored(const fs::path& folder, const fs::path& name) {
    if (fs::exists(status_of(folder / name))) return name;
    // A catalogue written on Windows can spell thousands of files in another case. What is remembered is only a hint.
    static std::map<fs::path, fs::path> spellings;
    const fs::path key = folder / folded_name(name);
    if (!spellings.contains(key) || !fs::exists(status_of(folder / spellings[key]))) {
        spellings.erase(key);
        for (const fs::path& entry : entries_of(folder)) spellings[folder / folded_name(entry)] = entry.filename();
    }
    return spellings.contains(key) ? spellings[key] : name;
}

host::Error file_error(std::string_view verb, std::string_view path, std::string_view reason) {
    return host::Error{"Cannot " + std::string{verb} + " " + in_quotes(path) + ": " + std::string{reason} + "."};
}

// The system's calls would end the path at a NUL, and so read or write another file than the one named.
std::string_view checked(std::string_view path) {
    if (path.find('\0') == std::string_view::npos) return path;
    throw host::Error{"The path " + oli::sd_string_replace(in_quotes(path), std::string_view{"\0", 1}, "\\0") +
                      " holds a NUL character."};
}

constexpr std::string_view temporary_prefix = "conduva-";
constexpr std::string_view temporary_pattern = "conduva-XXXXXX";
constexpr const char* lock_name = ".running";

/// The lock is taken before its file gets its name, so that no other host finds the file unlocked.
int hold_lock(const fs::path& folder) {
    const fs::path draft = folder / ".running.part";
    const int lock = open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return -1;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0 || rename(draft.c_str(), (folder / lock_name).c_str()) != 0) {
        close(lock);
        return -1;
    }
    return lock;
}

}  // namespace

void remove_abandoned_temporary_folders(const fs::path& root) {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator{root, ignored}) {
        const std::string name = entry.path().filename().string();
        struct stat about {};
        if (!name.starts_with(temporary_prefix) || name.size() != temporary_pattern.size() ||
            lstat(entry.path().c_str(), &about) != 0 || !S_ISDIR(about.st_mode) || about.st_uid != getuid()) {
            continue;
        }
        // A folder without the file is not a host's, or one that a host is making right now.
        const int lock = open((entry.path() / lock_name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (lock < 0) continue;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), ignored);
        close(lock);
    }
}

TemporaryFolder::TemporaryFolder() {
    const fs::path root = fs::temp_directory_path();
    remove_abandoned_temporary_folders(root);
    std::string name = (root / temporary_pattern).string();
    if (!mkdtemp(name.data())) throw file_error("make", name, std::strerror(errno));
    folder_ = name;
    // Without its lock the folder is only never removed by another host.
    lock_ = hold_lock(folder_);
    // The lock's file stays out of the host's own folder, which holds only what the host puts there.
    path_ = folder_ / "work";
    if (mkdir(path_.c_str(), 0700) != 0) throw file_error("make", path_.string(), std::strerror(errno));
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    if (lock_ >= 0) close(lock_);
}

fs::path resolve(std::string_view path) {
    fs::path written = oli::sd_convert_filename_to_platform(checked(path));
    if (fs::exists(status_of(written))) return written;
    fs::path found;
    for (const fs::path& name : written) found /= name_as_stored(found, name);
    return found;
}

// Opening does not wait, and only a regular file is read: a pipe or a device given for a file would block the host
// for good, or never end. Nor is a file read that would take a good part of the memory, such as a sparse one of many
// gigabytes or one that grows while it is read: the host would be ended with the user's model in it.
std::string read_bytes(std::string_view path) {
    const fs::path file = resolve(path);
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw file_error("read", path, std::strerror(errno));
    const ScopeExit closing{[fd] { close(fd); }};
    struct stat kind {};
    if (fstat(fd, &kind) != 0) throw file_error("read", path, std::strerror(errno));
    if (S_ISDIR(kind.st_mode)) throw file_error("read", path, std::strerror(EISDIR));
    if (!S_ISREG(kind.st_mode)) throw file_error("read", path, "it is not a regular file");
    const std::size_t most = largest_file_read();
    if (static_cast<std::uintmax_t>(kind.st_size) > most) throw file_error("read", path, "it is too large");
    // The file's own size is taken at its word, and what comes beyond it is gathered in pieces: a file that grows or
    // never ends then takes no more memory than the limit before it is refused.
    std::string bytes;
    // Some files of the system are read only in multiples of a few bytes.
    bytes.reserve(std::max(static_cast<std::size_t>(kind.st_size), std::size_t{1} << 16U));
    std::vector<std::string> beyond;
    const auto piece_with_room = [&]() -> std::string& {
        std::string& last = beyond.empty() ? bytes : beyond.back();
        if (last.size() < last.capacity()) return last;
        beyond.emplace_back().reserve(std::size_t{1} << 22U);
        return beyond.back();
    };
    std::size_t size = 0;
    while (true) {
        std::string& piece = piece_with_room();
        const std::size_t filled = piece.size();
        piece.resize(piece.capacity());
        const ssize_t got = read(fd, piece.data() + filled, piece.size() - filled);
        piece.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw file_error("read", path, std::strerror(errno));
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
        if (size > most) throw file_error("read", path, "it is too large");
    }
    if (beyond.empty()) return bytes;
    std::string whole;
    whole.reserve(size);
    whole += std::exchange(bytes, {});
    for (std::string& piece : beyond) whole += std::exchange(piece, {});
    return whole;
}

std::size_t largest_file_read() {
    // A reader of a package or a STEP file needs several times its size.
    static const auto most = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 8;
    return most;
}

namespace {

/// The file that a link names, and that one's in turn: a save through a link changes the file, not the link.
fs::path followed(fs::path target, std::string_view path) {
    constexpr int most_links = 40;  // As the system follows them.
    for (int links = 0; links < most_links; ++links) {
        std::error_code failure;
        if (!fs::is_symlink(fs::symlink_status(target, failure))) return target;
        const fs::path named = fs::read_symlink(target, failure);
        if (failure) throw file_error("write", path, failure.message());
        target = target.parent_path() / named;
    }
    throw file_error("write", path, std::strerror(ELOOP));
}

void write_all(int fd, std::string_view bytes, std::string_view path) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t wrote = pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw file_error("write", path, std::strerror(errno));
        written += static_cast<std::size_t>(wrote);
    }
}

/// Writes a draft beside the target and renames it over the target, so that a failed save leaves the old file whole.
/// The draft takes the target's owner and mode. False when no draft can be made there, or given the target's owner.
bool write_by_draft(const fs::path& target, const struct stat* held, std::string_view bytes, std::string_view path) {
    const fs::path draft = target.string() + "." + std::to_string(getpid()) + ".part";
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, held ? 0600 : 0666);
    if (fd < 0 && held && (errno == EACCES || errno == EPERM)) return false;
    if (fd < 0) throw file_error("write", path, std::strerror(errno));
    bool renamed = false;
    const ScopeExit removing{[&] {
        if (!renamed) unlink(draft.c_str());
    }};
    {
        const ScopeExit closing{[fd] { close(fd); }};
        write_all(fd, bytes, path);
        if (held) {
            // A file that another user owns, or of a group that the user is not in, stays theirs when written in
            // place. Taking the owner clears the set-id bits, so the mode comes after it.
            if (fchown(fd, held->st_uid, held->st_gid) != 0) return false;
            if (fchmod(fd, held->st_mode & 07777) != 0) throw file_error("write", path, std::strerror(errno));
        }
    }
    if (rename(draft.c_str(), target.c_str()) != 0) throw file_error("write", path, std::strerror(errno));
    renamed = true;
    return true;
}

/// Writes into the file itself, which keeps its other hard links and lets a file be saved in a folder that the user
/// may not write. Its room is taken first, so that a full disk refuses the save with the old file still whole.
void write_in_place(const fs::path& target, std::string_view bytes, std::string_view path) {
    const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw file_error("write", path, std::strerror(errno));
    const ScopeExit closing{[fd] { close(fd); }};
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) throw file_error("write", path, "it is not a regular file");
    const auto size = static_cast<off_t>(bytes.size());
    if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        throw file_error("write", path, std::strerror(errno));
    }
    write_all(fd, bytes, path);
    if (ftruncate(fd, size) != 0) throw file_error("write", path, std::strerror(errno));
}

}  // namespace

void write_bytes(std::string_view path, std::string_view bytes) {
    const fs::path written = oli::sd_convert_filename_to_platform(checked(path));
    const fs::path target = followed(resolve(written.parent_path().string()) / written.filename(), path);
    struct stat held {};
    const bool exists = stat(target.c_str(), &held) == 0;
    if (exists) {
        // A device, a FIFO or a folder given for a file would be replaced by one, and the user may not mean to write
        // a file that the system would refuse them.
        if (S_ISDIR(held.st_mode)) throw file_error("write", path, std::strerror(EISDIR));
        if (!S_ISREG(held.st_mode)) throw file_error("write", path, "it is not a regular file");
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            throw file_error("write", path, std::strerror(errno));
        }
    }
    if (exists && held.st_nlink > 1) return write_in_place(target, bytes, path);
    if (!write_by_draft(target, exists ? &held : nullptr, bytes, path)) write_in_place(target, bytes, path);
}

}  // namespace standin

namespace oli {

std::string sd_inq_temp_dir() {
    return standin::TemporaryFolder::get().path().string();
}

std::string sd_gen_unique_filename(std::string_view prefix) {
    std::string name;
    do {
        name = std::string{prefix} + "tmp" + std::to_string(standin::TemporaryFolder::get().next_number());
    } while (sd_inq_file_status(name));
    return name;
}

bool sd_inq_file_status(std::string_view path) {
    return fs::exists(standin::status_of(standin::resolve(path)));
}

bool sd_directory_p(std::string_view path) {
    return fs::is_directory(standin::status_of(standin::resolve(path)));
}

void sd_make_directory(std::string_view path) {
    std::error_code failure;
    fs::create_directories(standin::resolve(path), failure);
    if (failure) throw standin::file_error("make the folder", path, failure.message());
}

void sd_copy_file(std::string_view source, std::string_view target) {
    standin::write_bytes(target, standin::read_bytes(source));
}

std::string sd_convert_filename_to_platform(std::string_view path) {
    return sd_string_replace(path, "\\", "/");
}

// The host's form is this system's own.
std::string sd_convert_filename_from_platform(std::string_view path) {
    return sd_convert_filename_to_platform(path);
}

}  // namespace oli

namespace host {

std::vector<std::string> directory(std::string_view folder, std::string_view pattern) {
    const std::string folded_pattern = oli::sd_string_downcase(pattern);
    std::vector<std::string> files;
    for (const fs::path& entry : standin::entries_of(standin::resolve(folder))) {
        // A path takes a backslash for a slash, so no path names a file whose name holds one: a path made from its
        // name would lead to another file, perhaps outside the folder.
        if (entry.filename().string().find('\\') != std::string::npos) continue;
        if (fs::is_regular_file(standin::status_of(entry)) &&
            oli::sd_string_match_pattern_p(folded_pattern, standin::folded_name(entry))) {
            files.push_back(entry.string());
        }
    }
    return files;
}

std::string read_text_file(std::string_view path) {
    std::string bytes = standin::read_bytes(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    // Most files are UTF-8 already, and a menu file is large: it is not decoded for nothing.
    return standin::is_utf8(bytes) ? bytes : standin::encode(standin::decode(bytes));
}

void write_text_file(std::string_view path, std::string_view text) {
    standin::write_bytes(path, text);
}

void append_text_file(std::string_view path, std::string_view text) {
    std::ofstream stream{standin::resolve(path), std::ios::binary | std::ios::app};
    stream << text;
    stream.close();
    if (!stream) throw standin::file_error("write", path, std::strerror(errno));
}

void delete_file(std::string_view path) {
    std::error_code failure;
    fs::remove(standin::resolve(path), failure);
    if (failure) throw standin::file_error("delete", path, failure.message());
}

}  // namespace host
