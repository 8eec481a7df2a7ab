// Helpers of the version-4 tree tests: whole files, a display that records
// what it is told (and can ask for a stop), and scans into lists.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "trees/TByteTree.h"
#include "trees/TPath4.h"
#include "trees/TTreeDisplay.h"

namespace vqtrees::testing {

using Bytes = std::vector<uint8_t>;

// A name that cannot be opened gives an empty list, the same result as an empty file, because the
// stream's state is not reported.
inline Bytes ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& name, const Bytes& bytes) {
    // Binary mode keeps newline bytes as they are, and trunc drops older contents, so the file
    // holds exactly the given bytes.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Key(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class TRecordingDisplay : public TTreeDisplay {
public:
    explicit TRecordingDisplay(int32_t step = 0, int32_t stopAfter = 0) : stopAfter_(stopAfter) {
        progressStep_ = step;
    }
    void LogLine(const std::string& line) override { lines.push_back(line); }
    void ShowProgress(int32_t done, int32_t total) override { progress.emplace_back(done, total); }
    void Tick() override {
        // With stopAfter 3 the third tick sets abortValue_ to 1, and later ticks set it again.
        // With 0 nothing is counted and no stop is asked for.
        if (stopAfter_ > 0 && ++ticks_ >= stopAfter_) abortValue_ = 1;
    }
    bool Saw(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
    std::vector<std::pair<int32_t, int32_t>> progress;

private:
    int32_t stopAfter_;
    int32_t ticks_ = 0;
};

// Every (key, first data bytes) of a scan.
inline std::vector<std::pair<Bytes, Bytes>> ScanAll(TPath4& path) {
    std::vector<std::pair<Bytes, Bytes>> out;
    // First decides whether the loop is entered at all, so a scan that finds no first entry
    // returns an empty list.
    for (bool ok = path.First(); ok; ok = path.Next()) {
        const uint8_t* d = path.Data();
        // Key and data are copied into the list, so the entries stay valid when Next moves the
        // path on. A null data pointer is recorded as empty data; otherwise DataSize bytes are
        // taken.
        out.emplace_back(Bytes(path.KeyBytes(), path.KeyBytes() + path.KeyBytesLength()),
                         d ? Bytes(d, d + path.Tree().DataSize()) : Bytes());
    }
    return out;
}

}  // namespace vqtrees::testing
