// SPDX-License-Identifier: MIT
#include "cli.hpp"

namespace fsnap {

Command readCommandLine(const std::vector<std::string>& args) {
    using Mode = Command::Mode;
    if (args.size() <= 1) return {Mode::watchList, {}};
    const std::string& first = args[1];
    if (first == "init") return {Mode::init, {}};
    if (first == "--help") return {Mode::help, {}};
    if (first == "--version") return {Mode::version, {}};
    if (first == "--") {
        if (args.size() == 2) return {Mode::noNames, {}};
        return {Mode::names, {args.begin() + 2, args.end()}};
    }
    return {Mode::names, {args.begin() + 1, args.end()}};
}

std::string_view usageText() {
    return "Usage: fsnap FILE...      snapshot each FILE, in order\n"
           "       fsnap              snapshot every file named in the watch list \"._\"\n"
           "       fsnap init         create the watch list \"._\" here (or empty it)\n"
           "       fsnap -- FILE...   snapshot each FILE, even one named \"init\" or \"-x\"\n"
           "\n"
           "A snapshot of DIR/FILE goes to DIR/_FILE/YY.MM.DD.hh.mm.ss_FILE, beside the\n"
           "file, stamped with the local time and the year counted 543 ahead. The watch\n"
           "list holds one file name per line, relative to the current directory; fsnap\n"
           "prints \"N NAME\" for each entry before its snapshot.\n"
           "\n"
           "Options, recognised only as the first argument:\n"
           "  --help     print this text\n"
           "  --version  print fsnap's version\n"
           "  --         take every argument after it as a file name\n"
           "\n"
           "Exit status: 0 when everything succeeded, 1 when anything failed (each\n"
           "failure is one line on standard error).\n"
           "\n"
           "See fsnap(1) for more.\n";
}

}  // namespace fsnap
