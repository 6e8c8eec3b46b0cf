#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "os/LastError.h"
#include "os/Resources.h"
#include "ui/EmbeddedResources.h"
#include "ui/MessageBoxService.h"
#include "ui/TestSupport.h"

// Headless windows, the program's pictures, and message boxes kept instead of
// shown (until a test lets them go to the log).
class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::ui::testing::UseOffscreenVideo(); }

    // Every test starts with all pictures in place.
    void SetUp() override { plat::ui::RegisterEmbeddedResources(); }

    // Leaves picture resources without data, as if they had not been linked.
    static void RemovePictures(std::initializer_list<WORD> bitmapIds) {
        for (const WORD id : bitmapIds) plat::os::RegisterResource(std::to_string(id), "BITMAP", nullptr, 0);
    }

    static void RemoveIcon() {
        plat::os::RegisterResource(std::to_string(plat::ui::kProgramIconId), "ICON", nullptr, 0);
    }

    // The system's sentence for an error code, without its line break.
    static std::string Sentence(uint32_t code) {
        char text[256] = {};
        plat::os::SystemMessage(code, text, sizeof text);
        std::string sentence(text);
        return sentence.substr(0, sentence.find("\r\n"));
    }

    std::optional<plat::ui::MessageBoxRecorder> m_boxes{std::in_place};
};
