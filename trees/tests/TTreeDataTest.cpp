// Tree data handles over a small in-memory tree (a map of keys to record
// texts): the list of handles on one tree, unloading, the texts of keys and
// records, and the key-ordered join with its steps, progress and stop.
#include "trees/TTreeData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using vqtrees::TStdRec;
using vqtrees::TTreeData;
using vqtrees::TTreePath;
using Bytes = std::vector<uint8_t>;
using TMapTree = std::map<Bytes, std::string>;

// A path over the map: the current element is an iterator; a scan's key is
// the element's key.
class TMapPath : public TTreePath {
public:
    // A new path has no current element; the end iterator stands for that throughout the class.
    explicit TMapPath(TMapTree& tree) : tree_(tree), at_(tree.end()) {}
    bool First() override {
        at_ = tree_.begin();
        return Stand();
    }
    bool Next() override {
        // Incrementing the end iterator is undefined, so Next on a path without an element just
        // reports false.
        if (at_ != tree_.end()) ++at_;
        return Stand();
    }
    // A miss leaves no current element, but key_ still holds the key that was sought.
    bool Search(const uint8_t* key, int length) override {
        key_.assign(key, key + length);
        at_ = tree_.find(key_);
        return at_ != tree_.end();
    }
    // Stands on the element in either case and returns 1 only for a new key; emplace leaves the
    // text of an existing one untouched.
    int Insert(const uint8_t* key, int length) override {
        key_.assign(key, key + length);
        auto [it, added] = tree_.emplace(key_, std::string());
        at_ = it;
        return added ? 1 : 0;
    }
    void Leave() override { at_ = tree_.end(); }
    void BuildMarks() override {}
    void FreeMarks() override {}
    bool GetMark() const override { return false; }
    void SetMark() override {}
    void ClearMark() override {}
    // The page has no content; only null or not null matters, and it follows HasCurrent.
    uint8_t* CurrentPage() override { return at_ == tree_.end() ? nullptr : page_; }
    bool HasCurrent() const override { return at_ != tree_.end(); }
    // Copies the smallest current key of the sources into this path and reports which source holds
    // it. The sources must be TMapPath objects, as the cast is unchecked.
    bool PickMinimumKey(TTreePath* const* sources, int n, int& index) override {
        index = -1;
        for (int i = 0; i < n; ++i) {
            auto* s = static_cast<TMapPath*>(sources[i]);
            // Exhausted sources are skipped, and only a strictly smaller key replaces the choice,
            // so on equal keys the earlier source wins. That is why a shared key becomes "a11+b11"
            // and not the reverse.
            if (!s->HasCurrent() || (index >= 0 && !(s->key_ < key_))) continue;
            index = i;
            key_ = s->key_;
        }
        return index >= 0;
    }
    const uint8_t* KeyBytes() const override { return key_.data(); }
    int32_t KeyBytesLength() const override { return static_cast<int32_t>(key_.size()); }

    TMapTree::iterator At() const { return at_; }
    uint8_t page_[1] = {};

private:
    // At the end key_ keeps its last value, so HasCurrent has to be asked before the key is
    // trusted.
    bool Stand() {
        if (at_ == tree_.end()) return false;
        key_ = at_->first;
        return true;
    }
    TMapTree& tree_;
    // Stays valid while other keys are inserted, as std::map does not move its elements.
    TMapTree::iterator at_;
    Bytes key_;
};

// A record whose text is its content; merging appends the other's text.
class TTextRec : public TStdRec {
public:
    std::string GetText() override { return text; }
    void MergeFrom(TStdRec& other) override {
        text += "+" + static_cast<TTextRec&>(other).text;
        // The base method is not called here, so the flag that gets the merged text written must
        // be set directly.
        SetModified();
    }
    void Reset() override {
        TStdRec::Reset();
        text.clear();
    }
    std::string text;
};

// Handles keep a reference to the log and count themselves in it when destroyed, so it must
// outlive them.
struct TLog {
    std::vector<std::string> events;
    std::vector<int> steps;
    int freed = 0;
};

class TMapData : public TTreeData {
public:
    TMapData(TMapTree& tree, TLog& log, int32_t slots = 1)
        : TTreeData(false, 0xFF, slots), tree_(tree), log_(log) {
        MakePath();
    }
    // A clone works on the same tree and log but gets a path and records of its own, so handles
    // can stand on different keys.
    TMapData(TMapData& source) : TTreeData(source, false), tree_(source.tree_), log_(source.log_) {
        MakePath();
    }
    ~TMapData() override {
        // Called here because a base destructor would no longer reach this class's overrides.
        Detach();
        ++log_.freed;
    }
    void LoadRecord() override {
        if (Path()->HasCurrent()) Text(0) = MapPath().At()->second;
    }
    bool WriteRecord() override {
        if (!Path()->HasCurrent()) return false;
        MapPath().At()->second = Text(0);
        log_.events.push_back("write " + Text(0));
        return true;
    }
    // Logs whether the handle was told that it is the master itself, which lets a test see the
    // role pass on.
    void SetMaster(TTreeData* data) override { log_.events.push_back(data == this ? "master" : "no master"); }
    void TreeStep(uint8_t byte) override { log_.steps.push_back(byte); }
    // Replaces the text instead of appending, and sets the flag so that the new record is written
    // when it is unloaded.
    void AddRecordFrom(TTreeData& other) override {
        Text(0) = static_cast<TMapData&>(other).Text(0);
        Record(0)->SetModified();
    }
    // Carries the stored text of a new key whose text starts with a letter of carryFrom.
    bool CarryRecordFrom(TTreeData& other) override {
        const std::string& stored = static_cast<TMapData&>(other).MapPath().At()->second;
        // Refusing sends the join back to copying through the record, which logs "write" instead
        // of "carry".
        if (stored.empty() || carryFrom.find(stored[0]) == std::string::npos) return false;
        MapPath().At()->second = stored;
        log_.events.push_back("carry " + stored);
        // The text is already in the tree, so the path is given up and no second write follows.
        ResetPath();
        return true;
    }
    int32_t GetElementCount() const override { return static_cast<int32_t>(tree_.size()); }
    std::string carryFrom;

    std::string& Text(int slot) { return static_cast<TTextRec*>(Record(slot))->text; }
    TMapPath& MapPath() { return *static_cast<TMapPath*>(Path()); }
    using TTreeData::FlushDue;

private:
    // Runs from the constructor bodies, when tree_ is already bound; the path needs it.
    void MakePath() {
        SetPath(std::make_unique<TMapPath>(tree_));
        for (int i = 0; i < SlotCount(); ++i) SetRecord(i, std::make_unique<TTextRec>());
    }
    TMapTree& tree_;
    TLog& log_;
};

class TStepDisplay : public vqtrees::TTreeDisplay {
public:
    explicit TStepDisplay(int32_t step, int32_t stopAt = 0) : stopAt_(stopAt) { progressStep_ = step; }
    void ShowProgress(int32_t done, int32_t total) override {
        progress.emplace_back(done, total);
        // Setting abortValue_ is how a display asks the join to stop; a stopAt of 0 never does.
        if (stopAt_ && done >= stopAt_) abortValue_ = 1;
    }
    void LogLine(const std::string& text) override { lines.push_back(text); }
    void Tick() override { ++ticks; }
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<std::string> lines;
    int ticks = 0;

private:
    int32_t stopAt_;
};

// Starts from the master, so any member of the list gives the same result.
std::vector<TTreeData*> Members(TTreeData* any) {
    std::vector<TTreeData*> list;
    for (TTreeData* d = any->Master(); d; d = d->NextClone()) list.push_back(d);
    return list;
}

TEST(TreeData, ClonesJoinAfterTheirSourceAndTheMasterPassesOn) {
    TMapTree tree;
    TLog log;
    auto* master = new TMapData(tree, log);
    master->SetFlushInterval(3);
    auto* a = new TMapData(*master);
    auto* b = new TMapData(*master);  // right after the master, before a
    auto* c = new TMapData(*a);
    EXPECT_EQ((std::vector<TTreeData*>{master, b, a, c}), Members(c));
    EXPECT_TRUE(a->PeriodicFlush());
    EXPECT_EQ(3, a->FlushInterval());
    // With an interval of 3, taken over from the source, two calls report false and the third
    // true.
    EXPECT_FALSE(a->FlushDue());
    EXPECT_FALSE(a->FlushDue());
    EXPECT_TRUE(a->FlushDue());

    delete a;  // a member leaves the list
    EXPECT_EQ((std::vector<TTreeData*>{master, b, c}), Members(b));
    // Drops earlier entries so that only the events of the deletion are compared.
    log.events.clear();
    delete master;  // its successor becomes the master of every member
    EXPECT_EQ((std::vector<std::string>{"master"}), log.events);
    EXPECT_EQ(b, b->Master());
    EXPECT_EQ(b, c->Master());
    EXPECT_EQ((std::vector<TTreeData*>{b, c}), Members(c));
    // Frees the whole list, not just c: b and c bring the count to 4, after a and the first
    // master.
    TTreeData::FreeClones(c);
    EXPECT_EQ(4, log.freed);
    EXPECT_EQ("no master", log.events.back());
}

TEST(TreeData, UnloadWritesAModifiedRecordFirst) {
    TMapTree tree;
    TLog log;
    TMapData data(tree, log);
    const uint8_t key[] = {0x0A, 0xFF};
    // LocateKey inserts a missing key and returns 1; the second call below finds it and returns 0.
    EXPECT_EQ(1, data.LocateKey(key, 2));
    EXPECT_EQ("0A FF ", data.KeyText());
    data.Text(0) = "new";
    data.UnloadRecord();  // not modified: nothing written
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(0, data.LocateKey(key, 2));
    data.Text(0) = "kept";
    // Assigning to Text does not set the flag, so without this call the unload would drop "kept"
    // just as it dropped "new".
    data.Record(0)->SetModified();
    data.UnloadRecord();
    EXPECT_EQ((std::vector<std::string>{"write kept"}), log.events);
    EXPECT_EQ("kept", (tree[Bytes{0x0A, 0xFF}]));
    EXPECT_FALSE(data.Path()->HasCurrent());
    EXPECT_EQ("", data.Text(0));
    EXPECT_TRUE(data.SeekKey(key, 2));
    const uint8_t other[] = {1};
    // Unlike LocateKey, SeekKey does not insert a key it cannot find.
    EXPECT_FALSE(data.SeekKey(other, 1));
}

TEST(TreeData, RecordTextJoinsTheSlots) {
    TMapTree tree;
    TLog log;
    TMapData three(tree, log, 3);
    three.Text(0) = "a";
    three.Text(2) = "c";
    // The empty middle slot keeps its separators, so the position of a text shows its slot; a
    // single slot has none.
    EXPECT_EQ("a;;c", three.RecordText());
    TMapData one(tree, log, 1);
    one.Text(0) = "x";
    EXPECT_EQ("x", one.RecordText());
}

TEST(TreeData, JoinMergesSharedKeysAndCopiesTheOthers) {
    TMapTree a{{{1, 1}, "a11"}, {{3, 0}, "a30"}, {{3, 5}, "a35"}};
    TMapTree b{{{1, 1}, "b11"}, {{2, 9}, "b29"}, {{6, 1}, "b61"}};
    TMapTree into;
    TLog log;
    TMapData sa(a, log), sb(b, log), target(into, log);
    TTreeData* sources[] = {&sa, &sb};
    TStepDisplay display(2);
    target.SetDisplay(&display);
    EXPECT_TRUE(target.JoinFrom(sources, 2));
    EXPECT_EQ(
        (TMapTree{{{1, 1}, "a11+b11"}, {{2, 9}, "b29"}, {{3, 0}, "a30"}, {{3, 5}, "a35"}, {{6, 1}, "b61"}}),
        into);
    // A step for every first byte passed over: 0 before 1, 1 before 2, ...
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), log.steps);
    // The total is the element count of both sources, 3 + 3, so the shared key counts twice
    // although the result has five keys. The report at the end comes in addition to the one for
    // step 6, hence the repeated pair.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, 6}, {4, 6}, {6, 6}, {6, 6}}), display.progress);
    EXPECT_EQ(4, display.ticks);
}

TEST(TreeData, JoinCarriesNewKeysByTheirStoredRecords) {
    // A key is carried only when it is new to the target. The shared key is stored from the first
    // source, carried or written, and written again once the second is merged in, so "a11+b11"
    // appears as a write in all three cases.
    const struct {
        const char* carryFrom;
        std::vector<std::string> events;
    } cases[] = {
        {"", {"write a11", "write a11+b11", "write b29", "write a30", "write b35", "write b61"}},
        {"b", {"write a11", "write a11+b11", "carry b29", "write a30", "carry b35", "carry b61"}},
        {"ab", {"carry a11", "write a11+b11", "carry b29", "carry a30", "carry b35", "carry b61"}},
    };
    for (const auto& c : cases) {
        TMapTree a{{{1, 1}, "a11"}, {{3, 0}, "a30"}};
        TMapTree b{{{1, 1}, "b11"}, {{2, 9}, "b29"}, {{3, 5}, "b35"}, {{6, 1}, "b61"}};
        TMapTree into;
        TLog log;
        TMapData sa(a, log), sb(b, log), target(into, log);
        target.carryFrom = c.carryFrom;
        TTreeData* sources[] = {&sa, &sb};
        EXPECT_TRUE(target.JoinFrom(sources, 2)) << c.carryFrom;
        // The resulting tree is the same whichever way the records travelled; only the log tells
        // them apart.
        EXPECT_EQ(
            (TMapTree{
                {{1, 1}, "a11+b11"}, {{2, 9}, "b29"}, {{3, 0}, "a30"}, {{3, 5}, "b35"}, {{6, 1}, "b61"}}),
            into)
            << c.carryFrom;
        EXPECT_EQ(c.events, log.events) << c.carryFrom;
        // A finished join leaves the target without a current element and with an empty record.
        EXPECT_FALSE(target.Path()->HasCurrent()) << c.carryFrom;
        EXPECT_EQ("", target.Text(0)) << c.carryFrom;
    }
}

TEST(TreeData, JoinReportsEveryStepAndStopsOnRequest) {
    // With a step of 100 the full run reports 100 and 200 and then its end at 250. A stopped run
    // gets no closing report, and the 200 keys joined so far stay in the target.
    const struct {
        const char* name;
        int32_t stopAt;
        std::vector<std::pair<int32_t, int32_t>> progress;
        size_t joined;
    } cases[] = {
        {"runs to its end", 0, {{100, 250}, {200, 250}, {250, 250}}, 250},
        {"stopped at 200", 200, {{100, 250}, {200, 250}}, 200},
    };
    for (const auto& c : cases) {
        TMapTree a, b, into;
        // Odd numbers go to a and even ones to b, so the join alternates between the sources. No
        // key is shared, as the second byte is i itself and i stays below 250.
        for (int i = 0; i < 250; ++i)
            (i % 2 ? a : b)[Bytes{static_cast<uint8_t>(i / 8), static_cast<uint8_t>(i)}] = "x";
        TLog log;
        TMapData sa(a, log), sb(b, log), target(into, log);
        TTreeData* sources[] = {&sa, &sb};
        TStepDisplay display(100, c.stopAt);
        target.SetDisplay(&display);
        // JoinFrom returns false when it was stopped, and the display then receives the line
        // "aborted".
        EXPECT_EQ(c.stopAt == 0, target.JoinFrom(sources, 2)) << c.name;
        EXPECT_EQ(c.progress, display.progress) << c.name;
        EXPECT_EQ(c.joined, into.size()) << c.name;
        EXPECT_EQ(c.stopAt ? std::vector<std::string>{"aborted"} : std::vector<std::string>{}, display.lines)
            << c.name;
    }
}

TEST(TreeData, ByteToHexIsUpperCase) {
    // Small values keep their leading zero, so each byte takes two characters.
    EXPECT_EQ("00", vqtrees::ByteToHex(0));
    EXPECT_EQ("A5", vqtrees::ByteToHex(0xA5));
    EXPECT_EQ("FF", vqtrees::ByteToHex(0xFF));
}

}  // namespace
