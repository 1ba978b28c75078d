/*
 * Turns the validator's printed report into a Report and then judges it. parseReport walks the
 * lines once, keeping two pieces of state: a header being gathered over several lines, and the
 * last test, which takes every line until its closing line sets its status. Lines outside any test
 * become result lines, test headers, teardown failures or stray errors; all others, such as
 * separators and suite names, are dropped. checkReport walks the tests, counts passes and
 * failures, and allows only the single empty-program-name failure of "Scan Programs". It then adds
 * report-wide checks and returns one text per problem, in a fixed order.
 */
#include "ValidatorReport.h"

#include <regex>

namespace tarnwick::validator
{

namespace
{
bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

bool endsWith (std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr (text.size() - suffix.size()) == suffix;
}

// Ends each line at '\n' and drops one trailing '\r', so "a\r\nb\n" gives "a" and "b". A final
// newline adds no empty line, but blank lines inside are kept. The views point into text, which
// must outlive them.
std::vector<std::string_view> splitLines (std::string_view text)
{
    std::vector<std::string_view> lines;

    while (! text.empty())
    {
        const auto end = text.find ('\n');
        auto line = text.substr (0, end);

        if (endsWith (line, "\r"))
            line.remove_suffix (1);

        lines.push_back (line);

        if (end == std::string_view::npos)
            break;

        text.remove_prefix (end + 1);
    }

    return lines;
}

/** Lines that the validator prints on its error stream outside a test: a module that does not load,
    a second compatibility class, a compatibility class that cannot be created or answered, a custom
    test component that cannot be loaded. */
bool isStrayError (std::string_view line)
{
    return startsWith (line, "ERROR") || startsWith (line, "Error") || startsWith (line, "Invalid Module")
        || startsWith (line, "Could not create") || startsWith (line, "Failed to");
}

/** The text between the brackets of a test's header line(s). Test names may hold ": " themselves
    ("In: Stereo: 2 Channels, Out: Stereo: 2 Channels"), so a description is not split off here. */
std::string nameFromHeader (const std::string& header)
{
    // Expects a header of at least two characters that begins with '[' and ends with ']'. For
    // example, "[Scan Buses]" gives "Scan Buses"; a multi-line header keeps its inner line breaks.
    return header.substr (1, header.size() - 2);
}

void startTest (Report& report, std::string name)
{
    TestOutcome test;
    test.name = std::move (name);
    report.tests.push_back (std::move (test));
}

/** "Scan Programs" prints "[Scan Programs]", or "[Scan Programs: description]" when it describes itself. */
bool isScanPrograms (const std::string& name)
{
    return name == "Scan Programs" || startsWith (name, "Scan Programs: ");
}
} // namespace

Report parseReport (std::string_view text)
{
    // Both counts must be digits only, so a line with any other wording is not a result line.
    static const std::regex resultLine { R"(^Result: (\d+) tests passed, (\d+) tests failed$)" };

    Report report;
    std::string header;
    bool inHeader = false;

    for (const auto line : splitLines (text))
    {
        if (inHeader)
        {
            // A header split over several lines is rejoined with '\n' until a line ends in ']'.
            header.append ("\n").append (line);

            if (endsWith (line, "]"))
            {
                inHeader = false;
                startTest (report, nameFromHeader (header));
            }

            continue;
        }

        // While the last test is running, every line belongs to it. A line starting with '[' or a
        // result line here is therefore stored as a message, not read as a new header or as
        // counts.
        if (! report.tests.empty() && report.tests.back().status == TestOutcome::Status::running)
        {
            auto& test = report.tests.back();

            if (line == "[Succeeded]")
                test.status = TestOutcome::Status::passed;
            else if (line == "[XXXXXXX Failed]")
                test.status = TestOutcome::Status::failed;
            else if (line == "Failed to setup test!")
                test.status = TestOutcome::Status::setupFailed;
            else if (startsWith (line, "ERROR: "))
                test.errors.emplace_back (line.substr (7));
            else if (! line.empty())
                test.messages.emplace_back (line);

            continue;
        }

        std::match_results<std::string_view::const_iterator> match;

        // Marks the most recent test, whatever its status; if no test has started yet, the line is
        // dropped.
        if (line == "Failed to teardown test!" && ! report.tests.empty())
        {
            report.tests.back().teardownFailed = true;
        }
        else if (std::regex_match (line.begin(), line.end(), match, resultLine))
        {
            // Each result line is counted and overwrites the earlier counts, which lets
            // checkReport reject a report with no result line or with several.
            ++report.resultLines;
            report.reportedPassed = std::stoi (match[1].str());
            report.reportedFailed = std::stoi (match[2].str());
        }
        else if (startsWith (line, "["))
        {
            header = std::string (line);
            inHeader = ! endsWith (line, "]");

            if (! inHeader)
                startTest (report, nameFromHeader (header));
        }
        else if (isStrayError (line))
        {
            report.strayErrors.emplace_back (line);
        }
    }

    // A report cut off inside a header still yields its test. Closing the header with ']' lets the
    // name be stripped cleanly, and the test stays running, so it is reported as unfinished.
    if (inHeader)
        startTest (report, nameFromHeader (header + "]"));

    return report;
}

std::vector<std::string> checkReport (const Report& report)
{
    using Status = TestOutcome::Status;

    static const std::regex emptyProgramName { R"(^Programlist 000->Program 000: has no name!!!$)" };
    static const std::regex singleProgramList { R"(^Info:  Programlist 000 \(id=-?\d+\):  ".*" \(1 programs\)\.$)" };

    std::vector<std::string> problems;

    if (report.resultLines != 1)
        problems.push_back ("expected one \"Result:\" line, found " + std::to_string (report.resultLines)
                            + " (the validator did not finish, or tested more than one module)");

    int passed = 0, failed = 0;
    bool scannedPrograms = false;

    for (const auto& test : report.tests)
    {
        const auto label = "[" + test.name + "] ";

        if (test.teardownFailed)
            problems.push_back (label + "failed to tear down");

        // Tests that are still running or failed to set up count as neither passed nor failed, so
        // they also make the totals differ from the validator's.
        switch (test.status)
        {
            case Status::running:
                problems.push_back (label + "did not finish");
                break;

            case Status::setupFailed:
                problems.push_back (label + "failed to set up");
                break;

            case Status::passed:
                ++passed;
                break;

            case Status::failed:
            {
                ++failed;

                // The failure is tolerated only when its single error is the empty name of program
                // 000 in list 000; any second error rejects the test.
                const auto onlyEmptyProgramName = isScanPrograms (test.name)
                                               && test.errors.size() == 1
                                               && std::regex_match (test.errors.front(), emptyProgramName);

                if (! onlyEmptyProgramName)
                {
                    std::string text = label + "failed";

                    for (const auto& error : test.errors)
                        text += "\n    ERROR: " + error;

                    problems.push_back (text);
                    // This break leaves the switch, so a plain failure skips the program-list
                    // check below.
                    break;
                }

                bool oneProgram = false;

                // Any message may show the list, but its program count must be exactly 1.
                for (const auto& message : test.messages)
                    oneProgram = oneProgram || std::regex_match (message, singleProgramList);

                if (! oneProgram)
                    problems.push_back (label + "failed on an empty program name, but the report does not show one list with a single program");

                break;
            }
        }

        // Counts the test whether it passed or failed.
        scannedPrograms = scannedPrograms || isScanPrograms (test.name);
    }

    if (! scannedPrograms)
        problems.push_back ("the report holds no \"Scan Programs\" test");

    if (passed == 0)
        problems.push_back ("no test passed");

    // reportedFailed is set together with reportedPassed, so testing the first covers both
    // dereferences. For example, the validator counting 2 failed against one listed failure means
    // a failure occurred outside the listed tests.
    if (report.reportedPassed && (*report.reportedPassed != passed || *report.reportedFailed != failed))
        problems.push_back ("the validator counted " + std::to_string (*report.reportedPassed) + " passed and "
                            + std::to_string (*report.reportedFailed) + " failed, the report shows "
                            + std::to_string (passed) + " passed and " + std::to_string (failed)
                            + " failed (a failure outside the listed tests)");

    for (const auto& error : report.strayErrors)
        problems.push_back ("error outside the tests: " + error);

    return problems;
}

} // namespace tarnwick::validator
