#pragma once

#include <cstring>
#include <vector>

#include "core/Core.h"
#include "d3d9/recording/Recorder.h"
#include "text/Font.h"

// The quads of a text as the recording device saw them written.

// One glyph's quad in pixels of the back buffer.
struct TextQuad {
    float left, top, right, bottom;
};

// The first count quads of the last vertex data unlocked on the device, read
// as a font's text vertices.
inline std::vector<TextQuad> LastTextQuads(const plat::d3d9::recording::Recorder& recorder, const vorlak::Core& core,
                                           size_t count) {
    std::vector<TextQuad> quads;
    const std::vector<plat::d3d9::recording::Call> unlocks = recorder.CallsOf("Unlock");
    if (unlocks.empty()) return quads;
    const std::vector<BYTE>& bytes = unlocks.back().data;
    const float halfWidth = static_cast<float>(core.m_uiBackBufferWidth) / 2;
    const float halfHeight = static_cast<float>(core.m_uiBackBufferHeight) / 2;
    auto position = [&](size_t vertex, int axis) {
        float value = 0;
        std::memcpy(&value, &bytes[vertex * vorlak::Font::kVertexSize + 4 * static_cast<size_t>(axis)], 4);
        return value + (axis == 0 ? halfWidth : halfHeight) + 0.5f;
    };
    for (size_t quad = 0; quad < count && (quad + 1) * 6 * vorlak::Font::kVertexSize <= bytes.size(); ++quad) {
        // Vertex 0 is left-bottom, 1 left-top, 2 right-bottom.
        const size_t first = quad * 6;
        quads.push_back({position(first, 0), position(first + 1, 1), position(first + 2, 0), position(first, 1)});
    }
    return quads;
}
