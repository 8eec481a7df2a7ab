// The undo journal under journaled files: writes over committed bytes,
// growth and cuts are undone by a recovery, newest first; a commit keeps
// them; an entry cut short (a writer stopped while writing it) ends the
// journal without being applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/TUndoJournal.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb::test {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class UndoJournal : public ::testing::Test {
protected:
    // The file "<prefix>.f" holding `text`, committed, as a journaled array
    // of 1-byte records.
    std::unique_ptr<TArray> Open(const std::string& text) {
        WriteWholeFile(prefix_ + ".f", Bytes(text));
        journal_ = std::make_shared<TUndoJournal>(prefix_, ".jnl");
        auto disk = TDiskFile::OpenNamed(-1, prefix_ + ".f", kAccessReadWrite, kShareNone);
        return std::make_unique<TArray>(std::make_unique<TJournaledFile>(std::move(disk), journal_, ".f"), 1);
    }
    std::string Text() const {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(prefix_ + ".f");
        return {bytes.begin(), bytes.end()};
    }

    ScratchFolder folder_;
    std::string prefix_ = folder_ / "B";
    std::shared_ptr<TUndoJournal> journal_;
};

TEST_F(UndoJournal, RecoveryUndoesEveryChangeSinceTheCommit) {
    const struct {
        const char* row;
        void (*change)(TArray& file);
        const char* changed;
    } cases[] = {
        {"overwrite", [](TArray& f) { f.File().WriteAt(2, "XY", 2); }, "abXYefgh"},
        {"the same bytes twice",
         [](TArray& f) {
             f.File().WriteAt(1, "12", 2);
             f.File().WriteAt(1, "34", 2);
         },
         "a34defgh"},
        {"growth", [](TArray& f) { f.File().WriteAt(8, "ijk", 3); }, "abcdefghijk"},
        {"write across the end", [](TArray& f) { f.File().WriteAt(6, "GHIJ", 4); }, "abcdefGHIJ"},
        {"cut", [](TArray& f) { f.File().Resize(-5); }, "abc"},
        {"cut, then grown again",
         [](TArray& f) {
             f.File().Resize(-5);
             f.File().WriteAt(3, "zzzzzzz", 7);
         },
         "abczzzzzzz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        {
            std::unique_ptr<TArray> file = Open("abcdefgh");
            c.change(*file);
            file->Close();
        }
        EXPECT_EQ(Text(), c.changed);
        EXPECT_TRUE(TUndoJournal::Recover(prefix_, ".jnl"));
        EXPECT_EQ(Text(), "abcdefgh");
        EXPECT_FALSE(std::filesystem::exists(prefix_ + ".jnl"));
        EXPECT_FALSE(TUndoJournal::Recover(prefix_, ".jnl")) << "nothing left to undo";

        // Committed, the change stays.
        {
            std::unique_ptr<TArray> file = Open("abcdefgh");
            c.change(*file);
            file->Close();
            journal_->Commit();
        }
        EXPECT_FALSE(TUndoJournal::Recover(prefix_, ".jnl"));
        EXPECT_EQ(Text(), c.changed);
    }
}

TEST_F(UndoJournal, AnEntryCutShortEndsTheJournal) {
    {
        std::unique_ptr<TArray> file = Open("abcdefgh");
        file->File().WriteAt(0, "1", 1);
        file->File().WriteAt(4, "5", 1);
        file->Close();
    }
    ASSERT_EQ(Text(), "1bcd5fgh");
    // The second entry's write had not begun when the writer stopped.
    std::vector<std::uint8_t> journal = ReadWholeFile(prefix_ + ".jnl");
    journal.resize(journal.size() - 2);
    WriteWholeFile(prefix_ + ".jnl", journal);
    WriteWholeFile(prefix_ + ".f", Bytes("1bcdefgh"));
    EXPECT_TRUE(TUndoJournal::Recover(prefix_, ".jnl"));
    EXPECT_EQ(Text(), "abcdefgh");
}

}  // namespace
}  // namespace vqdb::test
