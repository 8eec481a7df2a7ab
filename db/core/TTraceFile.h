// A buffered, append-only text log (the base check writes its log with
// it). Text gathers in a 64 KB buffer and is appended to the file when the
// buffer is full or written out; write failures are never reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vqdb {

class TTraceFile {
public:
    static constexpr std::uint32_t kBufferSize = 65536;
    static constexpr std::size_t kMaxNameLength = 254;

    // Enabled, with the default diagnostic log (in the private temporary
    // folder) as its file.
    TTraceFile();
    ~TTraceFile() { Close(); }
    TTraceFile(const TTraceFile&) = delete;
    TTraceFile& operator=(const TTraceFile&) = delete;

    // Names of more than 254 characters are ignored.
    void SetFileName(std::string_view name);
    const std::string& FileName() const { return name_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    // Appends the text when enabled and when it fits the buffer at all,
    // writing the buffer out first when the text would not fit behind it.
    void Write(const char* text, std::uint32_t length);
    void Write(std::string_view text) { Write(text.data(), static_cast<std::uint32_t>(text.size())); }
    // Carriage return and line feed.
    void NewLine() { Write("\r\n", 2); }
    // A line end, then the text: each entry starts on a new line.
    void WriteLine(std::string_view text) {
        NewLine();
        Write(text);
    }
    // Appends the buffered bytes to the file (created when missing) and
    // empties the buffer; nothing happens with nothing buffered.
    void WriteOut();
    // Writes out and frees the buffer; nothing is buffered afterwards.
    void Release();
    void Close() { Release(); }

private:
    std::unique_ptr<char[]> buffer_;
    std::string name_;
    std::uint32_t used_ = 0;
    bool enabled_ = true;
};

}  // namespace vqdb
