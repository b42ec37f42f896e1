#pragma once

#include <string>

namespace standin::geometry {

/// The kernel decodes STEP's escapes, but takes any other byte above 127 for a piece of UTF-8. Files written on Windows
/// often hold names in its code page instead, so a text that is not valid UTF-8 is read as Windows-1252, as the host
/// reads text files. A line break inside a text is no part of it.
std::string with_utf8_texts(std::string step);

/// The kernel's parser refuses an occurrence whose name is unset, "$", since a name must be given, but its transfer
/// reads the occurrence as unnamed. So such a name is made an empty text, which both read as no name.
std::string with_occurrence_names(std::string step);

/// A STEP file's texts hold printable ASCII alone, but the kernel writes a name's UTF-8 as it is. So every other
/// character is escaped: in \X2\ ... \X0\ as UTF-16 code units of four hex digits, or beyond them in \X4\ ... \X0\ as
/// code points of eight. Quotes and backslashes the kernel doubles itself.
std::string with_ascii_texts(std::string step);

}  // namespace standin::geometry
