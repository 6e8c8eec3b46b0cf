#pragma once

// Members for the archive writer, and the bytes the reader unpacked of one,
// as the archive tests make and compare them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "IO/KWRarArchive.h"
#include "rar/CRarArchiveWriter.h"

inline Tools::Rar::SRarMember Member(const std::string& name, std::vector<uint8_t> data,
                                     int audioChannels = Tools::Rar::kRarAudioAuto) {
    Tools::Rar::SRarMember member;
    member.name = name;
    member.data = std::move(data);
    member.packing.audioChannels = audioChannels;
    return member;
}

inline std::vector<uint8_t> Bytes(const Kabelwurm::IO::KWRarMember& member) {
    return std::vector<uint8_t>(member.data.get(), member.data.get() + member.size);
}
