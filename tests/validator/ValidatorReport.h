#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::validator
{

/** One test of a validator report: its name, how it ended and the messages it printed. */
struct TestOutcome
{
    enum class Status
    {
        running,    // no closing line was found (the validator stopped inside the test)
        passed,
        failed,
        setupFailed
    };

    std::string name; // the text between the header's brackets
    Status status = Status::running;
    bool teardownFailed = false;
    std::vector<std::string> errors;   // "ERROR: " lines, without the prefix
    std::vector<std::string> messages; // every other line between the header and the closing line
};

/** What the validator printed for one module, read from its standard output. */
struct Report
{
    std::vector<TestOutcome> tests;
    std::vector<std::string> strayErrors; // error lines printed outside any test
    int resultLines = 0;
    std::optional<int> reportedPassed;
    std::optional<int> reportedFailed;
};

/** Reads the validator's report.

    Each test is printed as "[Name]" or "[Name: description]", then its "Info:  " and "ERROR: " lines,
    then "[Succeeded]", "[XXXXXXX Failed]" or "Failed to setup test!"; "Failed to teardown test!"
    may follow. Suites are introduced by separator lines and "TestSuite : name". The run closes with
    "Result: N tests passed, M tests failed" between two separator lines.
*/
Report parseReport (std::string_view text);

/** Applies this plug-in's rule to a report: every test passes, except "Scan Programs", which may
    fail only because the single program of the single program list has an empty name. Returns one
    text per violation; an empty list accepts the report.
*/
std::vector<std::string> checkReport (const Report& report);

} // namespace tarnwick::validator
