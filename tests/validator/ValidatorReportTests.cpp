// The rule that the validator test applies, checked on reports in the validator's own format.

#include "ValidatorReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnwick::validator;

namespace
{
// Separator lines start with '-' and match no rule of the parser, so they are dropped.
const std::string separator = "-------------------------------------------------------------\n";

std::string block (const std::string& name, const std::vector<std::string>& lines, const std::string& closing)
{
    // The Info banner line becomes a message of the test, not an error.
    std::string text = "[" + name + "]\nInfo:  ===" + name + " ====================================\n";

    for (const auto& line : lines)
        text += line + "\n";

    // The blank line after the closing line is ignored, because the test is no longer running.
    return text + closing + "\n\n";
}

std::string passing (const std::string& name) { return block (name, {}, "[Succeeded]"); }

// This has exactly the shape checkReport tolerates: one error naming the empty program, and one
// list line showing 1 program.
const std::string emptyNameScan = block ("Scan Programs",
                                         { "Info:  Programlist 000 (id=1886548852):  \"Factory Presets\" (1 programs).",
                                           "ERROR: Programlist 000->Program 000: has no name!!!" },
                                         "[XXXXXXX Failed]");

// The counts given here must equal the listed passes and failures, unless a case is meant to show
// a mismatch.
std::string result (int passed, int failed)
{
    return separator + "Result: " + std::to_string (passed) + " tests passed, " + std::to_string (failed)
         + " tests failed\n" + separator;
}

/** The head of a real report, then the given tests and closing lines. */
std::string report (const std::string& body)
{
    // None of these head lines starts with '[' or an error prefix, so the parser drops them all.
    return "* Loading module...\n\n\t/x/Tarnwick.vst3\n\n* Scanning classes...\n\n  Factory Info:\n\tvendor = Brevoxa\n\n"
           "* Running tests...\n\n"
         + separator + "TestSuite : Brevoxa Tarnwick\n" + separator + "\n" + separator + "TestSuite : General Tests\n"
         + separator + "\n" + body;
}

// The second name holds colons, to show that names are not split at ": ".
const std::string twoPassing = passing ("Scan Buses") + passing ("In: Stereo: 2 Channels, Out: Stereo: 2 Channels");
// Starts with "Warning:", which isStrayError does not match, so it is ignored outside tests.
const std::string compatibilityWarning = "Warning: The module contains a moduleinfo.json file and the module factory "
                                         "exports a IPluginCompatibility class. The moduleinfo.json one is preferred.\n";

struct Case
{
    const char* label;
    std::string text;
    bool accepted;
    const char* problemPart; // a part of the first problem's text when rejected
};
} // namespace

TEST (ValidatorReport, RuleAcceptsOnlyTheEmptyProgramName)
{
    // Each rejected case names text from the first problem, so the order in which checkReport adds
    // problems matters. "no test ran" meets the missing Scan Programs before "no test passed", and
    // "the module does not load" meets the result-line count before its stray "Invalid Module!"
    // error. The Windows case puts '\r' before every '\n'.
    const Case cases[] = {
        { "the expected report", report (twoPassing + emptyNameScan + compatibilityWarning + result (2, 1)), true, "" },
        { "Windows line ends", [] { auto t = report (twoPassing + emptyNameScan + result (2, 1)); std::string c; for (auto ch : t) { if (ch == '\n') c += '\r'; c += ch; } return c; }(), true, "" },
        { "every test passes", report (twoPassing + passing ("Scan Programs") + result (3, 0)), true, "" },
        { "another test fails",
          report (twoPassing + emptyNameScan + block ("Process Test", { "ERROR: output is not silent" }, "[XXXXXXX Failed]") + result (2, 2)),
          false, "[Process Test] failed" },
        { "a test whose name holds colons fails",
          report (passing ("Scan Buses") + block ("In: Mono: 1 Channels, Out: Mono: 1 Channels", {}, "[XXXXXXX Failed]") + emptyNameScan + result (1, 2)),
          false, "[In: Mono: 1 Channels, Out: Mono: 1 Channels] failed" },
        { "Scan Programs fails for a nameless program list",
          report (twoPassing + block ("Scan Programs", { "ERROR: Programlist 000 (id=1886548852): No name!!!" }, "[XXXXXXX Failed]") + result (2, 1)),
          false, "[Scan Programs] failed" },
        { "Scan Programs fails for the empty name and something else",
          report (twoPassing + block ("Scan Programs", { "Info:  Programlist 000 (id=1):  \"Factory Presets\" (1 programs).", "ERROR: Programlist 000->Program 000: has no name!!!", "ERROR: More than 1 programChange Parameter (2) without support of IUnitInfo!!!" }, "[XXXXXXX Failed]") + result (2, 1)),
          false, "[Scan Programs] failed" },
        { "the empty name in a list of two programs",
          report (twoPassing + block ("Scan Programs", { "Info:  Programlist 000 (id=1):  \"Factory Presets\" (2 programs).", "ERROR: Programlist 000->Program 000: has no name!!!" }, "[XXXXXXX Failed]") + result (2, 1)),
          false, "single program" },
        { "a failure counted outside the tests (compatibility class)",
          report (twoPassing + emptyNameScan + result (2, 2)), false, "counted 2 passed and 2 failed" },
        { "a stray error line",
          report (twoPassing + emptyNameScan + "Error: Call to IPluginCompatiblity::getCompatibilityJSON (IBStream*) failed\n" + result (2, 1)),
          false, "error outside the tests" },
        { "the validator stops inside a test",
          report (twoPassing + "[Process Test]\nInfo:  ===Process Test ====\n"), false, "expected one \"Result:\" line" },
        { "a test fails to set up",
          report (twoPassing + emptyNameScan + block ("Suspend/Resume", {}, "Failed to setup test!") + result (2, 1)),
          false, "[Suspend/Resume] failed to set up" },
        { "a test fails to tear down",
          report (passing ("Scan Buses") + "Failed to teardown test!\n\n" + emptyNameScan + result (1, 1)),
          false, "[Scan Buses] failed to tear down" },
        { "the module does not load", "* Loading module...\n\n\t/x/Tarnwick.vst3\n\nInvalid Module!\nCould not load\n", false, "expected one \"Result:\" line" },
        { "no Scan Programs test ran", report (twoPassing + result (2, 0)), false, "no \"Scan Programs\"" },
        { "no test ran", report (result (0, 0)), false, "no \"Scan Programs\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto problems = checkReport (parseReport (c.text));

        if (c.accepted)
        {
            // The streamed front() is evaluated only when the expectation fails, which is when
            // problems is non-empty.
            EXPECT_TRUE (problems.empty()) << problems.front();
        }
        else
        {
            // On an empty list ASSERT_FALSE returns from the test, so front() below is not
            // reached.
            ASSERT_FALSE (problems.empty());
            EXPECT_NE (problems.front().find (c.problemPart), std::string::npos) << problems.front();
        }
    }
}

TEST (ValidatorReport, ReadsTestsAndTheResultLine)
{
    // Expects three tests, with the warning line dropped and exactly one result line read.
    const auto parsed = parseReport (report (twoPassing + emptyNameScan + compatibilityWarning + result (2, 1)));

    ASSERT_EQ (parsed.tests.size(), 3u);
    EXPECT_EQ (parsed.tests[0].name, "Scan Buses");
    EXPECT_EQ (parsed.tests[1].name, "In: Stereo: 2 Channels, Out: Stereo: 2 Channels");
    EXPECT_EQ (parsed.tests[2].name, "Scan Programs");
    EXPECT_EQ (parsed.tests[0].status, TestOutcome::Status::passed);
    EXPECT_EQ (parsed.tests[2].status, TestOutcome::Status::failed);
    // Both Info lines of the Scan Programs block went to its messages, so only the empty-name line
    // is an error.
    ASSERT_EQ (parsed.tests[2].errors.size(), 1u);
    EXPECT_EQ (parsed.tests[2].errors[0], "Programlist 000->Program 000: has no name!!!");
    EXPECT_EQ (parsed.resultLines, 1);
    EXPECT_EQ (parsed.reportedPassed, 2);
    EXPECT_EQ (parsed.reportedFailed, 1);
    EXPECT_TRUE (parsed.strayErrors.empty());
}
