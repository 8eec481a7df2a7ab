// Helpers of the native base tests through the exports: a started library
// with the native driver for type 0 and a recorded error callback, record
// patterns in their exported form, records made from a base's pattern, and
// games filled and measured through the game module.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "db/core/tests/HostRecorder.h"
#include "db/core/tests/StorageTestSupport.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TOpenBaseTable.h"
#include "vq20gm.h"
#include "vq41db.h"

namespace vqdb::test {

// An exported pattern built entry by entry; a subpattern is another builder
// that must outlive this one.
class TPatternBuilder {
public:
    TPatternBuilder& Add(int type, const char* name, const char* subtype = "", int flags = 0,
                         TPatternBuilder* sub = nullptr) {
        texts_.emplace_back(name);
        char* n = texts_.back().data();
        texts_.emplace_back(subtype);
        char* s = texts_.back().data();
        entries_.push_back({type, n, flags, s, sub ? sub->Get() : nullptr});
        pattern_.count = static_cast<int>(entries_.size());
        pattern_.entries = entries_.data();
        return *this;
    }
    TExportPattern* Get() { return &pattern_; }

private:
    std::deque<std::string> texts_;
    std::vector<TExportPatternEntry> entries_;
    TExportPattern pattern_{0, nullptr};
};

// A record made from the base's pattern, destroyed with the object.
class TRecord {
public:
    explicit TRecord(TDbBase* base) {
        TExportPattern* pattern = Base_GetRecordPattern(base);
        record_ = Record_CreateRecord(pattern);
        Core_DestroyRP(pattern);
    }
    explicit TRecord(const TExportPattern* pattern) : record_(Record_CreateRecord(pattern)) {}
    ~TRecord() { Reset(); }
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    TDbRecordHandle* Get() const { return record_; }
    TDbFieldHandle* Field(int i) const { return Record_GetField(record_, i); }
    void Reset() {
        if (record_) Record_Destroy(record_);
        record_ = nullptr;
    }

private:
    TDbRecordHandle* record_ = nullptr;
};

// The moves of a PGN text into a chess field's game.
inline void SetGame(TDbFieldHandle* field, const char* moves) {
    VQGM_Game* game = ChessField_GetBody(field);
    ASSERT_NE(game, nullptr);
    GameClear(game);
    if (*moves) {
        ASSERT_NE(GameReadPgn(game, moves, static_cast<uint32_t>(std::strlen(moves))), 0) << moves;
    }
    GameFinish(game);
}

// The number of move entries of a chess field's game between its start and
// end markers, through the game module's pointers.
inline int Plies(TDbFieldHandle* field) {
    VQGM_GameData data{};
    if (!GameGetPointers(ChessField_GetBody(field), &data)) return -1;
    return data.lastIndex - 1;
}

inline std::string GamePgn(TDbFieldHandle* field) {
    const char* text = nullptr;
    uint32_t length = 0;
    if (!GameWritePgn(ChessField_GetBody(field), &text, &length)) return "(none)";
    return std::string(text, length);
}

class NativeExportTest : public HostTest {
protected:
    void SetUp() override {
        Core_Startup();
        HostTest::SetUp();
        // The built-in native driver, whatever another test installed.
        SetBaseDriverFactory(0, {});
        SetErrorFunction(HostRecorder::OnError);
        SetMessageDlg(HostRecorder::OnDialog);
    }
    void TearDown() override {
        const TOpenBaseTable* table = OpenBaseTable();
        bool open = false;
        for (std::int32_t i = 0; table && i < table->Used(); ++i) open |= table->Entry(i).base != nullptr;
        EXPECT_FALSE(open) << "a base was left open";
        HostTest::TearDown();
    }
    ScratchFolder folder_;
};

}  // namespace vqdb::test
