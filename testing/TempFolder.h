// A private temporary folder for a test or benchmark: made with mkdtemp
// (mode 0700) below $TMPDIR or /tmp, removed with its contents at the end.
#pragma once

#include <string>
#include <string_view>

namespace vqtesting {

class TempFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    explicit TempFolder(std::string_view prefix = "vq-test", std::string_view parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of a name inside the folder.
    std::string operator/(std::string_view leaf) const { return path_ + "/" + std::string(leaf); }

private:
    std::string path_;
};

}  // namespace vqtesting
