#include "platform/widgets/DialogWindow.h"

#include "platform/Dialog.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/DialogControls.h"
#include "platform/widgets/EventLoopWakeUp.h"
#include "platform/widgets/LogList.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace platform {
namespace {

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialogTemplate)
{
    // A window with its own task-bar button is a normal top-level window; others are dialogs
    // that share their owner's.
    Qt::WindowFlags flags = dialogTemplate.ownTaskbarButton ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QFont DialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(dialogTemplate.fontFamily), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

} // namespace

struct DialogPeer::Native : DialogWindow {
    using DialogWindow::DialogWindow;
};

DialogPeer::DialogPeer(const DialogTemplate& dialogTemplate, DialogPeer* owner, Events& events)
    : d(std::make_unique<Native>(dialogTemplate, owner != nullptr ? owner->d.get() : nullptr, events))
{
}

DialogPeer::~DialogPeer() = default;

DialogWindow& DialogWindow::Of(const Dialog& dialog) { return dialog.Peer().GetNative(); }

template <typename Widget>
Widget* DialogWindow::As(int id) const
{
    return qobject_cast<Widget*>(Item(id));
}

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, DialogWindow* owner, DialogPeer::Events& events)
    : QDialog(owner, WindowFlagsFor(dialogTemplate)), m_events(events)
{
    setWindowTitle(QString::fromLatin1(dialogTemplate.caption));
    setFont(DialogFont(dialogTemplate));
    m_units = DialogUnits::ForFont(font());
    setFixedSize(m_units.X(dialogTemplate.cx), m_units.Y(dialogTemplate.cy));

    std::vector<QWidget*> frames;
    const auto clicked = [this](int id) { m_events.CommandChosen(id); };
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control, m_units, this, clicked);
        if (control.kind == ControlKind::DefPushButton)
            m_defaultButton = static_cast<QPushButton*>(widget);
        if (control.kind == ControlKind::GroupBox)
            frames.push_back(widget);
        if (control.id != kNoId)
            m_items[control.id] = widget;
        if (widget->focusPolicy() & Qt::TabFocus)
            m_tabOrder.push_back(widget);
    }
    for (std::size_t i = 1; i < m_tabOrder.size(); ++i)
        QWidget::setTabOrder(m_tabOrder[i - 1], m_tabOrder[i]);
    // Frames lie under the controls they surround.
    for (QWidget* frame : frames)
        frame->lower();

    m_systemMenu = new QMenu(this);
    if (dialogTemplate.minimizeBox)
        AddSystemMenuEntry(kSysCommandMinimize, QStringLiteral("Mi&nimize"));
    AddSystemMenuEntry(kSysCommandClose, QStringLiteral("&Close"));

    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, [this] { m_events.FrameOver(); });
}

DialogWindow::~DialogWindow() = default;

// --- life cycle -------------------------------------------------------------------------------

void DialogPeer::Create(bool modal)
{
    if (modal) {
        d->setResult(0);
        // Qt makes a window modal only as it is shown: a window already on screen is shown again.
        if (d->isVisible())
            d->hide();
        d->setWindowModality(Qt::ApplicationModal);
    }
    d->m_events.Initialise();
    d->show();
    const auto first = std::find_if(d->m_tabOrder.begin(), d->m_tabOrder.end(),
                                    [](QWidget* widget) { return widget->isEnabled(); });
    if (first != d->m_tabOrder.end())
        (*first)->setFocus(Qt::TabFocusReason);
}

int DialogPeer::RunModal()
{
    Create(true);
    d->exec();
    return d->result();
}

void DialogPeer::End(int result) { d->done(result); }

void DialogPeer::Destroy() { d->hide(); }

void DialogPeer::Minimize() { d->showMinimized(); }

// --- controls by ID ---------------------------------------------------------------------------

QWidget* DialogWindow::Item(int id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

std::string DialogPeer::Text(int id) const
{
    if (auto* edit = d->As<QLineEdit>(id))
        return ToControlText(edit->text());
    if (auto* combo = d->As<QComboBox>(id))
        return ToControlText(combo->currentText());
    if (auto* button = d->As<QPushButton>(id))
        return ToControlText(button->text());
    if (auto* label = d->As<QLabel>(id))
        return ToControlText(label->text());
    return {};
}

void DialogPeer::SetText(int id, const std::string& controlText)
{
    const QString text = FromControlText(controlText);
    if (auto* edit = d->As<QLineEdit>(id))
        edit->setText(text);
    else if (auto* combo = d->As<QComboBox>(id))
        combo->setEditText(text);
    else if (auto* button = d->As<QPushButton>(id))
        button->setText(text);
    else if (auto* label = d->As<QLabel>(id))
        label->setText(text);
}

void DialogPeer::Enable(int id, bool enabled)
{
    if (QWidget* item = d->Item(id))
        item->setEnabled(enabled);
}

bool DialogPeer::IsEnabled(int id) const
{
    const QWidget* item = d->Item(id);
    return item && item->isEnabled();
}

void DialogPeer::Watch(int id)
{
    const auto changed = [&events = d->m_events, id] { events.TextChanged(id); };
    if (auto* edit = d->As<QLineEdit>(id)) {
        QObject::connect(edit, &QLineEdit::textChanged, d.get(), changed);
    } else if (auto* combo = d->As<QComboBox>(id)) {
        // A selection sets the edit text, except when the entry's text equals it: both are needed.
        QObject::connect(combo, &QComboBox::editTextChanged, d.get(), changed);
        QObject::connect(combo, &QComboBox::currentIndexChanged, d.get(), changed);
    }
}

// --- combo boxes ------------------------------------------------------------------------------

int DialogPeer::ComboCount(int id) const
{
    const auto* combo = d->As<QComboBox>(id);
    return combo ? combo->count() : 0;
}

std::string DialogPeer::ComboText(int id, int index) const
{
    const auto* combo = d->As<QComboBox>(id);
    return combo ? ToControlText(combo->itemText(index)) : std::string();
}

int DialogPeer::ComboCurrent(int id) const
{
    const auto* combo = d->As<QComboBox>(id);
    return combo ? combo->currentIndex() : -1;
}

void DialogPeer::ComboInsert(int id, int index, const std::string& text)
{
    if (auto* combo = d->As<QComboBox>(id))
        combo->insertItem(index < 0 ? combo->count() : index, FromControlText(text));
}

void DialogPeer::ComboSelect(int id, int index)
{
    if (auto* combo = d->As<QComboBox>(id))
        combo->setCurrentIndex(index);
}

void DialogPeer::ComboReset(int id)
{
    if (auto* combo = d->As<QComboBox>(id))
        combo->clear();
}

// --- list boxes -------------------------------------------------------------------------------

int DialogPeer::ListCount(int id) const
{
    const auto* list = d->As<LogList>(id);
    return list ? list->Count() : 0;
}

std::string DialogPeer::ListText(int id, int index) const
{
    const auto* list = d->As<LogList>(id);
    return list ? ToControlText(list->Text(index)) : std::string();
}

void DialogPeer::ListInsert(int id, int index, const std::string& text)
{
    if (auto* list = d->As<LogList>(id))
        list->InsertString(index, FromControlText(text));
}

void DialogPeer::ListDelete(int id, int index)
{
    if (auto* list = d->As<LogList>(id))
        list->DeleteString(index);
}

void DialogPeer::ListReset(int id)
{
    if (auto* list = d->As<LogList>(id))
        list->ResetContent();
}

// --- changes held for a frame: the edits' texts, the log's repaints -----------------------------

bool DialogPeer::HoldsText(int id) const { return d->As<QLineEdit>(id) != nullptr; }

bool DialogPeer::HoldsRepaint(int id) const { return d->As<LogList>(id) != nullptr; }

void DialogPeer::FreezeRepaint(int id)
{
    if (auto* list = d->As<LogList>(id))
        list->HoldRepaint();
}

void DialogPeer::ThawRepaint(int id)
{
    if (auto* list = d->As<LogList>(id))
        list->ShowEnd();
}

void DialogPeer::StartFrame(uint32_t periodMs) { d->m_frame.start(static_cast<int>(periodMs)); }

void DialogPeer::StopFrame() { d->m_frame.stop(); }

// Qt paints the window when its update request comes through the event loop, after every event
// posted before it: sent now, it paints what is dirty at once.
void DialogPeer::PaintNow() { QCoreApplication::sendPostedEvents(d.get(), QEvent::UpdateRequest); }

// --- timers, message box, wake-ups, system menu, icon -------------------------------------------

bool DialogPeer::StartTimer(int id, uint32_t periodMs)
{
    QTimer*& timer = d->m_timers[id];
    if (!timer) {
        timer = new QTimer(d.get());
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, d.get(), [&events = d->m_events, id] { events.Timer(id); });
    }
    timer->start(static_cast<int>(periodMs));
    return true;
}

void DialogPeer::StopTimer(int id)
{
    const auto found = d->m_timers.find(id);
    if (found != d->m_timers.end())
        found->second->stop();
}

void DialogPeer::ShowMessageBox(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, FromControlText(caption), FromControlText(text), QMessageBox::Ok, d.get());
    box.exec();
}

std::unique_ptr<WindowWakeUp> DialogPeer::MakeWakeUp(std::function<void()> handler)
{
    return MakeEventLoopWakeUp(std::move(handler));
}

void DialogPeer::AppendSystemMenuItem(int command, const std::string& text)
{
    d->AddSystemMenuEntry(command, FromControlText(text));
}

void DialogWindow::AddSystemMenuEntry(int command, const QString& text)
{
    if (text.isEmpty()) {
        m_systemMenu->addSeparator();
        return;
    }
    QAction* action = m_systemMenu->addAction(text);
    connect(action, &QAction::triggered, this, [this, command] { m_events.SystemCommandChosen(command); });
}

// The program's icons are Qt resources named after their IDs, as in the Windows resource script.
void DialogPeer::SetIcon(int resourceId)
{
    d->setWindowIcon(QIcon(QStringLiteral(":/icons/%1.ico").arg(resourceId)));
}

// --- keys and the caption's close button --------------------------------------------------------

// Esc cancels; Enter clicks the default button, or is OK when there is none (a focused push
// button takes Enter itself); F1 asks for help.
void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        m_events.CommandChosen(kCommandCancel);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_defaultButton)
            m_events.CommandChosen(kCommandOk);
        else if (m_defaultButton->isEnabled())
            m_defaultButton->click();
        break;
    case Qt::Key_F1:
        m_events.CommandChosen(kCommandHelp);
        break;
    default:
        QDialog::keyPressEvent(event);
        break;
    }
}

// The caption's close button is Cancel, as on Windows.
void DialogWindow::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        m_events.CommandChosen(kCommandCancel);
    event->setAccepted(!isVisible());
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) { m_systemMenu->exec(event->globalPos()); }

std::string ApplicationName()
{
    return ToControlText(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

} // namespace platform
