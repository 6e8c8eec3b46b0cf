#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CommandTestSupport.h"
#include "texture/TextureWriter.h"
#include "vfw/TestSupport.h"

// A player that records what it draws, driven over the protocol: modifiers
// made, set and connected by command, complexes placed on the timeline, a
// few frames drawn, and the recorded pictures read back to be probed.

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000, kViewport = 0xFF203040;

// The last recorded picture, as 0xRRGGBB values.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rows;  // a DIB's rows: bottom first, 24-bit BGR, padded to four bytes

    uint32_t At(int x, int y) const {
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        const size_t at = static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
        return uint32_t{rows.at(at + 2)} << 16 | uint32_t{rows.at(at + 1)} << 8 | rows.at(at);
    }
};

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

inline std::string Hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFF);
    return text;
}

// The lines a log holds between its start and end lines.
inline std::string LoggedLines(const std::string& log) {
    std::string lines;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.rfind("*** ", 0) != 0 && line != "\r" && !line.empty()) lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

// A player recording at 320 × 200; the modifiers are made, set and
// connected by command.
class RecordedFrames : public ::testing::Test {
public:
    // The editor lists the kinds first, which makes them known. The
    // recording drives the clock as fast as it draws: a timeline of an hour
    // outlasts the commands of any test.
    void SetUp() override {
        ASSERT_TRUE(m_player.IsConnected());
        ASSERT_EQ(m_player.Command("loadplugins").back().text, "OK");
        ASSERT_EQ(m_player.Command("setdemolength", {"3600000"}), kOk);
    }

    void Texture(const std::string& name, const Tools::Texture::CImage& image) {
        const std::vector<uint8_t> png = Tools::Texture::EncodePng(image);
        m_player.Folder().AddFile(name, std::string(png.begin(), png.end()));
    }
    // Makes the modifier; its complex's name.
    std::string Create(const std::string& type, const std::string& name) {
        const Replies replies = m_player.Command("createmodifier", {type, name});
        EXPECT_EQ(replies.size(), 1u) << m_player.Folder().ReadFile("stderr.txt")
                                      << m_player.Folder().ReadFile("Error.log");
        const std::string text = replies.empty() ? "" : replies[0].text;
        EXPECT_EQ(text.rfind("OK;", 0), 0u) << text;
        m_complexes.push_back(text.substr(std::min<size_t>(3, text.size())));
        return m_complexes.back();
    }
    void Set(const std::string& entity, const std::string& complex,
             const std::vector<std::pair<std::string, std::string>>& values) {
        ASSERT_EQ(m_player.Command("selectentity", {entity, complex}), kOk) << entity;
        for (const auto& [name, value] : values)
            EXPECT_EQ(m_player.Command("setparam", {name, value}), kOk) << entity << " " << name << " " << value;
    }
    // Connects the producer's output to the consumer's input.
    void Connect(const std::string& producer, const std::string& producerComplex, const std::string& consumer,
                 const std::string& consumerComplex, int output = 0, int input = 0) {
        EXPECT_EQ(m_player.Command("conmods", {producer, producerComplex, std::to_string(output), consumer,
                                               consumerComplex, std::to_string(input)}),
                  kOk)
            << producer << " " << output << " -> " << consumer << " " << input;
    }
    // Places the complexes on the timeline, draws, ends the player and reads
    // every picture it recorded.
    std::vector<Picture> DrawnFrames(const std::vector<std::string>& complexes) {
        for (size_t slot = 0; slot < complexes.size(); ++slot)
            EXPECT_EQ(m_player.Command("nsi", {std::to_string(slot), complexes[slot], "0", "1000000"}), kOk);
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(m_player.Command("df", {"false"}), kOk);
        EXPECT_EQ(m_player.Quit(), 0);
        plat::vfw::testing::AviContents avi;
        const std::string problem = plat::vfw::testing::ReadAvi(m_player.Folder() / "bla.01.avi", avi);
        EXPECT_EQ(problem, "") << m_player.Folder().ReadFile("stderr.txt");
        std::vector<Picture> pictures;
        if (!problem.empty() || avi.streams.empty()) return pictures;
        EXPECT_EQ(avi.width, unsigned{kWidth});
        EXPECT_EQ(avi.height, unsigned{kHeight});
        for (const std::vector<uint8_t>& rows : avi.streams[0].chunks)
            pictures.push_back({static_cast<int>(avi.width), static_cast<int>(avi.height), rows});
        EXPECT_EQ(m_player.Folder().ReadFile("Error.log").find("FAILED"), std::string::npos)
            << m_player.Folder().ReadFile("Error.log");
        return pictures;
    }
    // The last picture recorded.
    Picture Drawn(const std::vector<std::string>& complexes) {
        std::vector<Picture> pictures = DrawnFrames(complexes);
        return pictures.empty() ? Picture{} : pictures.back();
    }

    PlayerProcess m_player{{"-video", "-dim", std::to_string(kWidth), std::to_string(kHeight), "-multisampling", "0"}};
    std::vector<std::string> m_complexes;
};

struct Probe {
    int x, y;
    uint32_t colour;
};

inline void ExpectProbes(const Picture& picture, const std::vector<Probe>& probes) {
    ASSERT_EQ(picture.rows.size(), size_t{(kWidth * 3 + 3) & ~3} * kHeight);
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(picture.At(p.x, p.y), p.colour & 0xFFFFFF, 2))
            << p.x << "," << p.y << ": " << Hex(picture.At(p.x, p.y)) << " instead of " << Hex(p.colour);
}

