// The course message boxes with one and two buttons.
#include "school/TMsgFrm.h"

#include <QFontMetrics>
#include <QTimer>

#include "platform/AnsiText.h"
#include "school/core/LangText.h"

namespace vqschool {

using vqviews::TBitBtnKind;

namespace {

// Builds the message box on a fixed layout, fills in text and picture by kind, and stretches the
// box downwards for long text. The ShowCourse functions create a form on the stack, call
// SetMessage, label its buttons through SetButtonKind and then run it modally. The button numbers
// passed in choose only caption and kind; the results stay tied to the places of the buttons, 1
// for the single or left one and 2 for the right one.
constexpr int kLabelLeft = 56;
constexpr int kLabelTop = 12;
// 330 - 56 - 12 = 262 pixels, the width at which the text wraps.
constexpr int kLabelWidth = TMsgFrm::kClientWidth - kLabelLeft - 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kKeepAboveMs = 250;  // how often a start error is raised again

// The stock pictures of the message dialogs by kind.
constexpr int kKindIcons[] = {32515, 32513, 32516, 32514};

}  // namespace

// Creates either BtOk or the pair Bt1 and Bt2; the pointers not used stay null, so code for both
// forms must test them.
TMsgFrm::TMsgFrm(QWidget* owner, bool twoButtons) : TCourseForm(owner) {
    setObjectName(twoButtons ? "MsgFrm2" : "MsgFrm");
    setFixedSize(kClientWidth, kClientHeight);
    Panel1 = AddPanel("Panel1", this, QRect(0, 0, kClientWidth, kClientHeight));
    Image1 = new QLabel(Panel1->Widget());
    Image1->setObjectName("Image1");
    Image1->setGeometry(12, 12, 32, 32);
    Lbl1 = new QLabel(Panel1->Widget());
    Lbl1->setObjectName("Lbl1");
    Lbl1->setWordWrap(true);
    Lbl1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Lbl1->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, 13);
    QWidget* panel = Panel1->Widget();
    if (twoButtons) {
        Bt1 = AddButton("Bt1", panel, QRect(80, kButtonTop, kButtonWidth, kButtonHeight), "", 1);
        Bt2 = AddButton("Bt2", panel, QRect(175, kButtonTop, kButtonWidth, kButtonHeight), "", 2);
        SetDefaultSkinButton(Bt1);
        SetCancelSkinButton(Bt2);
    } else {
        // Centred by whole-number division: (330 - 75) / 2 = 127. This button serves as both
        // default and cancel button.
        BtOk = AddButton("BtOk", panel,
                         QRect((kClientWidth - kButtonWidth) / 2, kButtonTop, kButtonWidth, kButtonHeight),
                         ButtonCaptions[2], 1);
        BtOk->SetKind(vqviews::bkOK);
        SetDefaultSkinButton(BtOk);
        SetCancelSkinButton(BtOk);
    }
    setWindowTitle("Information");
}

// Kinds 0 to 3 set title and picture, and kind 4 empties the title. Any other kind keeps the title
// as it was; without a picture the image label is hidden.
void TMsgFrm::SetMessage(const std::string& text, int kind) {
    QPixmap picture;
    if (kind >= 0 && kind <= 3) {
        setWindowTitle(vqplatform::FromAnsi(DialogKindTitles[static_cast<std::size_t>(kind)]));
        picture = vqplatform::StockIcon(kKindIcons[kind]);
    } else if (kind == 4) {
        setWindowTitle("");
    }
    Image1->setPixmap(picture);
    Image1->setVisible(!picture.isNull());
    Lbl1->setText(vqplatform::FromAnsi(text));
    // Measures the wrapped text at the label's width, with 10000 pixels of height as ample room.
    // Empty text still gets 13 pixels.
    const QRect r =
        QFontMetrics(Lbl1->font())
            .boundingRect(QRect(0, 0, kLabelWidth, 10000), Qt::TextWordWrap | Qt::AlignHCenter, Lbl1->text());
    FitLabel(std::max(13, r.height()));
}

void TMsgFrm::FitLabel(int labelHeight) {
    Lbl1->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, labelHeight);
    // A label of 100 pixels gives 47, so the buttons move to 127 and the box becomes 165 high.
    // Heights of 52 and 53 both give 0. Everything is reckoned from the constants, so repeated
    // calls do not add up.
    const int grow = labelHeight > 52 ? labelHeight - 53 : 0;
    for (vqviews::TMyBitBtn* b : {BtOk, Bt1, Bt2})
        if (b != nullptr) b->SetBounds(b->Left(), kButtonTop + grow, b->Width(), b->Height());
    Panel1->SetBounds(0, 0, kClientWidth, kClientHeight + grow);
    setFixedSize(kClientWidth, kClientHeight + grow);
}

void SetButtonKind(int n, vqviews::TMyBitBtn& button) {
    static constexpr TBitBtnKind kKinds[] = {vqviews::bkYes,    vqviews::bkNo,    vqviews::bkOK,
                                             vqviews::bkCancel, vqviews::bkAbort, vqviews::bkRetry,
                                             vqviews::bkIgnore, vqviews::bkAll};
    TBitBtnKind kind;
    if (n >= 0 && n <= 7)
        kind = kKinds[n];
    else if (n == 10)
        kind = vqviews::bkHelp;
    else
        return;
    button.SetKind(kind);
    // Set after the kind, so the wording of the text table is what the button ends up with.
    button.Caption = ButtonCaptions[static_cast<std::size_t>(n)];
    button.Invalidate();
}

bool ShowCourseMessage(QWidget* owner, const std::string& text, int kind, int button) {
    TMsgFrm form(owner);
    form.SetMessage(text, kind);
    // BtOk exists here because the form is built with one button.
    SetButtonKind(button, *form.BtOk);
    return form.ShowCourseModal() == 1;
}

void ShowStartError(const std::string& text) {
    TMsgFrm form(nullptr);
    form.SetMessage(text, 1);
    SetButtonKind(2, *form.BtOk);
    // A window manager keeps it above; without one, it is raised again
    // four times a second.
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer keepAbove;
    keepAbove.setInterval(kKeepAboveMs);
    // The form is the context of the connection, and the timer is declared after it and so
    // destroyed first. The captured reference cannot outlive the form.
    QObject::connect(&keepAbove, &QTimer::timeout, &form, [&form] {
        if (form.isVisible()) form.raise();
    });
    keepAbove.start();
    form.ShowCourseModal();
}

int ShowCourseQuestion(QWidget* owner, const std::string& text, int kind, int helpContext, int rightButton,
                       int leftButton) {
    TMsgFrm2 form(owner);
    form.SetMessage(text, kind);
    // The left button's number is the last parameter, the right one's comes before it.
    SetButtonKind(leftButton, *form.Bt1);
    SetButtonKind(rightButton, *form.Bt2);
    form.HelpContext = helpContext;
    return form.ShowCourseModal();
}

}  // namespace vqschool
