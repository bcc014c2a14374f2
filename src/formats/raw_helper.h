#pragma once

#include "formats/raw_preview.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

class ChildProcess;

// LibRaw reads the camera's raw files in a helper process of its own (the program pelamira-raw),
// not in the window's: a file that makes the library fail hard (it has overflowed buffers on
// crafted files, which ends the process) then costs that process and one photo shown as broken,
// not the user's session. The helper answers one request after another over its standard input
// and output; whatever it sends is checked as any file from outside would be.

// The helper's side: answers requests from `in` on `out` until `in` ends. Returns the exit status.
int serveRawRequests(int in, int out);

// The program's side: one helper process for one reader (one thread), started when first needed
// and again after it ended or was ended.
class RawHelperClient {
public:
    explicit RawHelperClient(std::string program);
    ~RawHelperClient();
    RawHelperClient(const RawHelperClient&) = delete;
    RawHelperClient& operator=(const RawHelperClient&) = delete;

    // As RawReader::read(); a helper that ends without an answer (the file broke LibRaw), says
    // nonsense or stays silent for a minute makes the photo a broken one ("JPEG error"). A cancel
    // ends the helper at once. Nullopt when the helper cannot be started at all.
    std::optional<bool> read(const std::string& path, RawPicture& picture, const std::atomic<bool>* cancelled);
    // As RawReader::facts(); outer nullopt when the helper cannot be started.
    std::optional<std::optional<RawFacts>> facts(const std::string& path);

    // The helper's process id while one runs (tests), else -1.
    int helperPid() const;

private:
    bool ensureStarted();
    std::string program_;
    std::unique_ptr<ChildProcess> child_;
};

} // namespace pelamira
