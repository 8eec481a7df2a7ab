// The message dialog form: measuring, placing and wiring the widgets.
#include "views/MessageDialogForm.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "platform/TFont.h"

namespace vqviews {
namespace {

// Indexed by the shown kind, so the order follows TMsgDlgKind. The entry for Custom is not looked
// up, since that kind has no icon in the layout.
constexpr int kIcons[] = {32515, 32513, 32516, 32514, 0};

QRect ToRect(const TLayoutRect& r) {
    return {r.X, r.Y, r.Width, r.Height};
}

}  // namespace

QFont DialogFont() {
    return vqplatform::ToQFont(vqplatform::TFont{});
}

TMessageLayout BuildMessageForm(vqplatform::TModalDialog& form, const QString& message, std::uint8_t kind,
                                TMsgDlgButtons buttons, const TMessageTexts& texts, bool showCheckBox,
                                bool checked, const QString& checkBoxCaption) {
    const TMsgDlgKind shown = ShownKind(kind);
    // Unknown bits are cleared here as well as in the layout, so the button loop below and the
    // rectangles agree on the set.
    buttons = ShownButtons(buttons);
    if (form.objectName().isEmpty()) form.setObjectName("MessageDialog");
    // The font has to be set before measuring: the metrics are taken from the form's font, and the
    // child widgets inherit it.
    form.setFont(DialogFont());
    const QFontMetrics metrics(form.font());
    // The layout divides this width by 52 to get the average character width, so the string must
    // keep its 52 letters.
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int flags = Qt::TextWordWrap;
    if (texts.ExpandTabs) flags |= Qt::TextExpandTabs;
    // The text wraps at half the screen width. The zero height is no limit, as the returned
    // rectangle grows to the height the wrapped lines need.
    const QRect text =
        metrics.boundingRect(QRect(0, 0, vqplatform::ScreenSize().width() / 2, 0), flags, message);
    const TMessageLayout l = LayoutMessageDialog(metrics.horizontalAdvance(letters), metrics.height(),
                                                 text.width(), text.height(), kind, buttons, showCheckBox);
    form.setFixedSize(l.ClientWidth, l.ClientHeight);
    // A custom dialog takes the application's title instead of an entry from the texts.
    form.setWindowTitle(shown == mkCustom ? vqplatform::ApplicationTitle() : texts.Titles[shown]);

    if (l.HasIcon) {
        // The form is the parent of this and the other widgets, so it deletes them.
        auto* image = new QLabel(&form);
        image->setObjectName("Image");
        image->setPixmap(vqplatform::StockIcon(kIcons[shown]));
        image->setGeometry(ToRect(l.Icon));
    }
    auto* label = new QLabel(message, &form);
    label->setObjectName("Message");
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(ToRect(l.Message));

    for (int b = 0; b < kButtonCount; ++b) {
        if (!((buttons >> b) & 1)) continue;
        auto* button = new QPushButton(texts.Captions[b], &form);
        button->setObjectName(kButtonNames[b]);
        // Push buttons in a Qt dialog are auto-default unless told otherwise, and a focused one
        // would then take Enter away from the default button chosen below.
        button->setAutoDefault(false);
        button->setGeometry(ToRect(l.Buttons[b]));
        const int result = kModalResults[b];
        // Help leaves the dialog open. HelpContext is read at the click, so a value the caller
        // sets after building is the one used; the other buttons end the dialog with their own
        // modal result.
        if (b == mbHelp)
            QObject::connect(button, &QPushButton::clicked, &form,
                             [&form] { vqplatform::ShowHelp(form.HelpContext); });
        else
            QObject::connect(button, &QPushButton::clicked, &form, [&form, result] { form.done(result); });
        // Both indexes are -1 when the set has no such button, which matches no bit. One button
        // can be both, as in a set of OK alone.
        if (b == l.DefaultButton) {
            form.SetDefaultButton(button);
            button->setDefault(true);
        }
        if (b == l.CancelButton) form.SetCancelButton(button);
    }
    if (showCheckBox) {
        auto* box = new QCheckBox(checkBoxCaption, &form);
        box->setObjectName("CheckBox");
        box->setChecked(checked);
        box->setGeometry(ToRect(l.CheckBox));
    }
    const QSize screen = vqplatform::ScreenSize();
    // On a screen 1920 wide, a form 300 wide gets its left edge at 960 - 150 = 810.
    form.move(screen.width() / 2 - l.ClientWidth / 2, screen.height() / 2 - l.ClientHeight / 2);
    return l;
}

void PlaceDialog(QWidget& form, int x, int y) {
    form.move(x >= 0 ? x : form.x(), y >= 0 ? y : form.y());
}

}  // namespace vqviews
