// ampertrace-cli: decode meter frames, or run a virtual meter.
#include "cli/cli_commands.h"

#include <iostream>

int main(int argc, char **argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ampertrace::runCli(args, std::cin, std::cout, std::cerr);
}
