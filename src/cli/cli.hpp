#pragma once
// dravolk-cli: the core's encodings, keys and chain calls on the command line.
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs one command line (without the program name). Output goes to out; an error is one line
// on err and exit status 1. An argument "-" is read from in (the safe way to pass a key).
int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cli
