// The durable, atomic snapshot copy.
#include <array>
#include <string_view>

#include "files/files.hpp"
#include "platform/platform.hpp"

namespace fsnap {
namespace {

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A hidden, freshly created file in a folder. Unless commit() is called, the
// destructor closes and removes it, so no failure leaves it behind.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (path_.empty()) return;
        file.close();
        platform::removeFile(path_);
    }

    // Creates the file under a name no other file has. The name starts with
    // "." and so can never be taken for a snapshot, whose names start with
    // the stamp's digits.
    std::error_code create(const std::string& folder) {
        static unsigned counter = 0;
        // The process's id cannot change during a run; ask for it once.
        static const std::string process = std::to_string(platform::processId());
        const std::string prefix = folder + "/.fsnap-" + process + "-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = prefix + std::to_string(counter++) + ".tmp";
            auto ec = platform::createExclusive(path, file);
            if (!ec) {
                path_ = std::move(path);
                return {};
            }
            // Only a name left behind by an earlier, killed run is worth
            // another try.
            if (ec != std::errc::file_exists) return ec;
        }
        return std::make_error_code(std::errc::file_exists);
    }

    [[nodiscard]] const std::string& path() const { return path_; }

    // The file now lives under another name; nothing is left to remove.
    void commit() { path_.clear(); }

    platform::File file;

private:
    std::string path_;
};

// Streams every byte of src into dst through a 32 KiB buffer.
std::error_code copyBytes(platform::File& src, platform::File& dst) {
    std::array<char, 32768> buffer{};
    for (;;) {
        std::size_t count = 0;
        if (auto ec = platform::read(src, buffer.data(), buffer.size(), count)) return ec;
        if (count == 0) return {};
        std::size_t written = 0;
        if (auto ec = platform::writeAll(dst, buffer.data(), count, written)) return ec;
    }
}

std::error_code copyData(platform::File& src, platform::File& dst) {
    std::error_code ec;
    switch (platform::copyInSystem(src, dst, ec)) {
        case platform::FastCopy::done:
            return {};
        case platform::FastCopy::failed:
            return ec;
        case platform::FastCopy::unsupported:
            break;
    }
    return copyBytes(src, dst);
}

}  // namespace

std::error_code copyFileContents(const std::string& src, const std::string& dst) {
    platform::File source;
    if (auto ec = platform::openForReading(src, source)) return ec;

    const std::string folder = folderOf(dst);
    {
        // Closed (and on failure removed) before the source, at the end of
        // this block.
        TemporaryFile temporary;
        if (auto ec = temporary.create(folder)) return ec;
        if (auto ec = copyData(source, temporary.file)) return ec;
        // A failed sync is final: the kernel may already have dropped the
        // dirty pages, so a second sync could report success for lost data.
        if (auto ec = platform::syncFile(temporary.file)) return ec;
        if (auto ec = temporary.file.close()) return ec;
        if (auto ec = platform::renameReplacing(temporary.path(), dst)) return ec;
        temporary.commit();
    }
    // The rename lives in the folder's entries; without this sync a power cut
    // could lose the snapshot after fsnap reported it taken.
    return platform::syncDirectory(folder);
}

}  // namespace fsnap
