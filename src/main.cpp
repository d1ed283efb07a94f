// fsnap: keeps timestamped snapshots of files.
//
//   fsnap FILE   copies FILE to _FILE/<stamp>_FILE
//   fsnap init   creates (or empties) the watch list "._"
//   fsnap        snapshots every file the watch list names
//
// The driver works in the current directory through relative paths built by
// plain concatenation. Failures go to standard error, one line each, and the
// run goes on; the exit status says whether everything succeeded.
#include <string>
#include <system_error>
#include <vector>

#include "files/files.hpp"
#include "platform/platform.hpp"
#include "stamp.hpp"

namespace {

using namespace fsnap;

const std::string watchList = "._";

void report(const std::string& what, const std::error_code& ec) {
    platform::writeErr("fsnap: " + what + ": " + ec.message() + "\n");
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Takes one snapshot of the file name; false when it could not be made.
bool snapshot(const std::string& name) {
    const SnapshotTarget target{"./" + name, ".", "_" + name, name};
    const StampClock clock = [](bool later) { return later ? dateTimeNextSecond() : dateTimeNow(); };
    const auto failure = takeSnapshot(target, clock);
    if (!failure) return true;
    if (failure->side == SnapshotFailure::Side::folder)
        report("cannot make snapshot folder " + quoted(target.folder), failure->error);
    else
        report("cannot snapshot " + quoted(name), failure->error);
    return false;
}

// Snapshots every name in the watch list, in order, announcing each first.
bool snapshotWatchList() {
    std::error_code readError;
    const std::vector<std::string> names = readLines(watchList, readError);
    bool ok = true;
    if (readError) {
        report("cannot read watch list " + quoted(watchList), readError);
        ok = false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Progress goes out in one unbuffered write before the snapshot
        // starts; a reader that went away is no reason to stop.
        platform::writeOut(std::to_string(i) + " " + names[i] + "\n");
        ok = snapshot(names[i]) && ok;
    }
    return ok;
}

bool initWatchList() {
    if (auto ec = writeLines({}, watchList)) {
        report("cannot write watch list " + quoted(watchList), ec);
        return false;
    }
    return true;
}

bool run(const std::vector<std::string>& args) {
    // A command line without even the program's name counts as no argument.
    if (args.size() <= 1) return snapshotWatchList();
    const std::string& arg = args[1];
    if (arg == "init") return initWatchList();
    return snapshot(arg);
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    return run(platform::arguments(argc, argv)) ? 0 : 1;
}
