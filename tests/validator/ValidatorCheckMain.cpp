// Runs Steinberg's validator on the built bundle and applies this plug-in's rule to its report.
// The validator's own exit code is not used: it is non-zero whenever any test fails, and the
// plug-in's single program is meant to have an empty name, which "Scan Programs" reports.

#include "ValidatorReport.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace
{
std::string shellQuoted (const std::string& text)
{
    std::string quoted = "'";

    for (const auto c : text)
        quoted += (c == '\'') ? std::string ("'\\''") : std::string (1, c);

    return quoted + "'";
}

bool runAndCapture (const std::string& command, std::string& output, int& status)
{
    auto* pipe = popen (command.c_str(), "r");

    if (pipe == nullptr)
        return false;

    char buffer[4096];

    for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
        output.append (buffer, n);

    status = pclose (pipe);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <validator> <bundle.vst3>\n";
        return 2;
    }

    const auto command = shellQuoted (argv[1]) + " " + shellQuoted (argv[2]) + " 2>&1";
    std::string output;
    int status = 0;

    if (! runAndCapture (command, output, status))
    {
        std::cerr << "could not run " << command << "\n";
        return 1;
    }

    std::cout << output << "\n(validator exit status " << status << ")\n\n";

    const auto problems = tarnwick::validator::checkReport (tarnwick::validator::parseReport (output));

    if (problems.empty())
    {
        std::cout << "Validator report accepted: every test passed except the expected \"Scan Programs\" empty program name.\n";
        return 0;
    }

    std::cout << "Validator report rejected:\n";

    for (const auto& problem : problems)
        std::cout << "  - " << problem << "\n";

    return 1;
}
