// The node list of the styled-text view.
#include "views/TTextNodeList.h"

#include "chess/TextStyles.h"

namespace vqviews {

// Keeps styled-text items as a doubly linked chain of heap nodes, with a second chain for a tail
// that is set aside. The append calls build a node and hand it to Append, which gives it the next
// line number and the current level. Insertion and deletion relink the chain and renumber from the
// changed place on, because lookup by line depends on those numbers. Between DetachTail and
// ReattachTail new items can be appended where the tail stood, and the tail then follows them.
std::uint8_t TTextNode::SwitchByte() const {
    if (Text.size() >= 3 && Text[1] == vqchess::kStyledSwitch) return static_cast<std::uint8_t>(Text[2]);
    return 1;
}

TTextNodeList::~TTextNodeList() {
    Clear();
}

void TTextNodeList::FreeChain(TTextNode* node) {
    while (node) {
        TTextNode* next = node->Next;
        delete node;
        node = next;
    }
}

void TTextNodeList::Renumber(TTextNode* node, std::uint32_t from) {
    for (; node; node = node->Next) node->LineNumber = from++;
}

void TTextNodeList::Clear() {
    FreeChain(first_);
    FreeChain(detachedFirst_);
    first_ = last_ = detachedFirst_ = detachedLast_ = nullptr;
    count_ = detachedCount_ = 0;
    level_ = 0;
}

TTextNode* TTextNodeList::Append(std::unique_ptr<TTextNode> owned) {
    TTextNode* node = owned.release();
    node->LineNumber = count_ + 1;
    node->Level = level_;
    node->Prev = last_;
    node->Next = nullptr;
    if (last_)
        last_->Next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;
    return node;
}

namespace {

// The types left out here, such as ntBreak and ntHeader, count even without text, so AppendStyled
// adds them with an empty string.
bool NeedsText(std::uint8_t type) {
    return type == ntMove || type == ntText || type == ntAddressedText || type == ntOpen || type == ntClose;
}

std::unique_ptr<TTextNode> MakeNode(std::string text, std::int32_t address, std::uint8_t type) {
    auto node = std::make_unique<TTextNode>();
    node->Text = std::move(text);
    node->Address = address;
    node->Type = type;
    return node;
}

}  // namespace

TTextNode* TTextNodeList::AppendStyled(std::string_view text, std::int32_t address, std::uint8_t type) {
    std::string compact = vqchess::CompactStyledText(text);
    if (compact.empty() && NeedsText(type)) return nullptr;
    return Append(MakeNode(std::move(compact), address, type));
}

TTextNode* TTextNodeList::AppendText(std::string_view text, std::int32_t address, std::uint8_t type) {
    return Append(MakeNode(std::string(text), address, type));
}

TTextNode* TTextNodeList::AppendObject(std::unique_ptr<TTextPicture> picture, std::int32_t address,
                                       std::uint8_t type) {
    auto node = MakeNode({}, address, type);
    node->Picture = std::move(picture);
    return Append(std::move(node));
}

TTextNode* TTextNodeList::InsertText(std::uint32_t lineNumber, std::string_view text, int levelMode,
                                     std::uint8_t type, std::int32_t address) {
    if (lineNumber > count_) return AppendStyled(text, address, type);
    if (lineNumber < 1) lineNumber = 1;
    TTextNode* at = FindByLine(lineNumber);
    TTextNode* node = MakeNode(std::string(text), address, type).release();
    if (TTextNode* before = at->Prev) {
        // The int keeps 255 + 1 from wrapping. After a node of level 3, the modes 0, 1 and 2 give
        // 2, 3 and 4.
        int level = before->Level;
        if (levelMode == 0)
            level = level > 0 ? level - 1 : 0;
        else if (levelMode == 2)
            level = level < 255 ? level + 1 : 255;
        node->Level = static_cast<std::uint8_t>(level);
        before->Next = node;
    } else {
        node->Level = 0;
        first_ = node;
    }
    // at->Prev still names the old neighbour here, so it is copied before it is pointed at the new
    // node.
    node->Prev = at->Prev;
    node->Next = at;
    at->Prev = node;
    ++count_;
    Renumber(node, lineNumber);
    return node;
}

void TTextNodeList::DeleteRange(std::uint32_t firstLine, std::uint32_t n) {
    // The order of the tests keeps the unsigned subtraction from wrapping, and firstLine + n,
    // which could overflow, is not formed. With 10 nodes and firstLine 8, n may be at most 3.
    if (n == 0 || firstLine < 1 || firstLine > count_ || n > count_ - firstLine + 1) return;
    TTextNode* from = FindByLine(firstLine);
    TTextNode* to = from;
    for (std::uint32_t i = 1; i < n; ++i) to = to->Next;
    TTextNode* before = from->Prev;
    TTextNode* after = to->Next;
    // FreeChain runs until Next is null, so without this cut it would free the nodes behind the
    // range too.
    to->Next = nullptr;
    FreeChain(from);
    if (before)
        before->Next = after;
    else
        first_ = after;
    if (after)
        after->Prev = before;
    else
        last_ = before;
    count_ -= n;
    Renumber(after, firstLine);
}

TTextNode* TTextNodeList::FindByLine(std::uint32_t lineNumber) const {
    if (lineNumber < 1 || lineNumber > count_) return nullptr;
    if (lineNumber > count_ / 2) {
        TTextNode* node = last_;
        while (node && node->LineNumber != lineNumber) node = node->Prev;
        return node;
    }
    TTextNode* node = first_;
    while (node && node->LineNumber != lineNumber) node = node->Next;
    return node;
}

TTextNode* TTextNodeList::FindNode(std::int32_t address, std::uint8_t type) const {
    for (TTextNode* node = first_; node; node = node->Next)
        if (node->Address == address && node->Type == type) return node;
    return nullptr;
}

// An unknown address and that of the last move both come back unchanged, so an equal result means
// there is no next move.
std::int32_t TTextNodeList::NextMoveAddress(std::int32_t address) const {
    TTextNode* node = FindNode(address, ntMove);
    if (!node) return address;
    for (node = node->Next; node; node = node->Next)
        if (node->Type == ntMove) return node->Address;
    return address;
}

std::int32_t TTextNodeList::FirstMoveAddress(std::int32_t fallback) const {
    for (TTextNode* node = first_; node; node = node->Next)
        if (node->Type == ntMove) return node->Address;
    return fallback;
}

std::int32_t TTextNodeList::LastMoveAddress(std::int32_t fallback) const {
    for (TTextNode* node = last_; node; node = node->Prev)
        if (node->Type == ntMove) return node->Address;
    return fallback;
}

std::int32_t TTextNodeList::NearestAddress(bool backwards, const TTextNode* start) const {
    const TTextNode* node = start ? start : (backwards ? last_ : first_);
    for (; node; node = backwards ? node->Prev : node->Next) {
        std::int32_t a = node->Address;
        if (a >= 0 && a != kHeaderAddress && a != kFooterAddress && a != kLabelAddress) return a;
    }
    return -1;
}

// The search begins with the node itself and goes back to a header or closing bracket; the section
// starts behind it, past one break at most. Header, break, move gives the move. The result is null
// when nothing follows the marker.
TTextNode* TTextNodeList::SectionStart(TTextNode* node) const {
    while (node && node->Type != ntHeader && node->Type != ntClose) node = node->Prev;
    if (!node) return first_;
    TTextNode* after = node->Next;
    if (after && after->Type == ntBreak) after = after->Next;
    return after;
}

// Stops in front of an opening bracket, while BodyEnd passes over brackets and stops only at the
// footer. Either gives null if the stopping node is the first of the list.
TTextNode* TTextNodeList::SectionEnd(TTextNode* node) const {
    while (node && node->Type != ntFooter && node->Type != ntOpen) node = node->Next;
    return node ? node->Prev : last_;
}

TTextNode* TTextNodeList::BodyEnd(TTextNode* node) const {
    while (node && node->Type != ntFooter) node = node->Next;
    return node ? node->Prev : last_;
}

void TTextNodeList::ShiftAddresses(std::int32_t from, std::int32_t delta) {
    for (TTextNode* chain : {first_, detachedFirst_})
        for (TTextNode* node = chain; node; node = node->Next)
            if (node->Address > 0 && node->Address >= from) node->Address += delta;
}

bool TTextNodeList::DetachTail(TTextNode* node) {
    if (!node || detachedFirst_) return false;
    std::uint32_t kept = node->LineNumber - 1;
    detachedFirst_ = node;
    detachedLast_ = last_;
    detachedCount_ = count_ - kept;
    last_ = node->Prev;
    if (last_)
        last_->Next = nullptr;
    else
        first_ = nullptr;
    node->Prev = nullptr;
    count_ = kept;
    return true;
}

void TTextNodeList::ReattachTail() {
    if (!detachedFirst_) return;
    detachedFirst_->Prev = last_;
    if (last_)
        last_->Next = detachedFirst_;
    else
        first_ = detachedFirst_;
    Renumber(detachedFirst_, count_ + 1);
    last_ = detachedLast_;
    count_ += detachedCount_;
    detachedFirst_ = detachedLast_ = nullptr;
    detachedCount_ = 0;
}

void TTextNodeList::IncLevel() {
    if (level_ < 255) ++level_;
}

void TTextNodeList::DecLevel() {
    if (level_ > 0) --level_;
}

}  // namespace vqviews
