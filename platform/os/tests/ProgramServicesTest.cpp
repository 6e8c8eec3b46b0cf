/*
 * Tests several process-wide services. Resources are registered under an id and type and found by
 * exact match; a registration under the same key replaces the earlier one, and data given as a
 * function are made on lookup. Debug output reaches stderr only when the environment variable is
 * exactly "1". Log lines go to stderr until a sink is set, and return there once the previous sink
 * is restored.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/DebugOutput.h"
#include "os/LastError.h"
#include "os/LogSink.h"
#include "os/Resources.h"
#include "os/TestSupport.h"

using plat::os::testing::ScopedEnvironment;

namespace {

TEST(Resources, AreFoundByIdAndType) {
    static const char kPicture[] = "picture bytes";
    static const char kReplacement[] = "other";
    // The size includes the terminating NUL, since sizeof counts the whole array.
    plat::os::RegisterResource("7121", "IMAGE", kPicture, sizeof kPicture);

    auto found = plat::os::FindResource("7121", "IMAGE");
    ASSERT_TRUE(found);
    // The pointer itself is compared: FindResource returns the registered address, not a copy.
    EXPECT_EQ(found->data, kPicture);
    EXPECT_EQ(found->size, sizeof kPicture);

    // The wrong type, the wrong id, and the right type in other case must all miss, so both key
    // parts are matched case-sensitively.
    for (const auto& [id, type] : {std::pair{"7121", "BITMAP"}, std::pair{"7122", "IMAGE"}, std::pair{"7121", "image"}}) {
        // The last error is cleared first, so the check below proves FindResource set it.
        plat::os::SetLastError(0);
        EXPECT_FALSE(plat::os::FindResource(id, type)) << id << " " << type;
        EXPECT_EQ(plat::os::LastError(), plat::os::kErrorResourceNameNotFound);
    }
    char text[256];
    ASSERT_TRUE(plat::os::SystemMessage(plat::os::kErrorResourceNameNotFound, text, sizeof text));
    // A missing resource reads like a missing file: its message is strerror(ENOENT).
    EXPECT_EQ(std::string(text), std::string(strerror(ENOENT)) + "\r\n");

    plat::os::RegisterResource("7121", "IMAGE", kReplacement, sizeof kReplacement);
    found = plat::os::FindResource("7121", "IMAGE");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, kReplacement);
}

// Data registered as a function are made only when the resource is found,
// and found as the function gives them.
TEST(Resources, DataRegisteredAsAFunctionAreMadeWhenFound) {
    static const char kPicture[] = "drawn picture";
    int made = 0;
    plat::os::RegisterResource("7123", "IMAGE", [&] {
        ++made;
        return plat::os::ResourceData{kPicture, sizeof kPicture};
    });
    // Registering alone does not call the function.
    EXPECT_EQ(made, 0);
    const auto found = plat::os::FindResource("7123", "IMAGE");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, kPicture);
    EXPECT_EQ(found->size, sizeof kPicture);
    // One lookup calls the function exactly once.
    EXPECT_EQ(made, 1);
    // The function refers to this test's counter: plain data replace it.
    plat::os::RegisterResource("7123", "IMAGE", kPicture, 0);
}

TEST(DebugOutput, GoesToStderrOnlyWhenSwitchedOn) {
    struct Case {
        const char* setting;
        const char* shown;
    } cases[] = {{"1", "debug text"}, {nullptr, ""}, {"0", ""}, {"yes", ""}, {"11", ""}};
    for (const Case& c : cases) {
        // A null value unsets the variable, and the previous value comes back when the scope ends
        // after each case.
        ScopedEnvironment environment("GROPFEL_DEBUG_OUTPUT", c.setting);
        ::testing::internal::CaptureStderr();
        plat::os::WriteDebugOutput("debug text");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.shown) << (c.setting ? c.setting : "unset");
    }
}

TEST(LogSink, LinesGoToStderrUntilASinkIsGiven) {
    ::testing::internal::CaptureStderr();
    plat::os::WriteLogLine("first");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first\n");

    // The lambda has no capture so it can convert to the LogSink function pointer; the text it
    // collects therefore has to be static.
    static std::string s_seen;
    const plat::os::LogSink previous = plat::os::SetLogSink([](const char* line) { s_seen += line; });
    ::testing::internal::CaptureStderr();
    plat::os::WriteLogLine("second");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s_seen, "second");

    // Restoring the sink returned earlier sends lines back to stderr, as the "third" check shows.
    plat::os::SetLogSink(previous);
    ::testing::internal::CaptureStderr();
    plat::os::WriteLogLine("third");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "third\n");
}

}  // namespace
