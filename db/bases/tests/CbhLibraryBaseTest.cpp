// The name lists of .cbh bases as library bases: the tree walk (hidden
// blank and unreachable records, damaged links that end), the mapping
// between physical and visible numbers, the sorted order and the records
// read from each list, over list files built here byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/bases/TCbhLibraryBase.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// A list file: header of 28 (or 32) bytes, records of the list's size.
class TListFile {
public:
    TListFile(std::int32_t listIndex, std::int32_t count, std::int32_t root, std::int32_t extra = 0)
        : size_(TCbhLibraryBase::RecordSize(listIndex)), header_(28 + extra) {
        bytes_.assign(static_cast<std::size_t>(header_ + count * size_), 0);
        Put(0, count);
        Put(4, root);
        Put(8, 1234567890);
        Put(12, size_ - 9);
        Put(24, extra);
        for (std::int32_t n = 0; n < count; ++n) Links(n, -1, -1);
    }
    TListFile& Links(std::int32_t n, std::int32_t left, std::int32_t right) {
        Put(At(n), left);
        Put(At(n) + 4, right);
        return *this;
    }
    TListFile& Text(std::int32_t n, std::int32_t offset, const std::string& text) {
        std::memcpy(bytes_.data() + At(n) + offset, text.data(), text.size());
        return *this;
    }
    TListFile& Long(std::int32_t n, std::int32_t offset, std::uint32_t value) {
        Put(At(n) + offset, static_cast<std::int32_t>(value));
        return *this;
    }
    // A balanced tree over records first .. last (in order of number).
    std::int32_t Balanced(std::int32_t first, std::int32_t last) {
        if (first > last) return -1;
        const std::int32_t mid = (first + last) / 2;
        Links(mid, Balanced(first, mid - 1), Balanced(mid + 1, last));
        return mid;
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::int64_t At(std::int32_t n) const { return header_ + static_cast<std::int64_t>(n) * size_; }
    void Put(std::int64_t at, std::int32_t value) {
        vqbytes::StoreLE32(bytes_.data() + at, static_cast<std::uint32_t>(value));
    }

    std::int32_t size_;
    std::int32_t header_;
    std::vector<std::uint8_t> bytes_;
};

std::unique_ptr<TCbhLibraryBase> Open(TListFile& file, std::int32_t listIndex) {
    return std::make_unique<TCbhLibraryBase>(file.Bytes().data(), file.Bytes().size(), listIndex,
                                             TString::Copy("N"),
                                             TString::Copy(TCbhLibraryBase::ListName(listIndex)));
}

std::string FieldText(const TDbRecord& record, std::int32_t i) {
    return record.GetField(i).AsText().ToStdString();
}

// The players of the records in visible order.
std::vector<std::string> Players(TCbhLibraryBase& base) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    TDbRecord record(pattern);
    std::vector<std::string> out;
    for (std::int32_t v = 0; v < base.RecordCount(); ++v) {
        base.Read(v, record);
        out.push_back(FieldText(record, 0));
    }
    return out;
}

TEST(CbhLibraryBase, HiddenRecordsAndTheNumberMaps) {
    // Eight players; record 2 is blank but reached, record 5 not reached.
    TListFile file(0, 8, 3);
    const char* last[] = {"Alekhine", "Botvinnik", "", "Euwe", "Fischer", "Lasker", "Petrosian", "Tal"};
    for (std::int32_t n = 0; n < 8; ++n) file.Text(n, 9, last[n]);
    file.Text(2, 9, "   ");
    file.Links(3, 1, 6).Links(1, 0, 2).Links(6, 4, 7);
    auto base = Open(file, 0);
    ASSERT_EQ(base->RecordCount(), 6);
    EXPECT_EQ(base->HiddenList(), (std::vector<std::int32_t>{2, 5}));
    const std::int32_t physical[] = {0, 1, 3, 4, 6, 7};
    for (std::int32_t v = 0; v < 6; ++v) {
        EXPECT_EQ(base->VisibleToPhysical(v), physical[v]) << v;
        EXPECT_EQ(base->PhysicalToVisible(physical[v]), v) << v;
    }
    for (std::int32_t p : {2, 5, -1, 8, 1000}) EXPECT_EQ(base->PhysicalToVisible(p), -1) << p;
    EXPECT_EQ(Players(*base),
              (std::vector<std::string>{"Alekhine", "Botvinnik", "Euwe", "Fischer", "Petrosian", "Tal"}));
    // Sorted positions follow the walk, which here is the physical order.
    for (std::int32_t s = 0; s < 6; ++s) EXPECT_EQ(base->UnsortedFromSorted(s), s);
    EXPECT_EQ(base->UnsortedFromSorted(6), -1);
    EXPECT_EQ(base->UnsortedFromSorted(-1), -1);
}

TEST(CbhLibraryBase, EmptyListsAndRootsOutside) {
    struct Case {
        std::int32_t count, root;
    } cases[] = {{4, -1}, {4, 4}, {4, 1000}, {0, 0}};
    for (const Case& c : cases) {
        TListFile file(0, c.count, c.root);
        for (std::int32_t n = 0; n < c.count; ++n) file.Text(n, 9, "Name");
        auto base = Open(file, 0);
        EXPECT_EQ(base->RecordCount(), 0) << c.root;
        for (std::int32_t p = -1; p <= c.count; ++p)
            EXPECT_EQ(base->PhysicalToVisible(p), -1) << c.root << " " << p;
        EXPECT_EQ(base->UnsortedFromSorted(0), -1);
    }
}

TEST(CbhLibraryBase, DamagedLinksAndCountsEnd) {
    // A left link back to the root, a right link to itself, a deep chain.
    TListFile cycle(0, 3, 0);
    cycle.Text(0, 9, "A").Text(1, 9, "B").Text(2, 9, "C");
    cycle.Links(0, 1, 2).Links(1, 0, 1).Links(2, 2, 0);
    auto base = Open(cycle, 0);
    EXPECT_EQ(Players(*base), (std::vector<std::string>{"A", "B", "C"}));
    const std::int32_t walked[] = {1, 0, 2};
    for (std::int32_t s = 0; s < 3; ++s) EXPECT_EQ(base->UnsortedFromSorted(s), walked[s]);

    constexpr std::int32_t kDeep = 200000;
    TListFile chain(2, kDeep, kDeep - 1);
    for (std::int32_t n = 0; n < kDeep; ++n) chain.Text(n, 9, "X").Links(n, n - 1, -1);
    EXPECT_EQ(Open(chain, 2)->RecordCount(), kDeep);

    // A count beyond the records the file holds.
    TListFile cut(0, 2, 0);
    cut.Text(0, 9, "A").Text(1, 9, "B").Links(0, -1, 1);
    vqbytes::StoreLE32(cut.Bytes().data(), 1000000);
    auto short_ = Open(cut, 0);
    EXPECT_EQ(short_->PhysicalCount(), 2);
    EXPECT_EQ(short_->RecordCount(), 2);
}

TEST(CbhLibraryBase, EachListReadsItsFields) {
    const std::uint32_t date = (1999u << 9) | (4u << 5) | 17u;
    // Players: names joined, an empty last or first name gives the other
    // alone (no blank), a full field without a zero byte is taken whole;
    // 32-byte header.
    {
        TListFile file(0, 4, 1, 4);
        file.Balanced(0, 3);
        file.Text(0, 9, "Tal").Text(0, 39, "Mikhail");
        file.Text(1, 39, "Judit");
        file.Text(2, 9, std::string(30, 'L')).Text(2, 39, std::string(20, 'F'));
        file.Text(3, 9, "Euwe");
        auto base = Open(file, 0);
        EXPECT_EQ(Players(*base),
                  (std::vector<std::string>{"Tal Mikhail", "Judit",
                                            std::string(30, 'L') + " " + std::string(20, 'F'), "Euwe"}));
    }
    // Events: title, place and date by the field's meaning.
    {
        TListFile file(1, 1, 0);
        file.Text(0, 9, "Candidates").Text(0, 49, "Curacao").Long(0, 79, date);
        auto base = Open(file, 1);
        TDbRecordPattern pattern;
        base->GetRecordPattern(pattern);
        ASSERT_EQ(pattern.Count(), 3);
        TDbRecord record(pattern);
        base->Read(0, record);
        EXPECT_EQ(FieldText(record, 0), "Candidates");
        EXPECT_EQ(FieldText(record, 1), "Curacao");
        const auto& d = static_cast<const TDbDateField&>(record.GetField(2));
        EXPECT_EQ(d.Year(), 1999);
        EXPECT_EQ(d.Month(), 4);
        EXPECT_EQ(d.Day(), 17);
    }
    // Sources: the publisher always 16 bytes, the date the source's own.
    {
        TListFile file(3, 1, 0);
        file.Text(0, 9, "Informant").Text(0, 34, "Sahovski").Long(0, 50, 12345).Long(0, 54, date);
        auto base = Open(file, 3);
        TDbRecordPattern pattern;
        base->GetRecordPattern(pattern);
        TDbRecord record(pattern);
        base->Read(0, record);
        EXPECT_EQ(FieldText(record, 0), "Informant");
        EXPECT_EQ(record.GetField(1).ValueSize(), 16);
        EXPECT_EQ(std::string(static_cast<const char*>(record.GetField(1).ValuePtr()), 16),
                  std::string("Sahovski") + std::string(8, '\0'));
        EXPECT_EQ(static_cast<const TDbDateField&>(record.GetField(2)).Year(), 1999);
    }
    // A record without the list's fields reads nothing; a number outside
    // the list is Error 903.
    {
        TListFile file(2, 1, 0);
        file.Text(0, 9, "Kasparov");
        auto base = Open(file, 2);
        TDbRecordPattern other;
        TFieldDesc white;
        white.type = kStringField;
        white.name = TString::Copy("White");
        other.Add(white);
        TDbRecord record(other);
        base->Read(0, record);
        EXPECT_TRUE(record.GetField(0).IsEmpty());
        try {
            base->Read(1, record);
            ADD_FAILURE() << "read past the list";
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), 903u);
        }
    }
}

TEST(CbhLibraryBase, FindSearchesTheSortedOrder) {
    // Physical order differs from the tree's: the walk gives the order.
    TListFile file(0, 4, 2);
    file.Text(0, 9, "Smyslov").Text(1, 9, "Anand").Text(2, 9, "Karpov").Text(3, 9, "Tal");
    file.Links(2, 1, 0).Links(0, -1, 3);
    auto base = Open(file, 0);
    ASSERT_EQ(base->RecordCount(), 4);
    EXPECT_TRUE(TLibRefSource::IsLibRefSource(base.get()));
    EXPECT_EQ(base->GetBaseInfo().path.ToStdString(), "N,Players");
    TDbRecordPattern pattern;
    base->GetRecordPattern(pattern);
    TDbRecord key(pattern);
    struct Case {
        const char* name;
        std::int32_t position;
        std::int32_t exact;
    } cases[] = {{"Anand", 0, 1}, {"Karpov", 1, 1}, {"L", 2, 0}, {"Tal", 3, 1}, {"Z", 4, 0}};
    for (const Case& c : cases) {
        key.GetField(0).SetText(TString::Copy(c.name));
        std::int32_t exact = -1;
        EXPECT_EQ(base->Find(key, &exact, nullptr), c.position) << c.name;
        EXPECT_EQ(exact, c.exact) << c.name;
    }
}

}  // namespace
}  // namespace vqdb
