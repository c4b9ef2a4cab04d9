// The page files of finished jobs, kept for the next: a few, and none that
// a long page made large.
#include "printerapp/pagefiles.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

// As many as jobs usually print at once; more are closed.
constexpr size_t kKeptFiles = 4;
// A file that held a longer page gives its room back before it is kept.
constexpr off_t kKeptBytes = 16 << 20;

struct Kept {
    std::mutex mutex;
    std::vector<std::unique_ptr<PageFile>> files;
};

Kept& KeptFiles()
{
    static Kept kept;
    return kept;
}

}  // namespace

PageFile* KeptPageFile::Take(const std::string& directory)
{
    {
        Kept& kept = KeptFiles();
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (!kept.files.empty()) {
            file_ = std::move(kept.files.back());
            kept.files.pop_back();
            return file_.get();
        }
    }
    auto made = std::make_unique<PageFile>();
    if (made->Open(directory) != 0)
        return nullptr;
    file_ = std::move(made);
    return file_.get();
}

KeptPageFile::~KeptPageFile()
{
    if (file_ == nullptr)
        return;
    file_->Restart();
    if (file_->HighWater() > kKeptBytes && !file_->Shrink())
        return;  // closed: a file that cannot be emptied is not kept
    Kept& kept = KeptFiles();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.files.size() < kKeptFiles)
        kept.files.push_back(std::move(file_));
}
