// The string table: ring growth and ownership, rows and columns, sizes,
// reads and writes outside, and cell attributes on a recording canvas.
#include <gtest/gtest.h>

#include "FakeMetric.h"
#include "print/StringsTable.h"
#include "print/TPageCanvas.h"

namespace vqprint {
namespace {

// Tests an object ring, a string table and a cell attribute directly, without a printer. Ownership
// is observed through destructors that increment a counter in the test, so the counter must
// outlive every object pointing at it. The table checks run in sequence on one table, so later
// expectations depend on earlier resizes. The attribute checks compare numbers of canvas
// assignments and look at the recorded page only at the end.
struct TCounted : TObject {
    explicit TCounted(int* freed) : Freed(freed) {}
    ~TCounted() override { ++*Freed; }
    int* Freed;
};

TEST(ObjectRing, GrowsByFourAndFreesOnlyOwnedItems) {
    int freed = 0;
    {
        TObjectRing ring(true);
        std::vector<int> capacities;
        for (int i = 0; i < 13; ++i) {
            ring.Add(new TCounted(&freed));
            capacities.push_back(ring.Capacity());
        }
        // Entry i holds the capacity after i + 1 additions: the ninth item raises it from 8 to 12
        // and the thirteenth from 12 to 16, so the ring grows only when full.
        EXPECT_EQ(capacities[7], 8);
        EXPECT_EQ(capacities[8], 12);
        EXPECT_EQ(capacities[12], 16);
        TObject* third = ring.Get(3);
        // Deleting closes the gap, so the item from index 3 is found at index 2 and index 12
        // becomes the first one outside.
        ring.Delete(2);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(ring.Get(2), third);
        EXPECT_EQ(ring.Count(), 12);
        EXPECT_EQ(ring.Get(12), nullptr);
        EXPECT_EQ(ring.Get(-1), nullptr);
        ring.Put(12, third);  // outside: nothing
        ring.Delete(40);
        EXPECT_EQ(ring.Count(), 12);
    }
    // One item was freed by Delete and the remaining twelve by the ring's destructor.
    EXPECT_EQ(freed, 13);

    int kept = 0;
    // This item is on the stack, so a ring without ownership must free it neither in Delete nor
    // when destroyed while still holding it.
    TCounted item(&kept);
    {
        TObjectRing ring(false);
        ring.Add(&item);
        ring.Delete(0);
        ring.Add(&item);
    }
    EXPECT_EQ(kept, 0);
}

TEST(StringsTable, CellsSizesAndOutsideAccess) {
    TStringsTable t;
    t.SetColCount(10);
    t.SetRowCount(10);
    int freed = 0;
    auto* attribute = new TCounted(&freed);
    t.SetCellObject(3, 4, attribute);
    t.SetCell(9, 9, "last");
    t.SetColWidth(2, 100);
    struct Case {
        const char* Name;
        std::string Got;
        std::string Expected;
    };
    // The values are read while the array is built, before the changes further down. Untouched
    // columns are 60 wide, so the total is 9 × 60 + 100 = 640.
    const Case cases[] = {
        {"new cell", t.Cell(0, 0), " "},
        {"last cell", t.Cell(9, 9), "last"},
        {"row beyond", t.Cell(0, 10), ""},
        {"column beyond", t.Cell(10, 0), ""},
        {"negative row", t.Cell(0, -1), ""},
        {"width", std::to_string(t.ColWidth(0)), "60"},
        {"set width", std::to_string(t.ColWidth(2)), "100"},
        {"height", std::to_string(t.RowHeight(9)), "20"},
        {"width beyond", std::to_string(t.ColWidth(10)), "0"},
        {"height beyond", std::to_string(t.RowHeight(-1)), "0"},
        {"total width", std::to_string(t.TotalWidth()), "640"},
        {"total height", std::to_string(t.TotalHeight()), "200"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.Name;
    EXPECT_EQ(t.CellObject(3, 4), attribute);
    EXPECT_EQ(t.CellObject(3, 40), nullptr);
    t.SetCell(0, 10, "x");  // no such row: nothing
    t.SetColWidth(10, 5);
    t.SetRowHeight(-1, 5);
    EXPECT_EQ(t.RowCount(), 10);

    t.SetCell(7, 0, "seven");
    // Texts in the remaining columns survive, but the width of 100 set on column 2 does not: 8 ×
    // 60 = 480, where keeping it would give 520.
    t.SetColCount(8);
    EXPECT_EQ(t.Cell(7, 0), "seven");
    EXPECT_EQ(t.Cell(8, 0), "");
    EXPECT_EQ(t.TotalWidth(), 480);  // new widths, earlier ones discarded
    // This drops row 4 with the cell that refers to the attribute, which must stay alive for the
    // delete at the end.
    t.SetRowCount(2);
    EXPECT_EQ(t.Cell(0, 9), "");
    EXPECT_EQ(t.TotalHeight(), 40);
    t.SetRowCount(0);
    EXPECT_EQ(freed, 0);  // attributes belong to their creator
    delete attribute;
}

TEST(CellAttribute, SetsOnlyWhatDiffers) {
    testing::TFakeMetric metric;
    TPageRecord page;
    TPageCanvas canvas(metric, 300);
    canvas.Attach(&page);
    TPrintFont f;
    f.Name = "Arial";
    f.Size = 9;
    canvas.SetFont(f);
    struct Case {
        const char* Name;
        TCellAttribute Attribute;
        int Assignments;
    };
    // Each count includes one assignment for the background, even when the brush already has that
    // colour. The third case adds name, style and font colour, which makes 4.
    const Case cases[] = {
        {"same font", TCellAttribute("Arial", 9, 1, 0, vqplatform::clWhite, vqplatform::clBlack, 0), 1},
        {"size", TCellAttribute("Arial", 12, 1, 0, vqplatform::clWhite, vqplatform::clBlack, 0), 2},
        {"name, style and colour",
         TCellAttribute("Courier New", 9, 1, vqplatform::fsBold, vqplatform::clSilver, vqplatform::clRed, 15),
         4},
        {"no font name, colour", TCellAttribute("", 20, 2, 0, vqplatform::clWhite, vqplatform::clBlue, 0), 2},
    };
    for (const Case& c : cases) {
        // Restores the starting font before counting, so that a case neither inherits the previous
        // one's changes nor counts this reset.
        canvas.SetFont(f);
        const int before = canvas.Assignments();
        c.Attribute.Apply(canvas);
        EXPECT_EQ(canvas.Assignments() - before, c.Assignments) << c.Name;
        if (!c.Attribute.FontName.empty()) {
            EXPECT_EQ(canvas.Font().Name, c.Attribute.FontName) << c.Name;
            EXPECT_EQ(canvas.Font().Size, c.Attribute.FontSize) << c.Name;
        } else {
            // With an empty font name the attribute's size of 20 is ignored, while its font colour
            // and background still apply.
            EXPECT_EQ(canvas.Font().Size, 9) << c.Name;
        }
        EXPECT_EQ(canvas.Font().Color, c.Attribute.FontColor) << c.Name;
        EXPECT_EQ(canvas.Brush().Color, c.Attribute.Background) << c.Name;
    }
    // Drawing is what puts the pending font and brush on the page, so the assignments of all four
    // cases leave just the last state, in blue.
    canvas.TextOut(1, 2, "x");
    ASSERT_EQ(page.Items.size(), 3u);  // font and brush once, then the text
    EXPECT_EQ(page.Items[0].Op, TPageOp::Font);
    EXPECT_EQ(page.Items[0].Color, vqplatform::clBlue);
}

}  // namespace
}  // namespace vqprint
