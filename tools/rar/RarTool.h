#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rar/CRarArchiveWriter.h"

namespace Tools::Rar {

// The archive tool: "list ARCHIVE", "extract ARCHIVE DIR" and
// "pack [options] DIR ARCHIVE". Returns the exit status; listings go to out,
// errors to err.
int RunRarTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The regular files below the folder as archive members, named by their
// paths relative to it ('\\' between folders), in name order; nothing, with
// the reason written to err, when the folder or a file cannot be read.
std::optional<std::vector<SRarMember>> ReadFolderMembers(const std::filesystem::path& folder, std::ostream& err);

// Where a member of the given stored name goes below the extraction folder:
// '\\' and '/' separate folders, "." and empty parts are dropped. Nothing for
// names that would leave the folder (absolute names, drive letters, "..") or
// name no file at all.
std::optional<std::filesystem::path> RarMemberPath(const std::string& storedName);

}  // namespace Tools::Rar
