// The library's file kinds (trackercomp/file_kind.h) where the tool reads
// its inputs: a file given where another kind was expected is refused,
// named as what it is ("this is an XML ADM parameter table, not a PRM file").
#ifndef TRACKERCOMP_TOOLS_FILE_KIND_H
#define TRACKERCOMP_TOOLS_FILE_KIND_H

#include <filesystem>
#include <string>

#include "tools/io/files.h"
#include "trackercomp/file_kind.h"

namespace tctools {

using ZORVIN::FileKind;
using ZORVIN::fileKindName;
using ZORVIN::fileKindOf;

// Fails, naming the file, when `text` (the file at `path`) is of a known
// kind other than `expected`: "this is a landform file, not a PRM file".
// A text of no known kind passes, for the reader to judge.
void requireKind(const std::filesystem::path& path, const std::string& text, FileKind expected);
// The same for a file not read yet; a file larger than its kind can be is
// refused before it is read.
void requireKind(const std::filesystem::path& path, FileKind expected);
// The largest file of the kind (files.h).
WholeInputLimit limitOf(FileKind kind);

}  // namespace tctools

#endif
