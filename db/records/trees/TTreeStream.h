// The one reader of a base's tree data (".td", laid out in
// db/records/trees/BaseTree.cpp): walks the coded stream forward node by node
// through a small window, keeps a frame per branch it is inside, and tells
// for the current node where its games start in the game list and how many
// there are. Besides the plain walk it walks straight to a node (node mode),
// lists the children of a node (children mode), peeks at one continuation
// (peek mode), counts a node's games, and walks the subtree of one node.
//
// Decoded entries: 231 branch open (then a plain 32-bit end offset, just
// past its 232, and a 32-bit game count), 232 branch close, 237 a game ends
// here (the next game-list entry), 209 a move with two more bytes, 210 and
// 212-229 a move with one more byte, 0-208 and 211 a one-byte move. Every
// other code is damage.
//
// The file is checked as it is read; what does not fit is TBException
// (Error 1020): a frame bound beyond the file, an end offset not after its
// 231, past the enclosing branch or past the file, a game count beyond the
// enclosing branch or the game list, a push beyond the bound, a stream cut
// inside an entry, an invalid code. Nothing is read outside the window or
// the file, nothing is allocated by what the file says beyond its length,
// and every jump goes forward.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TArrayFile;

class TTreeReadWindow {
public:
#ifdef VQ_DB_LEGACY
    static constexpr std::int32_t kWindowBytes = 32768;
#else
    static constexpr std::int32_t kWindowBytes = 2048;
#endif
    // A smaller window (tests) moves its edges through codes and fields.
    explicit TTreeReadWindow(std::int32_t windowBytes = kWindowBytes);
    virtual ~TTreeReadWindow() = default;

    // Offset 0, the file's length, the window loaded from 0.
    void Bind(TArrayFile& file);
#ifdef VQ_DB_LEGACY
    // The byte range [first, end) of the file, the window loaded from
    // first (an empty range: the byte before its end, the offset at end).
    void RefillRange(TArrayFile& file, std::int64_t first, std::int64_t end);
#endif
    // Loads the window at the current offset.
    void Reload();
    void Seek(std::int64_t offset);
    // The decoded code at the current offset; false at the end of the file.
    bool ReadCode(std::uint8_t& code);
    // A plain little-endian 32-bit field; false when the file ends inside it.
    bool Read32(std::uint32_t& value);
    std::int64_t Offset() const {
        return offset_;
    }
    std::int64_t Total() const {
        return total_;
    }

private:
    std::vector<std::uint8_t> buffer_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t total_ = 0;
    TArrayFile* file_ = nullptr;
};

class TTreeStream {
public:
    // Step flags.
    static constexpr std::int32_t kOpened = 1;
    static constexpr std::int32_t kClosed = 2;
    static constexpr std::int32_t kLastChild = 8;
    static constexpr std::int32_t kPeekFailed = 0x10;
    static constexpr std::int32_t kEnd = 0x10000000;
    static constexpr std::int32_t kHeaderBytes = 132;

    explicit TTreeStream(std::int32_t windowBytes = TTreeReadWindow::kWindowBytes);
    virtual ~TTreeStream();
    TTreeStream(const TTreeStream&) = delete;
    TTreeStream& operator=(const TTreeStream&) = delete;

    // Reads the header; false (closed) when the banner differs. The file
    // (1-byte records) is not owned and must outlive the stream; gameCount
    // is the game list's entry count.
    bool Open(TArrayFile& file, std::int32_t gameCount);
    void Rewind();
    // The next move of the active mode into move[0..2]; the step flags.
    std::int32_t NextMove(std::uint8_t move[3]);
    // Leaves the innermost branch; at the root the walk ends.
    void Back();

    std::int32_t GetOffset() const { return static_cast<std::int32_t>(window_.Offset()); }
    std::int32_t GetListStart() const { return listPosition_; }
    std::int32_t GetGameCount() const;

    void GoToNode(std::int32_t nodeOffset);
    void EndGoToNode();
    void BeginChildren();
    void EndChildren();
    void BeginPeek();
    void EndPeek();
    // The games of the node at the offset (the offset just past its move),
    // by one forward scan from the root; the stream is left there.
    void CountToNode(std::int32_t nodeOffset, std::int32_t& listStart, std::int32_t& gameCount);
    // A following plain walk covers the node's subtree.
    void StartAtNode(std::int32_t nodeOffset);

    // Of the last step.
    std::int32_t Pops() const { return pops_; }
    std::int32_t Pushes() const { return pushes_; }
    std::int32_t Ended() const { return ended_; }
    std::int32_t FirstEnded() const { return firstEnded_; }
    std::int32_t StepBytes() const { return stepBytes_; }
    std::int32_t Depth() const { return depth_; }
    bool AtEnd() const { return end_ != 0; }
    std::int32_t FrameStackSize() const { return frameStackSize_; }

private:
    struct TFrame {
        std::int64_t endOffset = 0;
        std::int32_t listStart = 0;
        std::int32_t gameCount = 0;
    };

    void FreeFrames();
    // A code that must be there; TBException at the end of the file.
    std::uint8_t NeedCode();
    // The end offset and count after a 231, checked against the file, the
    // enclosing frame and the game list.
    void ReadBranch(std::int64_t& endOffset, std::int32_t& count, const TFrame& enclosing);
    void PushFrame();
    void EndedGame();
    // Reads the extra bytes of a move code into move[1..]; TBException for
    // a code that is no move.
    void ReadMove(std::uint8_t code, std::uint8_t move[3]);
    std::int32_t ReadPlain(std::uint8_t move[3]);
    std::int32_t ReadToNode(std::uint8_t move[3]);
    std::int32_t ReadChildren(std::uint8_t move[3]);
    std::int32_t ReadPeek(std::uint8_t move[3]);

    std::vector<TFrame> frames_;
    std::uint8_t childrenDone_ = 0;
    std::int32_t savedListPosition_ = 0;
    std::int32_t savedDepth_ = 0;
    std::int64_t savedOffset_ = 0;
    std::uint8_t firstChild_ = 0;
    std::int64_t targetOffset_ = 0;
    std::int32_t depth_ = -1;
    std::int32_t listPosition_ = -1;
    std::int64_t rootOffset_ = -1;
    std::int32_t pops_ = 0;
    std::int32_t pushes_ = 0;
    std::int32_t stepFlags_ = -1;
    std::int32_t ended_ = 0;
    std::int32_t firstEnded_ = 0;
    std::int32_t totalGameCount_ = 0;
    std::int64_t peekOffset_ = -1;
    std::int32_t frameStackSize_ = -1;
    std::int32_t stepBytes_ = 0;
    std::uint8_t end_ = 1;
    std::uint8_t nodeMode_ = 0;
    std::uint8_t childrenMode_ = 0;
    std::uint8_t peekMode_ = 0;
    TTreeReadWindow window_;
};

}  // namespace vqdb
