// The node list of a styled-text view: a doubly linked list of small items
// of game text (moves, comment words, brackets, breaks, diagrams, pictures,
// section markers), each with the producer's address and a nesting level.
// The list owns its nodes and their payloads. It uses no window-system type;
// a picture is an abstract object the view draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vqplatform {
class TCanvas;
}

namespace vqviews {

enum TTextNodeType : std::uint8_t {
    ntBreak = 0,
    ntMove = 1,
    ntText = 2,
    ntAddressedText = 3,
    ntPicture = 4,
    ntBaselinePicture = 5,
    ntEmpty = 6,
    ntHeader = 7,
    ntFooter = 8,
    ntOpen = 9,
    ntClose = 10,
    ntDiagramAfter = 11,
    ntDiagramBefore = 12,
};

// Special addresses.
inline constexpr std::int32_t kBreakAddress = -1;
inline constexpr std::int32_t kHeaderAddress = 65532;
inline constexpr std::int32_t kFooterAddress = 65533;
inline constexpr std::int32_t kLabelAddress = 65534;

// A picture payload (node types 4 and 5).
class TTextPicture {
public:
    virtual ~TTextPicture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Draws with the top-left corner at (x, y).
    virtual void Draw(vqplatform::TCanvas& canvas, int x, int y) const = 0;
};

// One node. Line numbers and the list's counts are 32-bit, so long games do
// not wrap them.
struct TTextNode {
    TTextNode* Next = nullptr;
    TTextNode* Prev = nullptr;
    std::uint32_t LineNumber = 0;
    std::uint8_t Level = 0;
    std::uint8_t Type = ntBreak;
    std::int32_t Address = 0;
    // The styled text (empty for none); unused for pictures.
    std::string Text;
    std::unique_ptr<TTextPicture> Picture;
    std::int32_t XStart = 0;
    std::int32_t XEnd = 0;
    std::uint16_t Gap = 0;

    bool HasText() const { return !Text.empty(); }
    // The switch byte of the text's first piece (1 without one).
    std::uint8_t SwitchByte() const;
};

// Invariants: line numbers run 1..Count() along Next; First()->Prev and
// Last()->Next are null; at most one tail is detached, and while it is,
// Count() counts only the nodes still in the list.
class TTextNodeList {
public:
    TTextNodeList() = default;
    TTextNodeList(const TTextNodeList&) = delete;
    TTextNodeList& operator=(const TTextNodeList&) = delete;
    ~TTextNodeList();

    std::uint32_t Count() const { return count_; }
    std::uint32_t DetachedCount() const { return detachedCount_; }
    TTextNode* First() const { return first_; }
    TTextNode* Last() const { return last_; }
    TTextNode* DetachedFirst() const { return detachedFirst_; }
    std::uint8_t Level() const { return level_; }

    // Frees every node (and a detached tail); count 0, level 0.
    void Clear();
    // Compacts the text; an empty result adds nothing for Move, Text,
    // addressed text, Open and Close. Gives the new node or null.
    TTextNode* AppendStyled(std::string_view text, std::int32_t address, std::uint8_t type);
    // Appends the text as it is (diagram texts).
    TTextNode* AppendText(std::string_view text, std::int32_t address, std::uint8_t type);
    TTextNode* AppendObject(std::unique_ptr<TTextPicture> picture, std::int32_t address, std::uint8_t type);
    // Inserts in front of the node with the line number (beyond the count:
    // AppendStyled; below 1: in front of the first). levelMode 0, 1, 2: the
    // preceding node's level minus 1, the same, plus 1; 0 at the front.
    TTextNode* InsertText(std::uint32_t lineNumber, std::string_view text, int levelMode, std::uint8_t type,
                          std::int32_t address);
    // Removes lines firstLine .. firstLine + n - 1; nothing when either end
    // is missing.
    void DeleteRange(std::uint32_t firstLine, std::uint32_t n);

    TTextNode* FindByLine(std::uint32_t lineNumber) const;
    TTextNode* FindNode(std::int32_t address, std::uint8_t type) const;
    std::int32_t NextMoveAddress(std::int32_t address) const;
    std::int32_t FirstMoveAddress(std::int32_t fallback) const;
    std::int32_t LastMoveAddress(std::int32_t fallback) const;
    // The first address 0 or above that is not 65532..65534, from start (or
    // the list's end) on; -1 when there is none.
    std::int32_t NearestAddress(bool backwards, const TTextNode* start) const;
    TTextNode* SectionStart(TTextNode* node) const;
    TTextNode* SectionEnd(TTextNode* node) const;
    TTextNode* BodyEnd(TTextNode* node) const;
    // Adds delta to every address above 0 and at least from, the detached
    // tail's too.
    void ShiftAddresses(std::int32_t from, std::int32_t delta);
    // Cuts the list in front of node; false (nothing changes) for a null
    // node or while a tail is detached.
    bool DetachTail(TTextNode* node);
    // Links the detached tail behind the list's last node and renumbers.
    void ReattachTail();

    void SetLevel(std::uint8_t level) { level_ = level; }
    void IncLevel();
    void DecLevel();

private:
    TTextNode* Append(std::unique_ptr<TTextNode> node);
    static void FreeChain(TTextNode* node);
    static void Renumber(TTextNode* node, std::uint32_t from);

    std::uint32_t count_ = 0;
    std::uint32_t detachedCount_ = 0;
    TTextNode* first_ = nullptr;
    TTextNode* last_ = nullptr;
    TTextNode* detachedFirst_ = nullptr;
    TTextNode* detachedLast_ = nullptr;
    std::uint8_t level_ = 0;
};

}  // namespace vqviews
