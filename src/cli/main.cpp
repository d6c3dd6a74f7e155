#include <iostream>

#include "app/platform.hpp"
#include "cli/cli.hpp"

int main(int argc, char** argv) {
    app::platform::disableCoreDumps();  // keys read from standard input never reach a core file
    std::ios::sync_with_stdio(false);
    // Unbuffered: a key read from standard input lands only in buffers the program wipes.
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    return cli::run(std::move(args), std::cin, std::cout, std::cerr);
}
