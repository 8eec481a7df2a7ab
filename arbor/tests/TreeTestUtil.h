// Helpers of the version-5 tree tests: a private folder, whole files, a
// display that records what a tree reports, and insertion and search in one call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arbor/TByteTree5.h"
#include "arbor/TPath5.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"
#include "trees/TTreeDisplay.h"

namespace arbor::test {

class TempFolder : public vqtesting::TempFolder {
public:
    TempFolder() : vqtesting::TempFolder("vqtree5") {}
};

inline std::vector<uint8_t> ReadFile(const std::string& name) {
    return vqtesting::ReadBytes(name);
}

inline void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(vqtesting::WriteBytes(name, bytes)) << name;
}

class RecordingDisplay : public TTreeDisplay {
public:
    void ShowName(const std::string& text) override { names.push_back(text); }
    void ShowCount(int32_t n) override { counts.push_back(n); }
    void ShowBytes(int32_t n) override { bytes.push_back(n); }
    void LogLine(const std::string& text) override { lines.push_back(text); }
    bool Logged(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> names;
    std::vector<int32_t> counts;
    std::vector<int32_t> bytes;
    std::vector<std::string> lines;
};

// Inserts a key with its data through a path; the insertion result.
inline int Put(TPath5& path, const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    const int result = path.Insert(key.data(), static_cast<int>(key.size()));
    if (result == 0 || result == 1) path.ReplaceElementData(data.data(), static_cast<int32_t>(data.size()));
    path.Leave();
    return result;
}

// The data of a key, or nothing when it is not found.
inline bool Get(TPath5& path, const std::vector<uint8_t>& key, std::vector<uint8_t>& data) {
    if (!path.Search(key.data(), static_cast<int>(key.size()))) return false;
    data.assign(path.Data(), path.Data() + path.DataLength());
    path.Leave();
    return true;
}

}  // namespace arbor::test
