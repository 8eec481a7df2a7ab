// The options dialog's language page: the piece-letter language, the
// notation type and the signs.
#include "school/TOptionsLanguage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "chess/NotationSettings.h"
#include "platform/ChessFonts.h"
#include "platform/SystemColors.h"
#include "school/TCourseForm.h"
#include "school/TOptionsPages.h"

namespace vqschool {

using namespace options_ui;
using vqplatform::FromAnsi;
using vqplatform::ToAnsi;

namespace {

// Turns the text of an edit back into one-byte letters, the reverse of LetterText(). At each
// position the figurine signs of codes 128 to 255 are tried in rising order, and the lowest
// matching code wins.
std::string LetterBytes(const QString& text) {
    std::string out;
    for (int i = 0; i < text.size();) {
        bool found = false;
        for (int code = 128; code < 256 && !found; ++code) {
            const QString sign = vqplatform::FigurineSign(static_cast<std::uint8_t>(code));
            // An empty sign must be skipped: it would match everywhere and advance i by 0, so the
            // outer loop would never end.
            if (!sign.isEmpty() && text.mid(i, sign.size()) == sign) {
                out += static_cast<char>(code);
                // A sign may take more than one QChar, so the position moves by its full length
                // while one byte is added.
                i += static_cast<int>(sign.size());
                found = true;
            }
        }
        // With no sign matching, a single QChar goes through the program code page. The i++ is
        // what moves the loop on in this case.
        if (!found) out += ToAnsi(text.mid(i++, 1));
    }
    return out;
}

// The first two characters of an edit (program code page).
std::string Cut2(const QLineEdit* e) {
    // The cut is made after the conversion, so it counts bytes and not QChars. An empty edit gives
    // an empty string.
    std::string bytes = LetterBytes(e->text());
    if (bytes.size() > 2) bytes.resize(2);
    return bytes;
}

}  // namespace

// Builds the grids and edits without contents. Load() fills them, Show() marks the current
// language, and StoreLanguage() carries the page's state to the notation. Row 0 and column 0 of
// the language grid are headings, leaving rows 1 to 9 for languages and columns 1 to 6 for pieces.
TOptionsLanguagePage::TOptionsLanguagePage(TOptionsState& state) : state_(state) {
    QWidget* p = this;
    auto* lbl = Label(p, Q(Options::Language2), QRect(8, 6, 200, 18), LanguagesXGrid.Widget());
    lbl->setObjectName("lblLanguage");
    PlaceControl(LanguagesXGrid, p, QRect(8, 26, 90 + 6 * 44, 10 * 20));
    LanguagesXGrid.Widget()->setObjectName("LanguagesXGrid");
    LanguagesXGrid.SetColCount(7);
    LanguagesXGrid.SetRowCount(10);
    LanguagesXGrid.SetDefaultColWidth(44);
    LanguagesXGrid.SetColWidth(0, 90);
    LanguagesXGrid.SetDefaultRowHeight(20);
    LanguagesXGrid.Widget()->installEventFilter(this);
    // The callback reads languageRow_ whenever a cell is drawn, so moving the mark takes a new row
    // number and an Invalidate(). The marked row is tested first and is therefore red in its name
    // column too.
    LanguagesXGrid.OnGetCellColor = [this](vqclient::TXStrGrid&, int row, int col, std::uint8_t,
                                           vqplatform::TBrush& brush, vqplatform::TFont& font) {
        font.Size = 10;
        if (row == languageRow_ && row > 0)
            brush.Color = vqplatform::clRed;
        else if (row == 0 || col == 0)
            brush.Color = vqplatform::clBtnFace;
        else
            brush.Color = vqplatform::SystemColor(5);
        font.Name = "VQ Chess";  // the first language's letters are figurines
        if (col == 0) {
            font.Name = "MS Sans Serif";
            font.Size = 8;
            font.Bold = true;
        }
    };
    LanguagesXGrid.OnGetAlignment = [](vqclient::TXStrGrid&, int, int col, vqclient::TAlignment& a) {
        a = col == 0 ? vqclient::TAlignment::taLeftJustify : vqclient::TAlignment::taCenter;
    };
    auto* nota = Place(new QGroupBox(Q(Options::NotationType), p), "NotationRG", QRect(370, 26, 126, 100));
    auto* group = new QButtonGroup(this);
    // The button index doubles as the notation style value in ShowNotation() and StoreLanguage(),
    // and the text rows from Options::Short on must keep the same order.
    for (int i = 0; i < 3; ++i) {
        NotationRG[static_cast<std::size_t>(i)] =
            Place(new QRadioButton(Q(static_cast<Options::Row>(Options::Short + i)), nota), "NotationRG_item",
                  QRect(10, 22 + 24 * i, 110, 20));
        group->addButton(NotationRG[static_cast<std::size_t>(i)], i);
    }
    // Addresses of the members, so that the loop can create each edit and store it in its field.
    // The order has to match the text rows from Options::CheckSign on.
    QLineEdit** signs[3] = {&CheckE, &MateE, &CaptureE};
    const char* names[3] = {"CheckE", "MateE", "CaptureE"};
    for (int i = 0; i < 3; ++i) {
        *signs[i] = Place(new QLineEdit(p), names[i], QRect(460, 136 + 28 * i, 36, 24));
        (*signs[i])->setMaxLength(2);
        Label(p, Q(static_cast<Options::Row>(Options::CheckSign + i)), QRect(370, 138 + 28 * i, 88, 20),
              *signs[i]);
    }
    UserDefineGB =
        Place(new QGroupBox(" " + Q(Options::UserDefined) + " ", p), "UserDefineGB", QRect(8, 236, 352, 84));
    PlaceControl(UserPiecesXGrid, UserDefineGB, QRect(8, 20, 6 * 40 + 2, 22));
    UserPiecesXGrid.Widget()->setObjectName("UserPiecesXGrid");
    UserPiecesXGrid.SetColCount(6);
    UserPiecesXGrid.SetRowCount(1);
    UserPiecesXGrid.FixedCols = 0;
    UserPiecesXGrid.SetDefaultColWidth(40);
    UserPiecesXGrid.SetDefaultRowHeight(20);
    UserPiecesXGrid.Alignment = vqclient::TAlignment::taCenter;
    UserPiecesXGrid.OnGetCellColor = [](vqclient::TXStrGrid&, int, int, std::uint8_t,
                                        vqplatform::TBrush& brush, vqplatform::TFont& font) {
        font.Name = "VQ Chess";
        font.Size = 10;
        font.Color = vqplatform::clBlack;
        brush.Color = vqplatform::clSilver;
    };
    const char* pieceNames[6] = {"PawnE", "KnightE", "BishopE", "RookE", "QueenE", "KingE"};
    vqplatform::TFont figurine;
    figurine.Name = "VQ Chess";
    figurine.Size = 10;
    for (int i = 0; i < 6; ++i) {
        QLineEdit* e = Place(new QLineEdit(UserDefineGB), pieceNames[i], QRect(8 + 40 * i, 48, 38, 24));
        e->setMaxLength(2);
        e->setFont(vqplatform::FontOf(figurine));
        // editingFinished comes on Enter or loss of focus, not for each keystroke. Pieces count
        // from 1 in the notation, hence i + 1.
        connect(e, &QLineEdit::editingFinished, this, [this, i] { PieceEExit(i + 1); });
        PieceE[static_cast<std::size_t>(i)] = e;
    }
    // The box stays hidden and disabled until LanguagesXGridClick() finds the user's row chosen.
    UserDefineGB->hide();
    UserDefineGB->setEnabled(false);
    bbDefLang = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefLang", QRect(376, 320, 120, 28));
    connect(bbDefLang, &QPushButton::clicked, this, [this] { bbDefLangClick(); });
}

TOptionsLanguagePage::~TOptionsLanguagePage() {
    // The grids' widgets are children of the page; they go with the grids.
    LanguagesXGrid.Widget()->removeEventFilter(this);
    // Both grids are members and go before the QWidget base deletes its children, so their widgets
    // are detached from their parents first.
    LanguagesXGrid.Widget()->setParent(nullptr);
    UserPiecesXGrid.Widget()->setParent(nullptr);
}

void TOptionsLanguagePage::Load() {
    FillLanguageGrid();
    for (int i = 0; i < 6; ++i)
        PieceE[static_cast<std::size_t>(i)]->setText(LetterText(vqchess::GetPieceLetter(kUserRow, i + 1)));
    ShowNotation();
}

void TOptionsLanguagePage::Show(std::uint8_t language) {
    // Anything outside 1 to 9 falls back to the first language, so 0 and 12 both mark row 1.
    languageRow_ = language >= 1 && language <= 9 ? language : 1;
    LanguagesXGrid.Invalidate();
}

bool TOptionsLanguagePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != LanguagesXGrid.Widget()) return QWidget::eventFilter(watched, event);
    // The grid would take Escape for itself: it closes the dialog, as
    // Close does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        OnEscape) {
        OnEscape();
        return true;
    }
    // The page handles mouse presses itself and withholds them from the grid. The row is selected
    // before the click is handled, because LanguagesXGridClick() decides by the new languageRow_.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(event);
        int col = -1, row = -1;
        if (LanguagesXGrid.MouseToCell(me->position().toPoint().x(), me->position().toPoint().y(), col,
                                       row)) {
            LanguagesXGridSelectCell(col, row);
            LanguagesXGridClick();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TOptionsLanguagePage::FillLanguageGrid() {
    // The column headings start with an empty corner entry and have seven entries; the row
    // headings have none for the corner, so names[0] belongs to row 1.
    std::vector<std::string> heads{""};
    for (int i = 1; i <= 6; ++i) heads.push_back(vqchess::GetPieceLetter(0, i));
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back(T(static_cast<Options::Row>(Options::Chess + i)));
    LanguagesXGrid.SetHCol(heads);
    LanguagesXGrid.SetHRow(names);
    LanguagesXGrid.Loaded();
    for (int row = 1; row <= 9; ++row)
        for (int col = 1; col <= 6; ++col)
            LanguagesXGrid.SetCell(col, row, vqchess::GetPieceLetter(row, col));
    // This grid has no fixed column, so its column 0 holds piece 1. Its letters come from language
    // 0, like the column headings above.
    for (int col = 0; col < 6; ++col) UserPiecesXGrid.SetCell(col, 0, vqchess::GetPieceLetter(0, col + 1));
    UserPiecesXGrid.Invalidate();
}

// The column plays no part, as a language is a whole row. Row 0 holds headings and is refused. The
// choice reaches the notation at once, before StoreLanguage() runs.
void TOptionsLanguagePage::LanguagesXGridSelectCell(int, int row) {
    if (row <= 0 || row > 9) return;
    languageRow_ = row;
    vqchess::SetPieceLanguage(static_cast<std::uint8_t>(row));
    LanguagesXGrid.Invalidate();
}

void TOptionsLanguagePage::LanguagesXGridClick() {
    if (languageRow_ == kUserRow) {
        // Each further click on the user's row toggles the box: the first shows it, the second
        // hides it. Another language's row closes it.
        const bool on = !UserDefineGB->isVisible();
        UserDefineGB->setEnabled(on);
        UserDefineGB->setVisible(on);
    } else {
        UserDefineGB->setEnabled(false);
        UserDefineGB->hide();
    }
    // The user letters are taken from the edits on every click, whichever row is chosen.
    for (int i = 0; i < 6; ++i) vqchess::SetUserPieceLetter(i + 1, Cut2(PieceE[static_cast<std::size_t>(i)]));
}

// Copies one edit into the user's row of the grid for display. The notation gets the letter later,
// from LanguagesXGridClick() or StoreLanguage().
void TOptionsLanguagePage::PieceEExit(int piece) {
    if (piece < 1 || piece > 6) return;
    LanguagesXGrid.SetCell(piece, kUserRow, Cut2(PieceE[static_cast<std::size_t>(piece - 1)]));
    LanguagesXGrid.Invalidate();
}

void TOptionsLanguagePage::ShowNotation() {
    const int style = vqchess::GetNotationStyle();
    // Styles 1 and 2 have their own buttons; any other value checks button 0.
    NotationRG[static_cast<std::size_t>(style == 1 || style == 2 ? style : 0)]->setChecked(true);
    CheckE->setText(FromAnsi(vqchess::CheckSign()));
    MateE->setText(FromAnsi(vqchess::MateSign()));
    CaptureE->setText(FromAnsi(vqchess::CaptureSign()));
}

void TOptionsLanguagePage::StoreLanguage() {
    vqchess::SetPieceLanguage(static_cast<std::uint8_t>(languageRow_));
    int style = 0;
    for (int i = 0; i < 3; ++i)
        if (NotationRG[static_cast<std::size_t>(i)]->isChecked()) style = i;
    vqchess::SetNotationStyle(static_cast<std::uint8_t>(style));
    for (int i = 0; i < 6; ++i) vqchess::SetUserPieceLetter(i + 1, Cut2(PieceE[static_cast<std::size_t>(i)]));
    vqchess::SetNotationSigns(Cut2(CheckE), Cut2(MateE), Cut2(CaptureE));
    // Applied last, once the language, style, user letters and signs are all in place.
    vqchess::ApplyPieceLanguage();
}

void TOptionsLanguagePage::bbDefLangClick() {
    languageRow_ = 1;
    NotationRG[0]->setChecked(true);
    CheckE->setText("");
    MateE->setText("#");
    CaptureE->setText("");
    // The first language's letters become the user's letters. The next loop reads them back from
    // the user's row, so this one must finish first.
    for (int i = 1; i <= 6; ++i) vqchess::SetUserPieceLetter(i, vqchess::GetPieceLetter(1, i));
    for (int i = 1; i <= 6; ++i) {
        const std::string letter = vqchess::GetPieceLetter(kUserRow, i);
        LanguagesXGrid.SetCell(i, kUserRow, letter);
        // The edits have to be refilled, since StoreLanguage() reads them and would otherwise put
        // the old letters back. setText() does not raise editingFinished, so the grid cell is set
        // separately above.
        PieceE[static_cast<std::size_t>(i - 1)]->setText(LetterText(letter));
    }
    LanguagesXGrid.Invalidate();
    state_.changes |= 0x003;
}

}  // namespace vqschool
