/*
 * Turns one template entry into a Qt widget and places it. MakeControl converts the rectangle to
 * pixels, has the function for the control's kind build the widget, and applies the geometry last.
 * The rectangle travels by reference because combo boxes and icons replace the template's size
 * with their own. The widgets are children of the given parent, which deletes them.
 */
#include "platform/widgets/DialogControls.h"

#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/LogList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace platform {
namespace {

constexpr int kIconSize = 32; // the system's large icon

QWidget* MakePushButton(const ControlTemplate& control, QWidget* parent, const std::function<void(int)>& clicked)
{
    auto* button = new QPushButton(QString::fromLatin1(control.text), parent);
    // A focused push button is clicked by Enter, like any Windows push button.
    button->setAutoDefault(true);
    button->setDefault(control.kind == ControlKind::DefPushButton);
    // The callback and ID are copied, so the connection does not depend on the template entry
    // living on. With the parent as context, it ends when the parent goes.
    QObject::connect(button, &QPushButton::clicked, parent, [clicked, id = control.id] { clicked(id); });
    return button;
}

// Editable: typed text is never added as an entry, nor completed from the entries.
QWidget* MakeComboBox(QRect& rect, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Has to follow setEditable, which creates the line edit together with its default completer.
    combo->setCompleter(nullptr);
    combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The template height includes the drop-down list; the field is one line high.
    const int itemHeight = combo->fontMetrics().height() + 2;
    // With a font height of 13 an entry takes 15 pixels and the field 21. A template height of 100
    // leaves (100 - 21 - 2) / 15 = 5 visible entries; a height of 20 gives a field of 20 and the
    // minimum of one entry.
    const int fieldHeight = std::min(rect.height(), itemHeight + 6);
    combo->setMaxVisibleItems(std::max(1, (rect.height() - fieldHeight - 2) / itemHeight));
    rect.setHeight(fieldHeight);
    return combo;
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget* parent)
{
    auto* edit = new QLineEdit(QString::fromLatin1(control.text), parent);
    if (control.kind == ControlKind::ReadOnlyEdit) {
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        // Fills the field with the window's background colour, so it looks read-only while its
        // text can still be selected.
        palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
        edit->setPalette(palette);
    }
    return edit;
}

QWidget* MakeLabel(const ControlTemplate& control, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(control.text), parent);
    // Otherwise Qt would guess the format and could render a text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* MakeGroupBox(const ControlTemplate& control, QWidget* parent)
{
    auto* frame = new QGroupBox(QString::fromLatin1(control.text), parent);
    // Keeps the frame out of the tab order Dialog builds from the focus policies.
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
}

// The text names the icon, like an icon resource's name; shown at the system icon size.
QWidget* MakeIcon(const ControlTemplate& control, QRect& rect, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(QIcon(QString::fromLatin1(control.text)).pixmap(kIconSize, kIconSize));
    // Fixed in pixels: the template's size is dropped, its position kept.
    rect.setSize({kIconSize, kIconSize});
    return icon;
}

QWidget* MakeWidget(const ControlTemplate& control, QRect& rect, QWidget* parent, const std::function<void(int)>& clicked)
{
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: return MakePushButton(control, parent, clicked);
    case ControlKind::ComboBox: return MakeComboBox(rect, parent);
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: return MakeEdit(control, parent);
    case ControlKind::ListBox: return new LogList(parent);
    case ControlKind::Label: return MakeLabel(control, parent);
    case ControlKind::GroupBox: return MakeGroupBox(control, parent);
    case ControlKind::Icon: return MakeIcon(control, rect, parent);
    }
    return MakeLabel(control, parent); // not reached: every kind is made above
}

} // namespace

QWidget* MakeControl(const ControlTemplate& control, const DialogUnits& units, QWidget* parent,
                     const std::function<void(int id)>& clicked)
{
    QRect rect = units.ToPixels(control.x, control.y, control.cx, control.cy);
    // Must come before setGeometry, as it may change `rect`.
    QWidget* widget = MakeWidget(control, rect, parent, clicked);
    widget->setGeometry(rect);
    return widget;
}

} // namespace platform
