#pragma once

#include <string>
#include <string_view>
#include <vector>

// Paths take "\" and "/", and one that is not found is tried again ignoring case. What fails throws, naming the file;
// so does a path that holds a NUL character.
namespace oli {

/// Private to the host's process; no slash at the end.
std::string sd_inq_temp_dir();

/// A name that begins with the prefix and names no file yet.
std::string sd_gen_unique_filename(std::string_view prefix);

/// Whether something exists at the path.
bool sd_inq_file_status(std::string_view path);
bool sd_directory_p(std::string_view path);
void sd_make_directory(std::string_view path);

/// Replaces the target atomically.
void sd_copy_file(std::string_view source, std::string_view target);

std::string sd_convert_filename_to_platform(std::string_view path);
std::string sd_convert_filename_from_platform(std::string_view path);

}  // namespace oli

namespace host {

/// The paths, sorted, of the folder's files whose names match the pattern ignoring case; none for a missing folder.
/// A file whose name holds a backslash is left out, since no path can name it.
std::vector<std::string> directory(std::string_view folder, std::string_view pattern);

/// The file's text in UTF-8, without a byte-order mark. A file that is not valid UTF-8 is read as Windows-1252.
std::string read_text_file(std::string_view path);

/// Replaces the file atomically.
void write_text_file(std::string_view path, std::string_view text);

void append_text_file(std::string_view path, std::string_view text);

/// A missing file is harmless.
void delete_file(std::string_view path);

/// Runs a source file of the host's language, up to its first error.
void load(std::string_view path);

}  // namespace host
