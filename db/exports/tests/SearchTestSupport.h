// Helpers of the search and append tests: an in-memory base driver that
// keeps each record as the native stored bytes of its fields, criteria
// records of one chess criterion, and the criteria of the outside counts
// (exact boards, patterns, zone material, material differences).
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/TDbECOFieldCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {

// Records in memory: per record the native bytes of each pattern field
// (packed with the field's subtype).
// Reading delivers them to the record's fields of the same name and type
// (through the fields' unpack entry, so a search tests them as they come);
// an optional order makes it a sorted base.
class TMemoryGames : public TBaseDriver {
public:
    explicit TMemoryGames(const TDbRecordPattern& pattern) : pattern_(pattern) {
        baseType_ = 0;
        opened_ = 1;
    }
    // Every record of the other base, through a record of its pattern.
    explicit TMemoryGames(TBaseDriver& from) {
        baseType_ = 0;
        opened_ = 1;
        from.GetRecordPattern(pattern_);
        TDbRecord record(pattern_);
        for (std::int32_t r = 0; r < from.RecordCount(); ++r) {
            from.Read(r, record);
            Write(kWriteAppend, record);
        }
    }

    TBaseInfo GetBaseInfo() override { return TBaseInfo(); }
    void Read(std::int32_t record, TDbRecord& into) override {
        ++reads;
        if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
        const TIndexArray map = MapRecordFields(pattern_, into);
        const auto& stored = records_[static_cast<std::size_t>(record)];
        for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
            if (map.At(i) < 0) continue;
            const auto& bytes = stored[static_cast<std::size_t>(i)];
            into.GetField(map.At(i)).Unpack(kNativeBase, bytes.data(),
                                            static_cast<std::int32_t>(bytes.size()), TString());
        }
    }
    std::int32_t Write(std::int32_t request, TDbRecord& from) override {
        const TIndexArray map = MapRecordFields(pattern_, from);
        std::vector<std::vector<std::uint8_t>> stored(static_cast<std::size_t>(pattern_.Count()));
        for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
            if (map.At(i) < 0) continue;
            const TByteBuffer packed =
                from.GetField(map.At(i)).PackForBase(kNativeBase, pattern_.Item(i).subtype);
            stored[static_cast<std::size_t>(i)].assign(packed.Data(), packed.Data() + packed.Length());
        }
        if (request >= 0 && request < recordCount_) {
            records_[static_cast<std::size_t>(request)] = std::move(stored);
            return request;
        }
        records_.push_back(std::move(stored));
        order_.push_back(recordCount_);
        return recordCount_++;
    }
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override {
        for (std::int32_t i = 0; i < pattern_.Count(); ++i) pattern.Add(pattern_.Item(i));
        return pattern;
    }
    bool IsSorted() override { return sorted_; }
    std::int32_t UnsortedFromSorted(std::int32_t position) override {
        return sorted_ ? order_.at(static_cast<std::size_t>(position)) : position;
    }
    bool IsDeleted(std::int32_t record) override { return deleted_.count(record) != 0; }

    // Positions p name records order[p].
    void SetOrder(std::vector<std::int32_t> order) {
        order_ = std::move(order);
        sorted_ = true;
    }
    void Delete(std::int32_t record) { deleted_.insert(record); }

    std::int32_t reads = 0;

private:
    TDbRecordPattern pattern_;
    std::vector<std::vector<std::vector<std::uint8_t>>> records_;
    std::vector<std::int32_t> order_;
    std::set<std::int32_t> deleted_;
    bool sorted_ = false;
};

// A new chess criterion, everything off.
inline std::unique_ptr<TDbChessFieldCrit> ChessCrit() {
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    desc.name = TString::Copy("~22");
    auto f = CreateField(desc);
    return std::unique_ptr<TDbChessFieldCrit>(static_cast<TDbChessFieldCrit*>(f.release()));
}

// Exact square codes of the FEN's placement.
inline void SetExactMasks(TDbChessFieldCrit& c, const std::string& fen) {
    vqchess::TGenerator g;
    g.SetFEN(fen);
    for (int sq = 0; sq < 128; ++sq) {
        std::int32_t code = 0;
        if (OnBoard(sq)) {
            const int v = g.PieceAt(sq);
            int type = 0;
            if (vqchess::IsPieceValue(v)) {
                type = vqchess::KindType(v);
                if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
                if (vqchess::KindColour(v)) type = -type;
            }
            code = PieceCode(type);
        }
        c.NormalPos()[sq] = code;
    }
}

// A criteria record of one chess criterion named for the moves (~22), set
// like `from`; a criteria record of no fields.
inline std::unique_ptr<TDbRecord> ChessCriteria(const TDbChessFieldCrit& from) {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    desc.name = TString::Copy("~22");
    pattern.Add(desc);
    auto record = std::make_unique<TDbRecord>(pattern);
    auto& crit = static_cast<TDbChessFieldCrit&>(record->GetField(0));
    crit.Assign(from);
    crit.Prepare();
    return record;
}

inline std::unique_ptr<TDbRecord> NoCriteria() {
    return std::make_unique<TDbRecord>(TDbRecordPattern());
}

inline void SetEcoCode(TDbField& criterion, std::int32_t code) {
    static_cast<TDbECOFieldCrit&>(criterion).SetItem(code, 1);
}

// The board of the FEN exactly, for the sides given.
inline std::unique_ptr<TDbChessFieldCrit> ExactCriterion(const std::string& fen, int sides) {
    auto c = ChessCrit();
    SetExactMasks(*c, fen);
    c->SetRestInfo(1, 0, 0, 0, sides, 0);
    return c;
}

// The listed squares exact, every other square any content.
inline std::unique_ptr<TDbChessFieldCrit> PatternCriterion(const std::map<int, std::int32_t>& squares,
                                                           std::uint32_t mirrors) {
    auto c = ChessCrit();
    for (int sq = 0; sq < 128; ++sq) c->NormalPos()[sq] = kCodeAny;
    for (const auto& [sq, code] : squares) c->NormalPos()[sq] = code;
    c->SetMirrorMode(mirrors);
    c->SetRestInfo(1, 0, 0, 0, 3, 0);
    return c;
}

// Zone 0 (the whole board) with white 7 pawns and the other pieces
// complete, black complete.
inline std::unique_ptr<TDbChessFieldCrit> MaterialCriterion(std::uint32_t mirrors) {
    auto c = ChessCrit();
    for (int sq = 0; sq < 128; ++sq) c->AdvancedPos()[sq] = OnBoard(sq) ? 1 : 0;
    for (int z = 0; z < kZones; ++z)
        for (int k = 0; k < kCounters; ++k) c->Material(z)[k] = TMaterialRange{INT_MAX, INT_MIN};
    const std::int32_t white[5] = {7, 2, 2, 2, 1}, black[5] = {8, 2, 2, 2, 1};
    for (int k = 0; k < 5; ++k) {
        c->Material(0)[k] = TMaterialRange{white[k], white[k]};
        c->Material(0)[7 + k] = TMaterialRange{black[k], black[k]};
    }
    c->SetMirrorMode(mirrors);
    c->SetRestInfo(0, 1, 0, 0, 3, 0);
    return c;
}

// White has `pawns` more pawns and equal pieces.
inline std::unique_ptr<TDbChessFieldCrit> DifferenceCriterion(std::int32_t pawns, std::uint32_t mirrors) {
    auto c = ChessCrit();
    const std::int32_t r[10] = {pawns, INT_MIN, INT_MIN, INT_MIN, INT_MIN, pawns, 0, 0, 0, 0};
    c->SetMatDiff(r, r + 5);
    c->SetMirrorMode(mirrors);
    c->SetRestInfo(0, 0, 0, 0, 3, 0);
    return c;
}

}  // namespace vqdb::test
