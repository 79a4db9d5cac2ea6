#include "paths_tool/PathsTool.h"

int main (int argc, char* argv[])
{
    // File names are passed on as the bytes the shell gave us.
    std::vector<std::string> arguments;

    for (int i = 1; i < argc; ++i)
        arguments.emplace_back (argv[i]);

    return orvo::PathsTool::run (arguments);
}
