// The chess criterion: packed sizes and round trips, the settings and their
// preparation, errors, damaged packed forms and event lists, and copies that
// own their objects.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "db/records/chess/TCritMirrors.h"
#include "db/records/chess/TEventTracker.h"
#include "db/records/chess/TMatDiff.h"
#include "db/records/tests/ChessSearchTestUtil.h"

namespace vqdb {
namespace {

using test::Bytes;
using test::ChessCrit;
using test::ErrorOf;
using test::EventBlock;
using test::Pack;
using test::Unpack;

// Five minima followed by five maxima. The first difference must be exactly 1; INT_MIN as a
// minimum leaves that entry without a condition, and its maximum of 0 then has no effect.
const std::int32_t kDiff[10] = {1, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 0, 0, 0, 0};

// Parts are switched on one after another, and the growth in size shows what each one adds to the
// 52-byte header. The full criterion is then packed, unpacked into a fresh one and packed again.
TEST(ChessCriterion, PackedSizesAndRoundTrips) {
    auto c = ChessCrit();
    EXPECT_EQ(Pack(*c, kNativeBase).size(), 52u) << "nothing on";
    c->SetRestInfo(1, 0, 0, 0, 3, 1);
    // 128 masks of 4 bytes add 512 to the 52 of the header, giving 564.
    for (int sq = 0; sq < 128; ++sq) c->NormalPos()[sq] = OnBoard(sq) ? kCodeAny : 0;
    EXPECT_EQ(Pack(*c, kNativeBase).size(), 564u) << "normal position";
    c->SetRestInfo(1, 1, 1, 0, 3, 1);
    c->AdvancedPos()[0x34] = 5;
    // The maximum comes first in a material range, here 1 to 4. The advanced part adds 512 bytes
    // of square masks and 448 of ranges, 8 bytes each, so 564 becomes 1524.
    c->Material(2)[3] = TMaterialRange{4, 1};
    EXPECT_EQ(Pack(*c, kNativeBase).size(), 1524u) << "advanced";
    c->Lengths().SetLength(2);
    // Pairs also take the maximum first. A 4-byte count and two pairs of 8 bytes add 20.
    c->Lengths().SetPair(0, 40, 20);
    c->Lengths().SetPair(1, 90, 80);
    EXPECT_EQ(Pack(*c, kNativeBase).size(), 1544u) << "two length ranges";
    c->SetMatDiff(kDiff, kDiff + 5);
    EXPECT_EQ(Pack(*c, kNativeBase).size(), 1584u) << "difference";
    c->SetMirrorMode(3);
    EXPECT_EQ(Pack(*c, kNativeBase).size(), 1588u) << "mirrors";
    const Bytes events = EventBlock({1, 1, test::Arrive(0x25), 4096});
    c->SetEventList(events.data(), true);
    // The variation count and the two comment flags add no bytes of their own; the size expected
    // below grows by the event part alone, a 4-byte word and the block.
    c->SetNVariations(2);
    c->SetAnyCom(true);
    c->SetComments(true);
    c->Prepare();
    const Bytes packed = Pack(*c, kNativeBase);
    EXPECT_EQ(packed.size(), 1588u + 4 + events.size()) << "event list";

    auto d = ChessCrit();
    Unpack(*d, kNativeBase, packed);
    EXPECT_EQ(Pack(*d, kNativeBase), packed);
    std::int32_t v[5];
    d->GetRestInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ((std::vector<std::int32_t>(v, v + 5)), (std::vector<std::int32_t>{1, 1, 1, 3, 1}));
    EXPECT_EQ(d->NVariations(), 2);
    EXPECT_TRUE(d->AnyCom() && d->Comments() && d->EventsDependOnPosition());
    EXPECT_EQ(std::memcmp(d->EventList(), events.data(), events.size()), 0);
    ASSERT_NE(d->Mirrors(), nullptr);
    // Mode 3 yields three mirrored variants, while mode 2 in the copy test yields one.
    EXPECT_EQ(d->Mirrors()->Count(), 3);
    ASSERT_NE(d->Tracker(), nullptr);
    EXPECT_TRUE(d->Tracker()->Stacking()) << "extra game conditions stack the events";
    EXPECT_EQ(d->Material(2)[3].max, 4);

    // Unpacking for another base type changes nothing.
    auto e = ChessCrit();
    // Packed bytes meant for another base type are ignored without an error, and the criterion
    // still packs to the bare header.
    Unpack(*e, kPgnBase, packed);
    EXPECT_EQ(Pack(*e, kNativeBase).size(), 52u);
}

TEST(ChessCriterion, RestInfoMasksAndPreparation) {
    auto c = ChessCrit();
    // Six arguments go in and five values come out: the fourth argument, set here while the second
    // is 0, shows up as the second value read back.
    c->SetRestInfo(1, 0, 0, 1, 3, 0);
    std::int32_t v[5];
    c->GetRestInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ((std::vector<std::int32_t>(v, v + 5)), (std::vector<std::int32_t>{1, 1, 0, 3, 0}));

    // Masks written in place change nothing until a preparing call; then
    // the off-board entries are 0.
    auto d = ChessCrit();
    d->SetRestInfo(1, 0, 0, 0, 3, 0);
    for (int sq = 0; sq < 128; ++sq) d->NormalPos()[sq] = kCodeAny;
    auto field = test::ChessGameField();
    EXPECT_EQ(field->Find(*d), 0) << "masks of 0 until prepared";
    EXPECT_EQ(d->NormalPos()[0x08], kCodeAny);
    // The arguments are the same as before; the call is repeated because it takes over the masks
    // written since, and it clears the off-board ones.
    d->SetRestInfo(1, 0, 0, 0, 3, 0);
    EXPECT_EQ(field->Find(*d), 1);
    for (int sq = 0; sq < 128; ++sq) EXPECT_EQ(d->NormalPos()[sq], OnBoard(sq) ? kCodeAny : 0) << sq;
}

TEST(ChessCriterion, Errors) {
    auto c = ChessCrit();
    c->Lengths().SetLength(3);
    const std::size_t capacity = c->Lengths().Capacity();
    // With a length of 3 the valid indices are 0 to 2.
    EXPECT_EQ(ErrorOf([&] { c->Lengths().SetPair(3, 1, 0); }), 12u);
    EXPECT_EQ(ErrorOf([&] { c->Lengths().SetLength(-1); }), 14u);
    c->Lengths().SetLength(0);
    EXPECT_EQ(c->Lengths().Capacity(), capacity) << "SetLength(0) keeps the storage";
    EXPECT_EQ(ErrorOf([&] { c->Material(4); }), 12u);
    EXPECT_EQ(ErrorOf([&] { c->Material(-1); }), 12u);
    auto other = test::Field(kIntField | kCritTypeBit, "2");
    EXPECT_EQ(ErrorOf([&] { c->Assign(*other); }), 803u);
    TByteBuffer empty(1);
    EXPECT_EQ(ErrorOf([&] { empty = c->PackForBase(kDosBase, TString::Copy("")); }), 805u);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(ErrorOf([&] { c->PackForBase(static_cast<TBaseType>(6), TString::Copy("")); }), 901u);
    // A zeroed 52-byte header is well formed, so the base type alone causes the error.
    EXPECT_EQ(ErrorOf([&] { Unpack(*c, static_cast<TBaseType>(6), Bytes(52)); }), 901u);
}

// Every damaged form has to raise error 12 before anything is stored. One criterion goes through
// all the cases and is packed after each, so a partial update would show at once.
TEST(ChessCriterion, DamagedPackedFormsAndEventListsChangeNothing) {
    auto c = ChessCrit();
    c->SetRestInfo(1, 0, 0, 0, 1, 0);
    c->Lengths().SetLength(1);
    c->Lengths().SetPair(0, 30, 10);
    c->Prepare();
    const Bytes before = Pack(*c, kNativeBase);

    // Bytes 20 and 40 announce the length ranges and the event list; bytes 8 and 44, set by hand
    // in two cases below, announce the normal masks and the difference.
    auto header = [](std::uint32_t extra, std::uint32_t events) {
        Bytes b(52, 0);
        b[20] = static_cast<std::uint8_t>(extra);
        b[40] = static_cast<std::uint8_t>(events);
        return b;
    };
    // Words go in with the low byte first. The length word of an event block counts itself: 12, 1,
    // 0 is three words and so 12 bytes.
    auto append = [](Bytes b, std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words)
            for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
    } damaged[] = {
        {"header cut short", Bytes(51, 0)},
        {"masks cut short",
         [&] {
             Bytes b = header(0, 0);
             b[8] = 1;
             b.resize(52 + 100);
             return b;
         }()},
        {"range count beyond the bytes", append(header(1, 0), {3, 1, 2})},
        {"negative range count", append(header(1, 0), {0xFFFFFFFF})},
        {"event length below 8", append(header(0, 1), {0, 4, 1})},
        {"event length beyond the bytes", append(header(0, 1), {0, 40, 1, 1, 0x25000000, 4096})},
        {"step count 0", append(header(0, 1), {0, 12, 1, 0})},
        {"steps beyond the block", append(header(0, 1), {0, 20, 1, 2, 0x25000000, 4096})},
        {"step square off the board", append(header(0, 1), {0, 20, 1, 1, 0x28000000, 4096})},
        {"terms beyond the block", append(header(0, 1), {0, 32, 2, 1, 0x25000000, 1, 0x26000000, 4096, 1})},
        {"term event beyond the events",
         append(header(0, 1), {0, 40, 2, 1, 0x25000000, 1, 0x26000000, 4096, 1, 5, 0})},
        {"difference cut short",
         [&] {
             Bytes b = header(0, 0);
             b[44] = 1;
             return append(b, {1, 2, 3});
         }()},
    };
    for (const auto& d : damaged) {
        EXPECT_EQ(ErrorOf([&] { Unpack(*c, kNativeBase, d.bytes); }), 12u) << d.name;
        EXPECT_EQ(Pack(*c, kNativeBase), before) << d.name;
    }
    // A sound two-event block is taken.
    const Bytes two = append(header(0, 1), {0, 40, 2, 1, 0x25000000, 1, 0x26000000, 4096, 1, 0, 0});
    EXPECT_EQ(ErrorOf([&] { Unpack(*c, kNativeBase, two); }), 0u);
    EXPECT_EQ(c->Tracker()->Events(), 2);

    // SetEventList checks the same way.
    auto e = ChessCrit();
    // The top byte of a step holds its square, and 0x88 is off the board.
    const Bytes bad = EventBlock({1, 1, 0x88000000, 4096});
    EXPECT_EQ(ErrorOf([&] { e->SetEventList(bad.data(), false); }), 12u);
    EXPECT_EQ(e->EventList(), nullptr);
}

// Each copy is used after its source has been destroyed, so a pointer shared between the two would
// be left dangling.
TEST(ChessCriterion, CopiesOwnTheirObjects) {
    auto source = std::make_unique<TDbChessFieldCrit>(test::Desc(kChessField | kCritTypeBit));
    source->SetMatDiff(kDiff, kDiff + 5);
    source->SetMirrorMode(2);
    source->SetRestInfo(0, 0, 0, 0, 3, 0);
    auto copy = ChessCrit();
    copy->Assign(*source);
    // Assign is followed by Prepare before the mirrors of the copy are examined.
    copy->Prepare();
    ASSERT_NE(copy->MatDiff(), nullptr);
    EXPECT_NE(copy->MatDiff(), source->MatDiff());
    EXPECT_NE(copy->Mirrors(), source->Mirrors());
    EXPECT_EQ(copy->Mirrors()->Count(), 1);
    EXPECT_NE(copy->Mirrors()->Variant(0).MatDiff(), source->Mirrors()->Variant(0).MatDiff());
    // The rank variant negates the difference.
    EXPECT_EQ(copy->Mirrors()->Variant(0).MatDiff()->Minimum()[0], -1);
    // An entry without a condition must stay so: negating INT_MIN as if it were a bound would
    // overflow.
    EXPECT_EQ(copy->Mirrors()->Variant(0).MatDiff()->Minimum()[1], TMatDiff::kNoCondition);
    const Bytes packed = Pack(*copy, kNativeBase);
    source.reset();
    auto field = test::ChessGameField();
    // Material is level at the start, and the criterion asks for a difference of 1.
    EXPECT_EQ(field->Find(*copy), 0);
    EXPECT_EQ(Pack(*copy, kNativeBase), packed);
    auto again = ChessCrit();
    again->Assign(*copy);
    again->Prepare();
    copy.reset();
    EXPECT_EQ(Pack(*again, kNativeBase), packed);
    // A source without a difference takes the destination's away.
    auto plain = ChessCrit();
    // Assigning has to remove parts the source lacks as well as copy those it has.
    again->Assign(*plain);
    EXPECT_EQ(again->MatDiff(), nullptr);
}

}  // namespace
}  // namespace vqdb
