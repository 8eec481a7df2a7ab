// TChessData: the tree handle for chess positions. Its main record (slot 0)
// is a tree record of the position, its keys are positions packed with the
// compact position code, and it offers the record's operations with change
// tracking. The version-5 book (TBookData5) and the library's exports work
// through it; the descendant makes the record and the path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "arbor/CompactPositionCode.h"
#include "chess/TGenerator.h"
#include "trees/TChessRec.h"
#include "trees/TTreeData.h"

namespace arbor {

class TChessData : public vqtrees::TTreeData {
public:
    ~TChessData() override;

    // Unpacks the path's key into the record's position; the bytes it used
    // become the path's key length.
    void KeyToPosition() override;
    // KeyToPosition for a path key that is the compact code of keys, length
    // bytes long, as the packer just wrote it: builds the position from the
    // key record without decoding the bytes. False (nothing done) when the
    // tree's keys are not compact codes.
    bool KeyToPosition(const TCPSKeyRecord& keys, int32_t length);
    // The same with the position those keys give, as the packer built it.
    bool KeyToPosition(const vqchess::TBoardBlock& position, int32_t length);
    std::string RecordText() override;
    // The FEN of the record's position.
    std::string KeyText() const override;
    // Takes the other handle's record into this empty one (a key added by a join).
    void AddRecordFrom(vqtrees::TTreeData& other) override;

    // Set A initialised anew with the range.
    virtual void ResetNumSet(int32_t range);
    // Packs the position and searches its key; the record takes the position,
    // and is loaded when found.
    virtual bool SeekPosition(vqchess::TGenerator& position);
    // Packs the position and finds or inserts its key: 0 found (the record is
    // loaded), 1 a new empty element, another value when the key was refused.
    virtual int LocatePosition(vqchess::TGenerator& position);

    // Record operations; each marks the record changed where it writes.
    bool AddPly(int32_t ply);
    // The new move's number, minus its number when present, 0 when full.
    int32_t AddMove(vqchess::TMoveCode move);
    int32_t GetMoveCount() const { return record_->MoveCount(); }
    // Move n (1..count); the null move outside.
    vqchess::TMoveCode GetMove(int32_t n) const { return record_->GetMove(n); }
    int32_t GetMoveValue(int32_t n) const { return record_->GetMoveValue(n); }
    void SetMoveValue(int32_t n, int32_t value);
    vqtrees::TEvalDesc GetMoveEval(int32_t n) const { return record_->GetMoveEval(n); }
    void SetMoveEval(int32_t n, const vqtrees::TEvalDesc& eval);
    // Counters of move n (0 = the position).
    void SetStatFirst(int32_t n, int32_t v);
    void SetStatSecond(int32_t n, int32_t v);
    void SetStatThird(int32_t n, int32_t v);
    void AddStatFirst(int32_t n, int32_t v);
    void AddStatSecond(int32_t n, int32_t v);
    void AddStatThird(int32_t n, int32_t v);
    int32_t GamesOfMove(int32_t n) const;
    // Orders the moves by games, then by the games won and the games drawn.
    void SortMovesByGames();
    // Move q takes the data of old move p[q] (entries 0..n, entry 0 unused).
    void ApplyPermutation(const int32_t* p, int32_t n);
    bool HasLine() const { return record_->HasLine(); }
    vqchess::TLine* GetLine() { return record_->Line(); }
    vqchess::TLine& NewLine();
    void SetLine(const vqchess::ObjPos& game);
    // Marks the record changed (general part).
    void MarkChanged() { record_->SetModified(); }

    uint32_t PartFlags() const { return partFlags_; }
    int32_t Range() const { return range_; }
    vqtrees::TChessRec& ChessRecord() const { return *record_; }
    vqchess::TGenerator& Generator() const { return record_->Generator(); }

protected:
    // Takes the record (slot 0) made by the descendant, and the position
    // coders of the coding mode. Master of a new list, or a clone of source.
    TChessData(std::unique_ptr<vqtrees::TChessRec> record, int codingMode, bool readOnly);
    TChessData(TChessData& source, std::unique_ptr<vqtrees::TChessRec> record, int codingMode, bool readOnly);

    // The path's key length after KeyToPosition decoded n bytes.
    virtual void SetKeyLength(int32_t) {}
    void TakePosition(vqchess::TGenerator& position);

    uint32_t partFlags_;
    int32_t range_;
    int codingMode_ = 0;
    vqtrees::TChessRec* record_;
    std::unique_ptr<TCPSUnpackingPosition> unpacker_;
    std::unique_ptr<TCPSPackingPosition> packer_;

private:
    void Init(std::unique_ptr<vqtrees::TChessRec> record, int codingMode);
};

}  // namespace arbor
