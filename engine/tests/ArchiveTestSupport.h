#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DemoSys/CKWStreamDispatcher.h"
#include "rar/CRarArchiveWriter.h"

// Writes the members (name, bytes) into a RAR archive in memory and has the
// stream dispatcher serve every asset from it; the archive's bytes are kept
// in the given buffer, which must outlive that use.
template <typename Content>
void ServeFromArchive(const std::vector<std::pair<std::string, Content>>& members, std::vector<uint8_t>& archive) {
    std::vector<Tools::Rar::SRarMember> stored;
    for (const auto& [name, content] : members) {
        Tools::Rar::SRarMember member;
        member.name = name;
        member.data.assign(content.begin(), content.end());
        stored.push_back(member);
    }
    archive = Tools::Rar::WriteRarArchive(stored).bytes;
    Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(
        reinterpret_cast<const char*>(archive.data()), Kabelwurm::DemoSys::CKWStreamDispatcher::kArchiveInMemory,
        static_cast<int>(archive.size()));
}
