/*
 * Tests CKWAssertion, a temporary whose report is made when the statement's chain of setters ends,
 * so every setter in the chain adds to the one report. The report goes to the error sink as
 * CRLF-separated lines and to the message-box sink, or to a handler given to the constructor.
 */
#include <gtest/gtest.h>

#include <string>

#include "DiagnosticsCapture.h"
#include "IO/IKWStream.h"
#include "common/CKWAssertion.h"

using namespace Kabelwurm::Assertion;

namespace {

TEST(Assertion, ReportWithoutMessageOrValues) {
    DiagnosticsCapture capture;
    CKWAssertion("x > 0").SetLocation("a.cpp", 10);
    // "<N/A>" stands in for the function when SetLocation is given none.
    EXPECT_EQ(capture.Errors(), "Assertion failed in a.cpp:10(<N/A>)\r\nExpression: 'x > 0'\r\n");
    ASSERT_EQ(capture.MessageBoxes().size(), 1u);
    const auto& box = capture.MessageBoxes()[0];
    EXPECT_EQ(box.caption, "Bramsel");
    EXPECT_EQ(box.details, "Assertion failed");
    EXPECT_EQ(box.text, "Expression: 'x > 0'\r\n File: 'a.cpp'\r\n Line: '10'\r\n Function: '<N/A>'");
    EXPECT_EQ(box.type, 2);
}

TEST(Assertion, MessageAndValuesBelongToOneReportOnly) {
    DiagnosticsCapture capture;
    // The value lies above the range of int, so the report must print it as unsigned.
    const unsigned int count = 4000000000u;
    CKWAssertion("count < limit").SetLocation("b.cpp", 7, "Load").SetMessage("bad input").AddInfo("count", count);
    EXPECT_EQ(capture.Errors(),
              "Assertion failed in b.cpp:7(Load)\r\nExpression: 'count < limit'\r\nMessage: 'bad input'\r\n"
              "Values:\r\n\tcount = '4000000000'\r\n");
    ASSERT_EQ(capture.MessageBoxes().size(), 1u);
    EXPECT_EQ(capture.MessageBoxes()[0].details, "Assertion failed: 'bad input'");

    // An assertion without a message or values shows nothing carried over from the previous one.
    CKWAssertion("second").SetLocation("c.cpp", 1);
    const std::string second = capture.Errors().substr(capture.Errors().find("Assertion failed in c.cpp"));
    EXPECT_EQ(second, "Assertion failed in c.cpp:1(<N/A>)\r\nExpression: 'second'\r\n");
    EXPECT_EQ(capture.MessageBoxes().back().details, "Assertion failed");
}

TEST(Assertion, ReportGoesToTheGivenStreamAndCustomHandler) {
    class CStringStream : public Kabelwurm::IO::CKWOStream<char> {
    public:
        int Write(const char* data, int count) override {
            text.append(data, count);
            return count;
        }
        void Close() override {}
        std::string text;
    };
    // The stream is static so that the captureless handler lambda can refer to it. It is cleared
    // because it keeps its text across runs.
    static CStringStream s_stream;
    s_stream.text.clear();
    CKWAssertion("p != 0", [](const CKWAssertionContext& context) { KWWriteAssertionReport(context, &s_stream); })
        .SetLocation("d.cpp", 3);
    // With a custom handler, the report text goes only to the stream that handler writes to.
    EXPECT_EQ(s_stream.text, "Assertion failed in d.cpp:3(<N/A>)\r\nExpression: 'p != 0'\r\n");
}

TEST(Assertion, FailingMessageBoxDoesNotEscapeTheRecord) {
    DiagnosticsCapture capture;
    // A message-box sink that throws must not let the exception leave the assertion, and the error
    // text is still written.
    Kabelwurm::Common::KWSetMessageBoxSink([](const char*, const char*, const char*, int) { throw 1; });
    EXPECT_NO_THROW(CKWAssertion("shown").SetLocation("e.cpp", 2));
    EXPECT_NE(capture.Errors().find("Expression: 'shown'"), std::string::npos);
}

}  // namespace
