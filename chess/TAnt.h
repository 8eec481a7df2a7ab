// TAnt: a game with annotation records on its entries (a move, a variation
// marker, or entry 0 for the text before the first move). Every record
// carries a kind 0..31; all records share the game's annotation buffer.
#pragma once

#include "chess/ObjPos.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqchess {

// Joins a game's entries to the annotation buffer FAnn: the calls here add the live offsets and a
// checked entry number, and FAnn does the work on the bytes. Records are reached in two ways, by
// entry and index i, or by a position in the buffer; FindRecord turns the first into the second,
// which RecordData then takes. The calls for the current move first map the current ply to its
// entry and then go through the same entry methods.
class TAnt : public ObjPos {
public:
    TAnt() = default;
    explicit TAnt(std::uint32_t n) : ObjPos(n) {}

    // Buffer management.
    std::uint32_t ListLength(std::uint32_t offset) const { return FAnn.ListLength(offset); }
    std::uint32_t RecordLengthAt(std::uint32_t position) const { return FAnn.RecordLengthAt(position); }
    void InsertSpace(std::uint32_t position, std::uint32_t n) {
        FAnn.InsertSpace(LiveOffsets(), position, n);
    }
    void RemoveSpace(std::uint32_t position, std::uint32_t n) {
        FAnn.RemoveSpace(LiveOffsets(), position, n);
    }
    void Compact(std::uint32_t capacity) { FAnn.Compact(LiveOffsets(), capacity); }
    std::uint32_t Reserve(std::uint32_t n) { return FAnn.Reserve(LiveOffsets(), n); }
    std::uint32_t GetOffset(int entry) const;
    void SetOffset(int entry, std::uint32_t offset);
    // Needs no range check of its own, since GetOffset answers 0 for an entry below 0 or above
    // LastIndex().
    bool HasAnnotation(int entry) const { return GetOffset(entry) != 0; }
    void EnsureList(int entry) { FAnn.EnsureList(LiveOffsets(), Entry32(entry)); }

    // Reading.
    bool FindRecord(int entry, std::uint32_t i, std::uint32_t& position) const {
        return FAnn.FindRecord(LiveOffsets(), Entry32(entry), i, position);
    }
    void GetAnnotationInfo(int entry, std::uint32_t& count, std::uint32_t& kinds) const {
        FAnn.GetAnnotationInfo(LiveOffsets(), Entry32(entry), count, kinds);
    }
    void RecordData(std::uint32_t position, const std::uint8_t*& data, std::uint32_t& length) const {
        FAnn.RecordData(position, data, length);
    }
    std::uint32_t GetTextKind(int entry, std::uint32_t i) const {
        return FAnn.GetTextKind(LiveOffsets(), Entry32(entry), i);
    }
    bool IsTextOfKind(int entry, std::uint32_t i, std::uint32_t kind) const {
        return GetTextKind(entry, i) == kind;
    }
    bool IsTextKindIn(int entry, std::uint32_t i, std::uint32_t kinds) const {
        const std::uint32_t kind = GetTextKind(entry, i);
        // The bound must come first, because shifting a 32-bit value by 32 or more is undefined;
        // such a kind is in no set. With kinds 0x300 (bits 8 and 9), kind 9 leaves 1 after the
        // shift and matches, while kind 10 leaves 0.
        return kind < 32 && (kinds >> kind & 1) != 0;
    }
    void GetTextData(int entry, std::uint32_t i, std::uint32_t& length, const std::uint8_t*& data) const {
        FAnn.GetTextData(LiveOffsets(), Entry32(entry), i, length, data);
    }
    std::string GetText(int entry, std::uint32_t i) const {
        return FAnn.GetText(LiveOffsets(), Entry32(entry), i);
    }
    std::optional<std::vector<std::string>> GetTextList(int entry, std::uint8_t kind) const {
        return FAnn.GetTextList(LiveOffsets(), Entry32(entry), kind);
    }
    bool HasKind8Or9(int entry, bool kind8) const {
        // The flag picks one of two kinds to look for: true asks for kind 8, false for kind 9.
        return FAnn.HasKind(LiveOffsets(), Entry32(entry), kind8 ? kKindFlag8 : kKindFlag9);
    }
    bool HasMarkText(int entry) const { return FAnn.HasMarkText(LiveOffsets(), Entry32(entry)); }
    std::uint32_t GetCurrentTextKind(std::uint32_t i) const {
        // A ply is not an entry number, as variation markers take up entries too, so it has to
        // pass through PlyEntryIndex first.
        return GetTextKind(PlyEntryIndex(CurrentPly()), i);
    }
    std::string GetCurrentText(std::uint32_t i) const { return GetText(PlyEntryIndex(CurrentPly()), i); }

    // Writing. Appends return false when the buffer would grow too large.
    bool WriteRecord(std::uint32_t position, std::uint8_t kind, std::uint32_t length,
                     const std::uint8_t* data);
    bool AppendTextData(int entry, std::uint8_t kind, std::uint32_t length, const std::uint8_t* data);
    bool AppendText(int entry, std::uint8_t kind, std::string_view text) {
        // The length travels with the pointer, so the text needs no closing zero and may contain
        // zero bytes. It is narrowed to 32 bits, so the text must be shorter than 4 GiB.
        return AppendTextData(entry, kind, static_cast<std::uint32_t>(text.size()),
                              reinterpret_cast<const std::uint8_t*>(text.data()));
    }
    bool AppendTextToCurrentMove(std::uint8_t kind, std::string_view text) {
        // Ends in AppendTextData, which raises the modified flag; false means that the text was
        // not added.
        return AppendText(PlyEntryIndex(CurrentPly()), kind, text);
    }
    void DeleteRecord(int entry, std::uint32_t i) { FAnn.DeleteRecord(LiveOffsets(), Entry32(entry), i); }
    void DeleteNthTextOfKind(int entry, std::uint32_t n, std::uint8_t kind);
    void DeleteTextsOfKind(int entry, std::uint8_t kind) {
        FAnn.DeleteTextsOfKind(LiveOffsets(), Entry32(entry), kind);
    }
    void DeleteAnnotation(int entry);
    void DropEmptyList(int entry) { FAnn.DropEmptyList(LiveOffsets(), Entry32(entry)); }
    void DeleteMarkTexts(int entry) { FAnn.DeleteMarkTexts(LiveOffsets(), Entry32(entry)); }
    void MergeAnnotations(int entry, int otherEntry, const TAnt& other);
    void SwapEvaluationGlyphs(int entry) { FAnn.SwapEvaluationGlyphs(LiveOffsets(), Entry32(entry)); }

    // Drops the annotations of deleted entries.
    void EntriesDeleted(int index, int count) override;

private:
    // Out-of-range entries map past the live offsets, where every operation
    // finds no records and changes nothing.
    std::uint32_t Entry32(int entry) const {
        // With LastIndex() at 40, entry -1 becomes 41, the first number past the live offsets. An
        // entry of 50 is already past them and stays 50, so only negative numbers need mapping.
        return entry < 0 ? static_cast<std::uint32_t>(LastIndex()) + 1u : static_cast<std::uint32_t>(entry);
    }
};

}  // namespace vqchess
