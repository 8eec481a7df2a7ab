// The notation list's text: a game with its variations, signs, comments,
// diagrams and script markers written as styled text nodes, rebuilt whole
// or re-emitted in part after a move, a variation or an annotation changes.
#include <algorithm>

#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TextStyles.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/TChessListKinds.h"

namespace vqviews {

// Overwritten each time EmitMainLine, EmitVariation or ReemitVariation writes a label, so after a
// build it holds the label written last, which may be a nested one such as "b2)".
std::string LastVariationLabel;

namespace {

using chesslist::kKindSignsAfter;
using chesslist::kKindSignsBefore;
using chesslist::kScriptKinds;
using vqchess::TMoveCode;
using vqchess::VVQGamer;

constexpr char kScriptSymbol = '\x8B';  // 139

// Styles passed here: 1 for the main line and its square brackets, 2 for variations, 3 for
// variations kept inline in round brackets, 6 for labels and for the first move after a label.
std::string Styled(std::uint8_t style, std::string_view chars) {
    return vqchess::MakeStyledText(style, 1, chars);
}

// Plies count from the start ply: with StartPly() 0, ply 1 is White's. With StartPly() 1, ply 1
// gives the sum 2 and is Black's.
bool IsWhitePly(const VVQGamer& g, int ply) {
    return ((g.StartPly() + ply) & 1) != 0;
}

// The diagram character of a square.
char DiagramChar(int value, bool light) {
    // Each piece type takes four consecutive characters: white on light, white on dark, black on
    // light, black on dark. Type 2 in black on a dark square gives '#' + 4 + 1, which is '('. A
    // castling rook is first turned into a plain rook so that both get the same character.
    if (!vqchess::IsPieceValue(value)) return light ? '?' : '@';
    int type = vqchess::KindType(value);
    if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
    const char base = (value & vqchess::BlackBit) ? '#' : '!';
    return static_cast<char>(base + (type - 1) * 4 + (light ? 0 : 1));
}

}  // namespace

// ---- building

std::string TChessList::VariationLabel(const TVariationLabels& labels, bool upper) {
    if (labels.Count > TVariationLabels::kMaxLevels) return "?????";
    std::string label;
    bool first = true;
    for (int i = 0; i < labels.Count; ++i) {
        const std::int32_t k = labels.Numbers[static_cast<std::size_t>(i)];
        if (k == 0) continue;
        if (first) {
            label += static_cast<char>((upper ? 'A' : 'a') + (k - 1));
            first = false;
        } else {
            label += std::to_string(k);
        }
        if (label.size() > 10) return "?????";
    }
    label += ')';
    return label.size() > 10 ? "?????" : label;
}

// Short signs stick to the move and to each other; a sign of more than 4 bytes gets a space in
// front. When the joined text exceeds 3 bytes, it is also set off from the move, by a trailing
// space for signs before it and a leading one for signs after it.
std::string TChessList::JoinSigns(int entry, std::uint8_t kind, bool before) const {
    const auto list = Game()->GetTextList(entry, kind);
    if (!list) return {};
    std::string joined;
    for (const std::string& t : *list) {
        if (t.size() > 4) joined += ' ';
        joined += t;
    }
    // Stripping the leading spaces keeps a long first sign from starting with a gap: " worse"
    // becomes "worse", then "worse " because it is longer than 3. Text made only of spaces is
    // erased whole.
    if (before) {
        joined.erase(0, joined.find_first_not_of(' ') == std::string::npos ? joined.size()
                                                                           : joined.find_first_not_of(' '));
        if (joined.size() > 3) joined += ' ';
    } else if (joined.size() > 3) {
        joined.insert(joined.begin(), ' ');
    }
    return joined;
}

// Writes the board as one unbroken run of 100 characters: ten rows of ten, with the frame as the
// outer ring and the eighth rank first. A Break on each side keeps it apart from the moves.
void TChessList::WriteDiagram(int entry, bool after) {
    VVQGamer& g = *Game();
    const int ply = g.CurrentPly();
    // The game itself is moved to read the position before or after the move, so the state of its
    // board is noted here and put back after reading. Callers can go on from the same ply.
    const bool wasAfter = g.BoardPly() == ply;
    g.GoToPly(ply, after);
    std::string chars = "MKKKKKKKKN";
    for (int rank = 7; rank >= 0; --rank) {
        chars += 'I';
        for (int file = 0; file < 8; ++file)
            chars += DiagramChar(g.PieceAt(vqchess::MakeSquare(file, rank)), ((file + rank) & 1) != 0);
        chars += 'J';
    }
    chars += "PLLLLLLLLO";
    g.GoToPly(ply, wasAfter);
    AddBreak();
    AppendText(chars, entry, after ? ntDiagramAfter : ntDiagramBefore);
    AddBreak();
}

// Writes the current move with everything attached to it, in reading order: diagram and comment
// before, the signed move, then script, comment and diagram after. The result tells the caller
// whether the next move must carry its number even if it is Black's, because something came
// between the two.
bool TChessList::WriteMove(std::uint8_t style, bool numbered, bool marker) {
    VVQGamer& g = *Game();
    const int entry = g.CurrentIndex();
    const int ply = g.CurrentPly();
    const std::string text = g.CurrentMoveText();
    // An entry without move text writes nothing, so the pending wish for a number is handed on
    // unchanged to the next move.
    if (text.empty()) return numbered;
    std::uint32_t count = 0, kinds = 0;
    g.GetAnnotationInfo(entry, count, kinds);
    // Bit n of kinds is set when the entry has an annotation of kind n, which saves fetching lists
    // that are empty.
    auto has = [&](int kind) { return (kinds >> kind & 1) != 0; };
    if (has(vqchess::kKindFlag9)) {
        WriteDiagram(entry, false);
        numbered = true;
    }
    if (has(vqchess::kKindGameComment)) {
        std::string joined;
        for (const std::string& t :
             g.GetTextList(entry, vqchess::kKindGameComment).value_or(std::vector<std::string>{}))
            joined += (joined.empty() ? "" : " ") + t;
        AddMarkupText(4, joined, entry);
        numbered = true;
    }
    const std::string before =
        has(kKindSignsBefore) ? JoinSigns(entry, kKindSignsBefore, true) : std::string();
    const std::string after = has(kKindSignsAfter) ? JoinSigns(entry, kKindSignsAfter, false) : std::string();
    std::string number;
    // White moves always get a number; Black's get one only after an interruption, as in "1.d4 d5"
    // against a comment followed by "1...d5". The placeholder "..." never gets one.
    if (text != "..." && (IsWhitePly(g, ply) || numbered)) number = g.MoveNumberText(ply);
    AppendStyled(Styled(style, before + number + text + after + (marker ? "*" : "") + " "), entry, ntMove);
    bool next = false;
    // Script texts do not set next, so a Black move following only a script marker stays without a
    // number.
    if (kinds & kScriptKinds) {
        std::string joined;
        for (int kind : {0, 18, 20, 22, 24})
            for (const std::string& t :
                 g.GetTextList(entry, static_cast<std::uint8_t>(kind)).value_or(std::vector<std::string>{}))
                joined += (joined.empty() ? "" : " ") + t;
        // The script texts themselves are shown only if one of them contains "%S"; otherwise the
        // single script symbol stands for them all.
        if (joined.find("%S") == std::string::npos) joined = std::string(1, kScriptSymbol);
        AddMarkupText(5, joined, entry);
    }
    if (has(vqchess::kKindComment)) {
        for (const std::string& t :
             g.GetTextList(entry, vqchess::kKindComment).value_or(std::vector<std::string>{}))
            AddMarkupText(5, t, entry);
        next = true;
    }
    if (has(vqchess::kKindFlag8)) {
        WriteDiagram(entry, true);
        next = true;
    }
    return next;
}

// Comments before the game belong to entry 0. The empty ntHeader node comes after them and closes
// the header, the mirror image of the footer, whose node comes first.
void TChessList::EmitHeaderComments() {
    VVQGamer& g = *Game();
    const auto list = g.GetTextList(0, vqchess::kKindGameComment);
    if (!list || list->empty()) return;
    for (const std::string& t : *list) AddMarkupText(2, t, kHeaderAddress);
    AppendStyled({}, kHeaderAddress, ntHeader);
}

void TChessList::EmitFooterComments() {
    VVQGamer& g = *Game();
    const auto list = g.GetTextList(0, vqchess::kKindComment);
    if (!list || list->empty()) return;
    // This node marks where the body ends: ReemitStretch looks for ntFooter to decide whether a
    // stretch reaches the end and so takes the closing text along.
    AppendStyled({}, kFooterAddress, ntFooter);
    for (const std::string& t : *list) AddMarkupText(3, t, kFooterAddress);
}

// The argument is the entry of a variation's end marker, which the caller must fetch while the
// variation is still entered. Entries that are not end markers are ignored.
void TChessList::WriteTextsAfterVariation(int end) {
    const VVQGamer& g = *Game();
    if (end <= 0 || !g.IsVariationEnd(end)) return;
    std::uint32_t count = 0, kinds = 0;
    g.GetAnnotationInfo(end, count, kinds);
    for (std::uint32_t i = 1; i <= count; ++i) {
        // Text numbers start at 1, hence the loop up to and including count.
        const std::uint32_t kind = g.GetTextKind(end, i);
        if (!vqchess::IsAfterVariationKind(kind)) continue;
        // Masking drops the after-variation part of the kind, so what is left compares with the
        // plain kinds. Kinds other than signs and the two comment kinds are not shown.
        const std::uint32_t shown = kind & (vqchess::kKindAfterVariation - 1);
        if (shown == vqchess::kKindMoveSigns || shown == vqchess::kKindComment ||
            shown == vqchess::kKindGameComment)
            AddMarkupText(5, g.GetText(end, i), kLabelAddress);
    }
}

// Writes the variation the game currently stands in and calls itself for the ones inside it. The
// caller enters and leaves the variation and writes the outer brackets. labels holds the path of
// numbers so far and comes back as it was passed.
void TChessList::EmitVariation(int depth, TVariationLabels& labels, std::uint8_t prefix, bool labelled) {
    VVQGamer& g = *Game();
    const int first = g.FirstPly(), last = g.LastPly();
    bool numbered = true;
    bool pending = false;
    for (int i = first; i <= last && !stop_; ++i) {
        // The Break after a block is held back until another move follows, so a variation that
        // ends with a block gets no extra Break before its closing bracket.
        if (pending) {
            AddBreak();
            pending = false;
        }
        g.GoToPly(i, false);
        const int variations = g.GetVariationCount();
        // At the depth limit the inner variations are not written; the move gets a "*" instead to
        // show that they exist.
        const bool marker = depth >= depth_ && variations > 0;
        const std::uint8_t style = (labelled && i == first) ? 6 : prefix;
        numbered = WriteMove(style, numbered, marker);
        if (g.LineDepth() >= depth_ || variations == 0) continue;
        g.GoToPly(i, false);
        // This picks the layout for all variations of the move. Without a block they run on
        // inline, "(...; ...) ". A block gives a single variation its own indented, bracketed
        // paragraph, and several variations one labelled paragraph each, "a) ...; b) ...;".
        const bool block = g.HasNonEmptyVariation();
        const std::uint8_t sub = block ? prefix : 3;
        auto bracket = [&](std::string_view piece) {
            AppendStyled(Styled(sub, piece), kLabelAddress, ntAddressedText);
        };
        int lastEnd = 0;  // the end marker of the last variation written
        for (int k = 1; k <= variations && !stop_; ++k) {
            bool subLabelled = false;
            if (!block) {
                if (k == 1) bracket("(");
            } else if (variations == 1) {
                SetLevel(static_cast<std::uint8_t>(depth + 1));
                AddBreak();
                bracket("(");
            } else {
                // Only a choice among several variations adds a level to the label. Inside
                // variation b), the first of two alternatives is "b1)"; a lone bracketed variation
                // adds nothing, and labels within it continue the outer path.
                labels.Push(k);
                SetLevel(static_cast<std::uint8_t>(depth + 1));
                AddBreak();
                LastVariationLabel = VariationLabel(labels, false);
                AppendStyled(Styled(6, LastVariationLabel), kLabelAddress, ntAddressedText);
                subLabelled = true;
            }
            // Writing the previous variation has moved the game, and EnterVariation counts from
            // the current move, so each round returns to move i first.
            g.GoToPly(i, false);
            g.EnterVariation(k);
            // The entry after the variation's last move is its end marker. It must be read before
            // LeaveVariation, since LastPly() afterwards refers to the outer line.
            const int end = g.PlyEntryIndex(g.LastPly() + 1);
            EmitVariation(depth + 1, labels, sub, subLabelled);
            g.LeaveVariation();
            // Comments after a variation follow its closing bracket, or
            // end it before a separator.
            lastEnd = end;
            if (k < variations || (block && variations > 1)) WriteTextsAfterVariation(end);
            if (k < variations) {
                bracket("; ");
                if (block) {
                    SetLevel(static_cast<std::uint8_t>(depth));
                    AddBreak();
                }
            }
            if (subLabelled) labels.Pop();
        }
        if (block) {
            bracket(variations == 1 ? ")" : ";");
            if (variations == 1) WriteTextsAfterVariation(lastEnd);
            SetLevel(static_cast<std::uint8_t>(depth));
            pending = true;
        } else {
            bracket(") ");
            WriteTextsAfterVariation(lastEnd);
        }
        numbered = true;
        g.GoToPly(i, false);
    }
}

// Writes main-line plies first to last; a negative bound means the line's own end. A full build
// and ReemitStretch share this method so that a partly rewritten text matches a full one. With
// withLastVariations false, the last move's variations are left out because their nodes are still
// in the text.
void TChessList::EmitMainLine(TVariationLabels& labels, int first, int last, const std::string* closingText,
                              bool withoutLast, bool withLastVariations) {
    VVQGamer& g = *Game();
    SetLevel(0);
    if (first < 0) first = g.FirstPly();
    if (last < 0) last = g.LastPly();
    if (withoutLast) --last;
    // The node for the start position has address 0, which sets it apart from real moves, whose
    // addresses are positive. It is written only when the range begins at the first ply, so
    // rewriting a later stretch does not repeat it.
    if ((g.StartBlock().SetUp || startPosAlwaysVisible_) && g.LastPly() >= 1 && first <= g.FirstPly())
        AppendStyled(Styled(1, "[...]"), 0, ntMove);
    bool numbered = true;
    for (int j = first; j <= last && !stop_; ++j) {
        g.GoToPly(j, false);
        const int variations = g.GetVariationCount();
        numbered = WriteMove(1, numbered, depth_ == 0 && variations > 0);
        // A depth of 0 hides all variations; the moves that have some were just marked with "*".
        if (depth_ == 0 || variations == 0 || (j == last && !withLastVariations)) continue;
        for (int k = 1; k <= variations; ++k) {
            IncLevel();
            AddBreak();
            AppendStyled(Styled(1, "["), kLabelAddress, ntOpen);
            if (variations > 1) {
                labels.Push(k);
                LastVariationLabel = VariationLabel(labels, false);
                AppendStyled(Styled(6, LastVariationLabel), kLabelAddress, ntText);
            }
            g.GoToPly(j, false);
            g.EnterVariation(k);
            const int end = g.PlyEntryIndex(g.LastPly() + 1);
            EmitVariation(1, labels, 2, variations > 1);
            g.LeaveVariation();
            if (stop_) return;
            AppendStyled(Styled(1, "]"), kLabelAddress, ntClose);
            WriteTextsAfterVariation(end);
            if (k < variations)
                DecLevel();
            else
                SetLevel(0);
            AddBreak();
            if (variations > 1) labels.Pop();
        }
        numbered = true;
    }
    // The closing text's address is its length, not an entry number, which is why an address in
    // the entry range does not by itself prove that a node belongs to an entry.
    if (closingText && !closingText->empty())
        AddMarkupText(1, *closingText, static_cast<std::int32_t>(closingText->size()));
}

void TChessList::BuildText(const std::string* closingText) {
    TVariationLabels labels;
    EmitHeaderComments();
    EmitMainLine(labels, -1, -1, closingText, false);
    EmitFooterComments();
}

// The full build, and the fallback whenever a partial update declines. It drops all nodes and the
// selection, writes the text at the given depth and selects again at the end. The closing text is
// copied into the list so that later partial updates can write it again.
void TChessList::Rebuild(std::uint8_t depth, const std::string* closingText, std::int32_t selectAddress) {
    ForgetMark();
    hasClosingText_ = closingText != nullptr;
    closingText_ = closingText ? *closingText : std::string();
    if (!holder_ || !Game()) {
        ClearText();
        return;
    }
    holder_->ResetCachedValues();
    ClearText();
    ResetSelection();
    VVQGamer& g = *Game();
    g.LoadNotationSettings();
    g.GoToStart();
    const bool startShown = g.StartBlock().SetUp || startPosAlwaysVisible_;
    g.SetStartSelected(startShown);
    depth_ = depth;
    stop_ = false;
    BuildText(hasClosingText_ ? &closingText_ : nullptr);
    Relayout();
    g.GoToStart();
    // With no node to select, the board would keep showing the previous position, so it is set
    // directly: to the game's set-up position if there is one, otherwise to a default one.
    if (Nodes().Count() == 0) {
        if (board_) {
            if (g.StartBlock().SetUp)
                ShowAddress(0);
            else
                board_->SetPosition(vqchess::TChessPosition());
        }
        return;
    }
    // A positive UserCounter overrides the requested address. Otherwise address 0 is allowed only
    // if the start node was written; without it, 0 is raised to 1.
    SelectAddress(UserCounter > 0 ? UserCounter : std::max(selectAddress, startShown ? 0 : 1));
}

void TChessList::SetVariationDepth(std::uint8_t depth) {
    depth_ = depth;
    // The address is read before ResetSelection drops it, and selected again once the rows are
    // laid out anew.
    const std::int32_t address = SelectedAddress();
    Relayout();
    ResetSelection();
    if (Nodes().Count() > 0) SelectAddress(address);
}

void TChessList::BuildSampleGame(EstimationGamer*& holder, TBoardGrid* board, bool withDiagram) {
    TildeOn = true;
    Quiet = true;
    relayoutOnResize_ = false;
    auto h = std::make_unique<EstimationGamer>();
    h->NewOwnGame();
    VVQGamer& g = *h->Game();
    // The moves bring out both layouts: a nested variation inside 1...Nf6, and two alternatives to
    // 2...e6, which get the labels "a)" and "b)".
    g.ParseMovesText("1.d4 d5 (1...Nf6 2.g3 g6 (2...Nc6 3.c4)) 2.e3 e6 (2...Nc6) (2...Qd6)");
    g.GoToStart();
    g.AppendText(g.PlyEntryIndex(2), vqchess::kKindComment, "~ Highlight ~ text comment");
    g.GoToPly(2, false);
    g.EnterVariation(1);
    g.AppendText(g.CurrentIndex(), vqchess::kKindComment, "Text comment");
    g.GoToStart();
    if (withDiagram) g.AppendText(g.PlyEntryIndex(3), vqchess::kKindFlag8, "DA");
    // The caller receives a plain pointer without ownership. It must be taken before the next
    // line, where Attach is handed the holder and h becomes empty.
    holder = h.get();
    Attach(application_, std::move(h), board);
    const std::string closing = "|[1:0]";
    Rebuild(10, &closing, 1);
    relayoutOnResize_ = true;
}

void TChessList::RebuildSelecting(std::int32_t address) {
    // Setting UserCounter to -1 for the time of the build keeps it from overriding the address
    // asked for here; the old value is then put back.
    const std::int32_t keepCounter = UserCounter;
    UserCounter = -1;
    Rebuild(depth_, ClosingText(), address);
    UserCounter = keepCounter;
}

bool TChessList::IsEntryAddressed(const TTextNode& node) {
    return node.Address > 0 && node.Address < kHeaderAddress &&
           !(node.Type == ntText && node.SwitchByte() == 1);
}

// Entries inserted or removed in the game renumber all later ones, and this brings the nodes in
// line. With from 10 and delta 2, address 9 stays and 10 becomes 12. The detached chain is
// included because callers run this while the tail is cut off.
void TChessList::ShiftEntryAddresses(std::int32_t from, std::int32_t delta) {
    for (TTextNode* chain : {Nodes().First(), Nodes().DetachedFirst()})
        for (TTextNode* n = chain; n; n = n->Next)
            if (IsEntryAddressed(*n) && n->Address >= from) n->Address += delta;
}

// Returns the main-line ply of an entry, or -1 if the entry is not a main-line move. It leaves the
// game at its start, so callers must go back to their own place afterwards.
int TChessList::MainLinePlyOf(std::int32_t entry) {
    VVQGamer& g = *Game();
    g.GoToStart();
    // Main-line entries grow with the ply.
    int lo = g.FirstPly(), hi = g.LastPly();
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int e = g.PlyEntryIndex(mid);
        if (e == entry) return mid;
        if (e < entry)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Rewrites only the main-line section around the selected move. The game is already edited while
// the nodes still carry the old addresses, so old addresses are translated before they are looked
// up. Every refusal comes before the first node is deleted: false leaves the text whole, and the
// caller then builds it in full. The game's current place is not kept either way.
bool TChessList::ReemitStretch(bool writeLast, std::int32_t shiftFrom, std::int32_t shiftDelta) {
    VVQGamer& g = *Game();
    TTextNode* sel = SelectedNode();
    if (!sel || sel->Type != ntMove || sel->Address <= 0 || sel->Level != 0 || Nodes().DetachedFirst() ||
        !LaidOut())
        return false;
    TTextNode* first = Nodes().SectionStart(sel);
    TTextNode* last = Nodes().SectionEnd(sel);
    // The Break in front of the variations of the stretch's last move is theirs.
    if (last && last->Type == ntBreak && last->Next && last->Next->Type == ntOpen) last = last->Prev;
    if (!first || !last || first->LineNumber > last->LineNumber) return false;
    // A stretch that covers the whole text gains nothing over a full build.
    if (first == Nodes().First() && last == Nodes().Last()) return false;
    auto isMainMove = [](const TTextNode* n) { return n->Type == ntMove && n->Level == 0 && n->Address > 0; };
    // The main-line move whose variations end in front of the stretch, and
    // the stretch's last move.
    TTextNode* branch = nullptr;
    for (TTextNode* n = first->Prev; n && !branch; n = n->Prev)
        if (isMainMove(n)) branch = n;
    TTextNode* lastMove = nullptr;
    for (TTextNode* n = first;; n = n->Next) {
        if (isMainMove(n)) lastMove = n;
        if (n == last) break;
    }
    if (!lastMove) return false;
    const bool hasBlocks =
        last->Next && last->Next->Type == ntBreak && last->Next->Next && last->Next->Next->Type == ntOpen;
    // Otherwise the stretch runs to the footer or the end.
    if (!hasBlocks && last->Next && last->Next->Type != ntFooter) return false;

    // The stretch's plies in the edited game; an address of a removed entry has none.
    auto mapped = [&](std::int32_t a) -> std::int32_t {
        // Removing 2 entries from 10 on turns addresses 10 and 11 into -1 and 12 into 10.
        // Inserting 1 at 10 turns 10 into 11; addresses below 10 stay.
        if (shiftDelta == 0 || a < shiftFrom) return a;
        if (shiftDelta < 0 && a < shiftFrom - shiftDelta) return -1;
        return a + shiftDelta;
    };
    int from = 1;
    if (branch) {
        const int p = MainLinePlyOf(mapped(branch->Address));
        if (p < 0) return false;
        from = p + 1;
    }
    g.GoToStart();
    from = std::max(from, g.FirstPly());
    int to = g.LastPly();
    if (hasBlocks) to = MainLinePlyOf(mapped(lastMove->Address));
    const int selPly = MainLinePlyOf(mapped(sel->Address));
    if (to < from || selPly < from || selPly > to) return false;
    g.GoToStart();
    if (shiftDelta != 0) {
        // The inserted (or removed) entries lie between the move before the
        // stretch and its last move; those in front of the last move belong
        // to its variations, which are then written again.
        const int low = from > g.FirstPly() ? g.PlyEntryIndex(from - 1) : 0;
        if (shiftFrom <= low) return false;
        if (hasBlocks) {
            if (shiftFrom + std::max(shiftDelta, 0) > g.PlyEntryIndex(to)) return false;
            // For example, with the second-last move at entry 8 and the last now at 15, an edit at
            // 10 falls among the last move's variations, so their blocks must be replaced too.
            if (shiftFrom > (to > from ? g.PlyEntryIndex(to - 1) : low)) writeLast = true;
        }
    }
    // Without variations after it in the text, the last move's (if any) are written.
    if (!hasBlocks) writeLast = true;
    TTextNode* end = last;
    if (writeLast && hasBlocks) {
        // Each block: Break, Open .. Close, Break.
        for (TTextNode* n = last->Next; n && n->Type == ntBreak && n->Next && n->Next->Type == ntOpen;) {
            // The first Close found ends the block, because nested variations are bracketed with
            // ntAddressedText nodes and never with Open or Close.
            n = n->Next;
            while (n && n->Type != ntClose) n = n->Next;
            // Texts written after a variation stand between its Close and the Break; such a block
            // is not handled here and leads to a full build.
            if (!n || !n->Next || n->Next->Type != ntBreak) return false;
            end = n->Next;
            n = end->Next;
        }
    }
    // The stretch fills whole rows of its own.
    const TTextNode* endPlaced = end->Type == ntBreak ? end->Prev : end;
    const int startRow = RowOfNode(first);
    int endRow = -1;
    for (int r = startRow; r >= 0 && r < RowCount(); ++r)
        if (RowAt(r).Last == endPlaced) {
            endRow = r;
            break;
        } else if (RowAt(r).Last && RowAt(r).Last->LineNumber > endPlaced->LineNumber) {
            // Line numbers rise along the rows, so once a row ends beyond the wanted node the
            // search is over, and endRow stays -1.
            break;
        }
    if (startRow < 0 || endRow < 0 || RowAt(startRow).First != first) return false;

    TTextNode* after = end->Next;
    // Line numbers and count are taken now, since the nodes they come from are about to be
    // deleted.
    const std::uint32_t firstLine = first->LineNumber;
    const std::uint32_t count = end->LineNumber - first->LineNumber + 1;
    // Emitting appends at the end of the chain. With the tail cut off, that end is exactly the gap
    // where the new stretch belongs.
    if (after) Nodes().DetachTail(after);
    Nodes().DeleteRange(firstLine, count);
    DeleteRows(endRow + 1, endRow - startRow + 1);
    // The shift must come before the new nodes are written: those already get the edited game's
    // entry numbers and would otherwise be moved twice.
    if (shiftDelta != 0) ShiftEntryAddresses(shiftFrom, shiftDelta);
    TTextNode* before = Nodes().Last();
    TVariationLabels labels;
    stop_ = false;
    // The closing text belongs to a stretch that runs to the end of the body.
    const bool toEnd = !after || after->Type == ntFooter;
    EmitMainLine(labels, from, to, toEnd ? ClosingText() : nullptr, false, writeLast);
    // Both ends of the new stretch are picked up before the tail returns, so newFirst is null if
    // nothing was written and newLast is not a node of the tail.
    TTextNode* newFirst = before ? before->Next : Nodes().First();
    TTextNode* newLast = Nodes().Last();
    if (after) Nodes().ReattachTail();
    if (newFirst) {
        const int rowsBefore = RowCount();
        LayoutRange(newFirst, newLast, true, startRow - 1);
        lastPartialRows_ = RowCount() - rowsBefore;
    }
    return true;
}

void TChessList::Refresh() {
    if (!Game()) return;
    const std::int32_t address = SelectedAddress();
    lastPartialRows_ = -1;
    if (Game()->LineDepth() > 0) {
        // RebuildVariation selects the game's current entry, which can differ from the list's
        // selection, so the remembered address is restored if needed.
        RebuildVariation(false, 0, 0);
        if (SelectedAddress() != address) {
            ResetSelection();
            SelectAddress(address);
        }
    } else if (ReemitStretch(false, 0, 0)) {
        ResetSelection();
        SelectAddress(address);
    } else {
        RebuildSelecting(address);
    }
    changed_ = true;
}

// Adds just the newest main-line move at the end of the text. This holds only if nothing may
// follow it, so a closing text or footer rules it out, and the move before must already be shown
// while the new one is not. On false the game has not been moved.
bool TChessList::AppendLastMove() {
    VVQGamer& g = *Game();
    const int last = g.LastPly();
    if (g.LineDepth() != 0 || last < 2 || g.CurrentPly() != last || ClosingText() || FooterRows() > 0 ||
        Nodes().Count() == 0 || Nodes().DetachedFirst() || !LaidOut())
        return false;
    const int previous = g.PlyEntryIndex(last - 1);
    if (!Nodes().FindNode(previous, ntMove) || Nodes().FindNode(g.PlyEntryIndex(last), ntMove)) return false;
    // A Black move is numbered after a White move with annotations other
    // than signs after it, or with variations.
    std::uint32_t count = 0, kinds = 0;
    g.GetAnnotationInfo(previous, count, kinds);
    g.GoToPly(last - 1, false);
    const bool numbered = (kinds & ~(1u << kKindSignsAfter)) != 0 || g.GetVariationCount() > 0;
    TTextNode* before = Nodes().Last();
    g.GoToPly(last, false);
    WriteMove(1, numbered, false);
    if (before->Next) {
        const int rowsBefore = RowCount();
        LayoutFrom(before->Next);
        // One more than the rows added, so a move that fits into the existing last row still
        // counts as 1.
        lastPartialRows_ = RowCount() - rowsBefore + 1;
    }
    g.GoToPly(last, true);
    return true;
}

void TChessList::RebuildTail() {
    if (!Game()) return;
    lastPartialRows_ = -1;
    // Taken before AppendLastMove, so that the full build has the entry to select.
    const int current = Game()->CurrentIndex();
    if (AppendLastMove()) {
        ResetSelection();
        SelectAddress(Game()->CurrentIndex());
    } else {
        RebuildSelecting(current);
    }
    changed_ = true;
}

void TChessList::InsertMoveText(bool withLastVariations, bool stepOut, std::int32_t shiftDelta,
                                std::int32_t shiftFrom) {
    if (!Game()) return;
    lastPartialRows_ = -1;
    VVQGamer& g = *Game();
    if (stepOut) g.StepOutOfVariation();
    // Read after stepping out, so it names an entry of the parent line, and in the edited
    // numbering. It therefore stays valid once the nodes are shifted.
    const int current = g.CurrentIndex();
    if (ReemitStretch(withLastVariations, shiftFrom, shiftDelta)) {
        g.GoToIndex(current, true);
        ResetSelection();
        SelectAddress(current);
    } else {
        RebuildSelecting(current);
    }
}

// Lists the top-level variations in text order, then gives them their rows: the first row with
// flag 1 opens the first entry, the first with flag 2 closes it, and so on. This works because
// top-level blocks do not nest. False means too many variations, or some left without a row.
bool TChessList::BuildVariationTable(std::vector<TVariationEntry>& table) {
    VVQGamer& g = *Game();
    table.clear();
    g.GoToStart();
    for (int p = g.FirstPly(); p <= g.LastPly(); ++p) {
        g.GoToPly(p, false);
        const int count = g.GetVariationCount();
        for (int k = 1; k <= count; ++k) {
            if (table.size() >= kMaxVariationEntries) return false;
            table.push_back(
                {static_cast<std::uint16_t>(g.CurrentIndex()), static_cast<std::uint8_t>(k), 0, 0});
        }
    }
    std::size_t open = 0, close = 0;
    for (int r = 0; r < RowCount(); ++r) {
        const std::uint8_t flags = RowAt(r).Flags;
        if ((flags & 1) && open < table.size()) table[open++].OpenRow = static_cast<std::uint16_t>(r);
        if ((flags & 2) && close < table.size()) table[close++].CloseRow = static_cast<std::uint16_t>(r);
    }
    return open == table.size() && close == table.size();
}

// Rewrites the one top-level variation that holds the selected row, nested lines included, and
// leaves its neighbours alone. As in ReemitStretch, all refusals come before the first deletion.
bool TChessList::ReemitVariation(std::int32_t shiftFrom, std::int32_t shiftDelta) {
    VVQGamer& g = *Game();
    // The table stores rows and entries in 16 bits, so larger values are turned away here.
    if (depth_ == 0 || Nodes().DetachedFirst() || !LaidOut() || RowCount() > 0xFFFF || g.LastIndex() > 0xFFFF)
        return false;
    const int selRow = SelectedRow();
    std::vector<TVariationEntry> table;
    // A top-level variation past the ones the table keeps: a full build.
    if (!BuildVariationTable(table)) return false;
    const auto it = std::find_if(table.begin(), table.end(), [&](const TVariationEntry& v) {
        return v.OpenRow <= selRow && selRow <= v.CloseRow;
    });
    if (it == table.end()) return false;
    TTextNode* open = RowAt(it->OpenRow).First;
    TTextNode* close = RowAt(it->CloseRow).Last;
    if (!open || !close || open->Type != ntOpen || close->Type != ntClose) return false;
    // The label depends on how many variations share the move: the block gets one only if there
    // are at least two, as in EmitMainLine.
    int count = 0;
    for (const TVariationEntry& v : table)
        if (v.Entry == it->Entry) ++count;
    if (shiftDelta != 0) {
        // The inserted (or removed) entries lie inside this variation's block.
        std::vector<int> starts;
        g.GoToStart();
        g.GoToIndex(it->Entry, false);
        g.ListVariations(starts);
        if (it->Number < 1 || it->Number > static_cast<int>(starts.size())) return false;
        const int start = starts[static_cast<std::size_t>(it->Number) - 1];
        // With the variation starting at 20 and ending at 30 in the edited game, inserting 2
        // entries at 25 passes, as 27 is not beyond 30. An edit at 20 is refused, for it would
        // touch the start itself.
        if (shiftFrom <= start || shiftFrom + std::max(shiftDelta, 0) > g.FindBlockEnd(start)) return false;
    }

    TTextNode* after = close->Next;
    const std::uint32_t firstLine = open->LineNumber;
    const std::uint32_t n = close->LineNumber - open->LineNumber + 1;
    // The level is saved from the old Open node before it is deleted, so the new block gets the
    // same indentation.
    const std::uint8_t level = open->Level;
    if (after) Nodes().DetachTail(after);
    Nodes().DeleteRange(firstLine, n);
    DeleteRows(it->CloseRow + 1, it->CloseRow - it->OpenRow + 1);
    if (shiftDelta != 0) ShiftEntryAddresses(shiftFrom, shiftDelta);
    TTextNode* before = Nodes().Last();

    // As the main line writes a variation, without the Breaks around it.
    SetLevel(level);
    AppendStyled(Styled(1, "["), kLabelAddress, ntOpen);
    TVariationLabels labels;
    if (count > 1) {
        labels.Push(it->Number);
        LastVariationLabel = VariationLabel(labels, false);
        AppendStyled(Styled(6, LastVariationLabel), kLabelAddress, ntText);
    }
    g.GoToStart();
    g.GoToIndex(it->Entry, false);
    g.EnterVariation(it->Number);
    stop_ = false;
    EmitVariation(1, labels, 2, count > 1);
    g.LeaveVariation();
    AppendStyled(Styled(1, "]"), kLabelAddress, ntClose);

    TTextNode* newFirst = before ? before->Next : Nodes().First();
    TTextNode* newLast = Nodes().Last();
    if (after) Nodes().ReattachTail();
    const int rowsBefore = RowCount();
    LayoutRange(newFirst, newLast, true, it->OpenRow - 1);
    lastPartialRows_ = RowCount() - rowsBefore;
    return true;
}

void TChessList::RebuildVariation(bool, std::int32_t shiftFrom, std::int32_t shiftDelta) {
    if (!Game()) return;
    lastPartialRows_ = -1;
    const int current = Game()->CurrentIndex();
    if (ReemitVariation(shiftFrom, shiftDelta)) {
        // ReemitVariation leaves the game elsewhere, so it goes back to the entry it was on before
        // that is selected.
        Game()->GoToIndex(current, true);
        ResetSelection();
        SelectAddress(current);
    } else {
        RebuildSelecting(current);
    }
}

// The address to select on opening a game: 0 for the start node when one is shown, otherwise the
// first move.
std::int32_t TChessList::StartAddress() {
    VVQGamer* g = Game();
    if (!g) return 0;
    if (g->StartBlock().SetUp || startPosAlwaysVisible_) return 0;
    return g->PlyEntryIndex(g->FirstPly());
}

// Replaces the shown game with one filled from the line's data; a null line just empties the text.
// The variation depth carries over, while the null closing text drops the one from the game
// before.
void TChessList::LoadLine(vqchess::TLine* line) {
    if (!holder_) holder_ = std::make_unique<EstimationGamer>();
    holder_->ReleaseGame();
    if (line) {
        holder_->NewOwnGame();
        vqchess::TGameData data{};
        line->GetGameData(data);
        Game()->LoadGameData(data);
        Game()->GoToStart();
        Rebuild(depth_, nullptr, StartAddress());
    } else {
        ClearText();
    }
    changed_ = false;
}

}  // namespace vqviews
