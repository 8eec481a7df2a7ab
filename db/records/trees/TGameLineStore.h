// The game lines of a direct tree, prepared before its walk: for every game
// of a base's tree, by game-list index, a comment line (result, players
// with ratings, site and date) and the path of move codes from the root of
// the tree to the node where the game ends. Both are written in one
// sequential pass over the base into two temporary files of the private
// folder: the data file holds each game's line followed by its path, the
// index file per game the 64-bit offset of that record and the two 32-bit
// lengths of line and path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/records/trees/TTreeStream.h"
#include "vq20gm.h"

namespace vqdb {

class TArrayFile;
class TBaseDriver;
class TDbChessField;
class TDbRecord;
class TDbRecordPattern;

// The paths of a tree's games, asked for by ascending game-list index (an
// index below the last one starts the walk over).
class TGamePathReader {
public:
    TGamePathReader();
    virtual ~TGamePathReader();
    TGamePathReader(const TGamePathReader&) = delete;
    TGamePathReader& operator=(const TGamePathReader&) = delete;

    // The base's tree data and game list; false when either is missing.
    bool Open(TBaseDriver& base);
    // Over files the caller keeps open.
    void Open(TArrayFile& data, std::int32_t games);
    // The path's length in bytes, the bytes at Path(); 0 for an index the
    // tree does not hold.
    std::int32_t ReadPath(std::int32_t target);
    const std::uint8_t* Path() const { return path_.data(); }
    std::int32_t GameCount() const { return games_; }

private:
    struct TLevel {
        std::int32_t length;  // the path length at the node that opened the branch
        std::int32_t end;     // the game-list index just past the branch's games
    };
    void Restart();
    // Reads the next move and its games.
    void Step();
    // The pops, pushes and move of the step read last.
    void Apply();
    // The path length at which game g of the step read last ended.
    std::int32_t EndLength(std::int32_t g) const;

    std::unique_ptr<TArrayFile> data_, list_;
    std::unique_ptr<TTreeStream> stream_;
    std::int32_t games_ = 0;
    std::vector<std::uint8_t> path_;
    std::int32_t length_ = 0;
    std::vector<TLevel> levels_;
    std::uint8_t move_[3] = {};
    // The step read last: its games, whether it still waits to be applied,
    // whether it ended the stream.
    std::int32_t first_ = 0, ended_ = 0, pops_ = 0;
    // No game below this index is still to come.
    std::int32_t floor_ = 0;
    bool pending_ = false, atEnd_ = true;
};

class TGameLineStore {
public:
    TGameLineStore();
    virtual ~TGameLineStore();
    TGameLineStore(const TGameLineStore&) = delete;
    TGameLineStore& operator=(const TGameLineStore&) = delete;

    // Reads every game of the list (entry AND 0xFFFFFF is its record) from
    // the base. False on the disk-space question answered with abort, a
    // missing tree, or a cancel in the progress display (shown as pass
    // pass - 1 of pass).
    bool Fill(TBaseDriver& base, TArrayFile& list, bool showProgress, std::int32_t pass);
    // The line of game-list entry i, zero-terminated, valid until the next call.
    const char* GetLine(std::int32_t i);
    // The game of the path of entry i, owned by the store, replaced by the
    // next call.
    VQGM_Game* GetGame(std::int32_t i);

    // The line of the record as it stands.
    static std::string MakeLine(TDbRecord& record);
    // Reads of the index file so far (tests).
    std::int64_t IndexReads() const { return indexReads_; }

private:
    struct TEntry {
        std::uint64_t offset = 0;
        std::uint32_t line = 0, path = 0;
    };
    bool OpenFiles(bool showProgress);
    void StoreGame(std::int32_t i);
    bool Load(std::int32_t i);
    void RemoveFiles();

    std::unique_ptr<TDbRecordPattern> pattern_;
    std::unique_ptr<TDbRecord> record_;
    std::unique_ptr<TDbChessField> chess_;
    std::string dataName_, indexName_;
    std::FILE* data_ = nullptr;
    std::FILE* index_ = nullptr;
    std::uint64_t written_ = 0;
    std::vector<char> line_;
    std::vector<std::uint8_t> body_;
    TEntry cached_;
    std::int32_t cachedIndex_ = -1;
    std::int32_t games_ = 0;
    std::int64_t indexReads_ = 0;
    TGamePathReader paths_;
};

}  // namespace vqdb
