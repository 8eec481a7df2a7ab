// The pupils table.
#include "school/TUserStatForm.h"

#include <QHeaderView>

#include "base/ParseInt.h"
#include "platform/AnsiText.h"
#include "school/MyMessag.h"
#include "school/core/LangText.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using vqplatform::FromAnsi;

namespace {

constexpr int kHelpPupils = 1030;
constexpr std::size_t kNameMax = 255;

// Text that does not parse counts as 0, so in a descending sort a pupil with no readable number
// lands below the positive values, and the table still opens.
int Number(const std::string& text) {
    return vqbase::ParseInt32(text).value_or(0);
}

}  // namespace

// Splits at the first two blanks only, so a name keeps its own blanks: "1500 75 Ivan Petrov" has a
// = 4 and b = 7 and becomes {"Ivan Petrov", "1500", "75"}. The columns are thus reordered from the
// line's rating, success, name. Each line yields a row, even a malformed one.
std::vector<std::array<std::string, 3>> PupilRows(const std::vector<std::string>& lines) {
    std::vector<std::array<std::string, 3>> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string::npos ? std::string::npos : line.find(' ', a + 1);
        std::array<std::string, 3> row;
        // Without any blank, a is npos and the whole line becomes the rating, while name and
        // success stay empty.
        row[1] = line.substr(0, a);
        if (a != std::string::npos)
            row[2] = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos) row[0] = line.substr(b + 1, kNameMax);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A selection sort in place. Ratings 1400, 1600, 1500 become 1600, 1400, 1500 after the first pass
// and 1600, 1500, 1400 after the second. Equal rows may change their relative order, because a
// swap can carry a row past its equals.
void SortPupilRows(std::vector<std::array<std::string, 3>>& rows, int key) {
    const std::size_t count = rows.size();
    // Numbers once per row, not per comparison.
    std::vector<int> numbers(count);
    if (key != 0)
        for (std::size_t i = 0; i < count; ++i) numbers[i] = Number(rows[i][static_cast<std::size_t>(key)]);
    // Written as i + 1 < count because count is unsigned: count - 1 would wrap around for an empty
    // table.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t best = i;
        for (std::size_t j = i + 1; j < count; ++j) {
            // Both comparisons are strict, so the first of several equal candidates stays the best
            // and rows already in order are not moved.
            const bool better = key == 0 ? rows[j][0] < rows[best][0] : numbers[j] > numbers[best];
            if (better) best = j;
        }
        if (best != i) {
            std::swap(rows[i], rows[best]);
            // The numbers must move together with their rows, since the later passes read
            // numbers[j] as the key of rows[j].
            std::swap(numbers[i], numbers[best]);
        }
    }
}

TUserStatForm::TUserStatForm(QWidget* owner, TCourseData& data) : TCourseForm(owner), data_(data) {
    setObjectName("UserStatForm");
    setFixedSize(420, 400);
    // The three buttons stand in for the hidden grid header: they span x = 8 to 412, just as the
    // grid does, and their edges roughly follow the column widths set below.
    Bt1 = AddButton("Bt1", this, QRect(8, 8, 200, 24), "", 0, [this] { Bt1Click(); });
    Bt2 = AddButton("Bt2", this, QRect(208, 8, 90, 24), "", 0, [this] { Bt2Click(); });
    Bt3 = AddButton("Bt3", this, QRect(298, 8, 114, 24), "", 0, [this] { Bt3Click(); });
    sgUsers = new QTableWidget(this);
    sgUsers->setObjectName("sgUsers");
    sgUsers->setGeometry(8, 32, 404, 318);
    sgUsers->setColumnCount(3);
    sgUsers->horizontalHeader()->hide();
    sgUsers->verticalHeader()->hide();
    sgUsers->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgUsers->setColumnWidth(0, 198);
    sgUsers->setColumnWidth(1, 90);
    sgUsers->setColumnWidth(2, 110);
    sgUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btOK = AddButton("btOK", this, QRect(212, 362, 96, 28), "", 1);
    btHelp = AddButton("btHelp", this, QRect(316, 362, 96, 28), "");
    btHelp->SetKind(vqviews::bkHelp);
    SetCancelSkinButton(btOK);
    // Must come last: it writes to the buttons and fills the grid created above.
    FormCreate();
}

void TUserStatForm::FormCreate() {
    HelpContext = kHelpPupils;
    setWindowTitle(FromAnsi(TestsTexts[Tests::StatisticsForUsers]));
    Bt1->Caption = TestsTexts[Tests::User];
    Bt2->Caption = TestsTexts[Tests::ELO2];
    Bt3->Caption = TestsTexts[Tests::Success];
    btOK->Caption = CommonTexts[Common::Close];
    btHelp->Caption = CommonTexts[Common::Help2];
    for (vqviews::TMyBitBtn* b : {Bt1, Bt2, Bt3}) {
        b->SetCaption3dStyle(vqviews::Raised);
        b->Font.Color = vqplatform::clBlack;
        // Bold and a size larger than the dialog's: thin strokes, and the
        // pressed caption's maroon, get lost between the 3-D shades on the
        // wood of the skin.
        b->Font.Bold = true;
        b->Font.Size = 10;
    }
    FillTable();
}

// Rereads the pupils and drops the current sort order; the buttons' look is not touched here.
void TUserStatForm::FillTable() {
    Rows = PupilRows(data_.User.UserSummaries());
    ShowRows();
}

// Items are created once per cell and then reused, so a new sort only changes their texts. The
// table owns the items and deletes those of rows that setRowCount cuts off.
void TUserStatForm::ShowRows() {
    sgUsers->setRowCount(static_cast<int>(Rows.size()));
    for (std::size_t r = 0; r < Rows.size(); ++r)
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = sgUsers->item(static_cast<int>(r), c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                sgUsers->setItem(static_cast<int>(r), c, item);
            }
            item->setText(FromAnsi(Rows[r][static_cast<std::size_t>(c)]));
        }
}

void TUserStatForm::SortTable(int key) {
    SortPupilRows(Rows, key);
    ShowRows();
}

// Moves the pressed look to one button and then sorts. The button pressed before is recognised by
// its Resit style and put back to Raised and black, so no separate field has to remember it.
void TUserStatForm::Press(vqviews::TMyBitBtn* pressed, int key) {
    for (vqviews::TMyBitBtn* b : {Bt1, Bt2, Bt3}) {
        if (b == pressed) {
            b->SetCaption3dStyle(vqviews::Resit);
            b->Font.Color = vqplatform::clMaroon;
        } else if (b->Caption3dStyle() == vqviews::Resit) {
            b->SetCaption3dStyle(vqviews::Raised);
            b->Font.Color = vqplatform::clBlack;
        }
        b->Invalidate();
    }
    SortTable(key);
}

void TUserStatForm::Bt1Click() {
    Press(Bt1, 0);
}

void TUserStatForm::Bt2Click() {
    Press(Bt2, 1);
}

void TUserStatForm::Bt3Click() {
    Press(Bt3, 2);
}

void ShowPupilsTable(QWidget* owner, TCourseData& data) {
    // Held by pointer so that construction alone sits inside the try: the constructor reads the
    // users file, and a failure there ends in a message instead of an empty table.
    std::unique_ptr<TUserStatForm> form;
    try {
        form = std::make_unique<TUserStatForm>(owner, data);
    } catch (const EUsersFileError& e) {
        mymessag::MyMessageDlg(e.what(), vqviews::mkError, vqviews::Btn(vqviews::mbOK), 0);
        return;
    }
    form->TakeSkin();
    // Goes through the button rather than SortTable, so the table opens sorted by name with the
    // name button already shown as pressed.
    form->Bt1->Click();
    form->ShowModal();
}

}  // namespace vqschool
