// The page store and the spool form of pages: spool files while the store
// lives, separate stores, no reads for the page in memory, every record
// kind through save and load, damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "FakeMetric.h"
#include "print/TPagePrinter.h"
#include "print/TPageSwapList.h"
#include "testing/Files.h"

namespace vqprint {
namespace {

using vqtesting::Exists;

// Watches pages leave memory and come back. The first test writes documents through a TPagePrinter
// and follows its store by folder, file names and read and write counters; the others build
// TPageRecord objects by hand and pass them through Serialize and Parse, then through a
// TPageSwapList of their own. EveryKind supplies the shared sample record. On both routes a page
// reaches its file once another page takes its place in memory.
TEST(PageStore, SpoolFilesLiveAsLongAsTheStore) {
    testing::TFakeMetric metric;
    TFakePrinter printer(testing::LineCaps(100));
    std::string folder;
    {
        TPagePrinter p(&printer, metric);
        p.SetColumns(1);
        p.BeginDoc();
        p.WriteLine("one");
        p.NewPage();
        p.WriteLine("two");
        p.NewPage();
        p.WriteLine("three");
        // This reference ends with the BeginDoc further down, which replaces the store; from there
        // p.Store() is asked again.
        TPageSwapList& store = *p.Store();
        folder = store.Folder();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(store.FileName(12), folder + "vqtemppage0012.emf");
        EXPECT_TRUE(Exists(folder + "vqtemppage0000.emf"));
        EXPECT_TRUE(Exists(folder + "vqtemppage0001.emf"));
        // The page being written, number 3 with index 2, is still in memory and has no file yet.
        EXPECT_FALSE(Exists(folder + "vqtemppage0002.emf"));
        p.EndDoc();  // shows page 1, so the last page goes to its file
        EXPECT_TRUE(Exists(folder + "vqtemppage0002.emf"));
        EXPECT_EQ(p.PageCount(), 3);

        // Taken after EndDoc, so its own file traffic is not counted below.
        const std::uint64_t reads = store.FilesRead();
        const std::uint64_t writes = store.FilesWritten();
        p.GetPage(1);
        p.GetPage(1);
        EXPECT_EQ(store.FilesRead(), reads);
        EXPECT_EQ(p.GetPage(2).Items.back().Text, "two");
        EXPECT_EQ(p.GetPage(3).Items.back().Text, "three");
        EXPECT_EQ(store.FilesRead(), reads + 2);
        EXPECT_EQ(store.FilesWritten(), writes);  // spooled pages are not written again
        EXPECT_EQ(store.InMemory(), 2);

        TPagePrinter other(&printer, metric);
        other.SetColumns(1);
        other.BeginDoc();
        other.WriteLine("other");
        other.NewPage();
        EXPECT_NE(other.Store()->Folder(), folder);
        other.EndDoc();
        EXPECT_EQ(p.GetPage(1).Items.back().Text, "one");
        EXPECT_EQ(other.GetPage(1).Items.back().Text, "other");

        p.BeginDoc();  // a new store frees the old one
        EXPECT_FALSE(Exists(folder));
        folder = p.Store()->Folder();
        p.EndDoc();
    }
    EXPECT_FALSE(Exists(folder));
}

TPageRecord EveryKind() {
    TPageRecord page;
    page.Width = 2475;
    page.Height = -3225;
    page.DpiX = 300;
    page.DpiY = 600;
    page.Items.push_back({TPageOp::Font, 10, 0, 0, 0, 0xFF123456u, 0x0F, 204, "Times New Roman"});
    page.Items.push_back({TPageOp::Pen, 3, 0, 0, 0, 0xFF000000u, 2, 0, {}});
    page.Items.push_back({TPageOp::Brush, 0, 0, 0, 0, 0xFFFFFFFFu, 1, 0, {}});
    std::string all;
    // All 256 byte values, zero included, so a text that ended at the first zero byte would come
    // back short.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    page.Items.push_back({TPageOp::Text, -5, 70000, 0, 0, 0, 0, 0, all});
    page.Items.push_back({TPageOp::Text, 1, 2, 0, 0, 0, 0, 0, {}});
    // The largest 32-bit int must keep its full width in the file.
    page.Items.push_back({TPageOp::Line, 1, -2, 3, 2147483647, 0, 0, 0, {}});
    page.Items.push_back({TPageOp::Rectangle, 4, 5, 6, 7, 0, 0, 0, {}});
    page.Items.push_back({TPageOp::Fill, -8, -9, 10, 11, 0, 0, 0, {}});
    page.Items.push_back({TPageOp::Clip, 0, 0, 100, 100, 0, 0, 0, {}});
    page.Items.push_back({TPageOp::NoClip, 0, 0, 0, 0, 0, 0, 0, {}});
    return page;
}

TEST(PageSpool, EveryRecordKindSurvivesSaveAndLoad) {
    const TPageRecord page = EveryKind();
    const std::string bytes = page.Serialize();
    // The length 8 is needed: built from the literal alone, the string would stop at the first
    // zero byte, after five characters.
    EXPECT_EQ(bytes.substr(0, 8), std::string("VQPG\x01\x00\x20\x00", 8));
    EXPECT_EQ(TPageRecord::Parse(bytes), page);

    TPageSwapList store;
    store.Add(std::make_unique<TPageRecord>(page));
    // The second Add pushes the first page out to its file, so GetPage(0) below has to read it
    // back.
    store.Add(std::make_unique<TPageRecord>());
    EXPECT_EQ(store.GetPage(0), page);
    EXPECT_THROW(store.GetPage(2), ESpoolError);
    EXPECT_THROW(store.GetPage(-1), ESpoolError);
}

TEST(PageSpool, DamagedFilesGiveTheErrorAndNeverCrash) {
    const std::string bytes = EveryKind().Serialize();
    // Every proper prefix must be refused, from no bytes at all to one byte short.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(TPageRecord::Parse(std::string_view(bytes).substr(0, n)), ESpoolError) << n;
    EXPECT_THROW(TPageRecord::Parse(bytes + "x"), ESpoolError);

    std::mt19937 random(36);
    int rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        // XOR with 1 to 255 is never a no-op, so a single flip always changes its byte.
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        // Either outcome is accepted, since a changed coordinate can still parse; an exception of
        // another type would fail the test.
        try {
            TPageRecord::Parse(damaged);
        } catch (const ESpoolError&) {
            ++rejected;
        }
    }
    EXPECT_GT(rejected, 0);

    // A spool file replaced behind the store's back gives the error too.
    TPageSwapList store;
    store.Add(std::make_unique<TPageRecord>(EveryKind()));
    store.Add(std::make_unique<TPageRecord>());
    ASSERT_EQ(::truncate(store.FileName(0).c_str(), 40), 0);
    EXPECT_THROW(store.GetPage(0), ESpoolError);
}

}  // namespace
}  // namespace vqprint
