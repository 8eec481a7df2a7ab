// Test helpers of the course bases: a course base's records held in memory
// (a header and a game each), with records that cannot be read or whose game
// is damaged, and a count of the sources alive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "school/core/TCourseRecordSource.h"

namespace vqschool::test {

struct TMemoryRecord {
    std::string Header;
    std::unique_ptr<vqchess::TLine> Game = std::make_unique<vqchess::TLine>();
    bool Unreadable = false;  // ReadRecord fails
    bool Damaged = false;     // its body gives a game data record that fails its checks
};

class TMemoryCourseSource : public TCourseRecordSource {
public:
    TMemoryCourseSource() { ++Alive; }
    ~TMemoryCourseSource() override { --Alive; }

    int RecordCount() const override { return static_cast<int>(Records.size()); }
    bool ReadRecord(int index) override {
        if (index < 0 || index >= RecordCount() || Records[static_cast<std::size_t>(index)].Unreadable)
            return false;
        current_ = index;
        return true;
    }
    bool GetGameData(vqchess::TGameData& data) override {
        TMemoryRecord& r = Current();
        r.Game->GetGameData(data);
        if (r.Damaged) data.LastIndex += 5;  // past the move array
        return true;
    }
    bool StoreGameData(const vqchess::TGameData& data) override {
        ++Stores;
        return Current().Game->LoadGameData(data);
    }
    std::string HeaderText() const override { return Records[static_cast<std::size_t>(current_)].Header; }
    void BindGameChanged(std::function<void()> onChanged) override { changed_ = std::move(onChanged); }

    // The game field's changed flag set, as an editor of the game does.
    void SetGameChanged() {
        if (changed_) changed_();
    }
    TMemoryRecord& Current() { return Records[static_cast<std::size_t>(current_)]; }

    std::vector<TMemoryRecord> Records;
    int Stores = 0;
    static inline int Alive = 0;

private:
    int current_ = 0;
    std::function<void()> changed_;
};

}  // namespace vqschool::test
