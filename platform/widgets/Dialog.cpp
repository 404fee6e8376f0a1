/*
 * Builds a window's widgets from a template, keeps them by numeric ID and turns Qt's signals, keys
 * and close requests into calls of overridable handlers. The constructor makes the controls;
 * Create later runs OnInitDialog and shows the window. DoModal goes through Create, a modal loop
 * and DestroyWindow, while button clicks, Esc and the close button reach OnCommand, whose default
 * ends the loop through EndDialog. The by-ID control calls look the widget up and cast it to the
 * type they need, so an unknown ID or another kind of control does nothing or gives a default
 * value.
 */
#include "platform/widgets/Dialog.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/DialogControls.h"
#include "platform/widgets/EventLoopWakeUp.h"
#include "platform/widgets/LogList.h"
#include "platform/widgets/PaintThrottle.h"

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
#include <map>
#include <vector>

namespace platform {
namespace {

std::function<void(const std::string&, const std::string&)>& MessageBoxHook()
{
    // A function-local static exists from its first use, whatever the order of static
    // initialisation. An empty function means that no hook is set.
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

std::function<void(Dialog&)>& ModalLoopHook()
{
    static std::function<void(Dialog&)> hook;
    return hook;
}


Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialogTemplate)
{
    // A window with its own task-bar button is a normal top-level window; others are dialogs
    // that share their owner's.
    Qt::WindowFlags flags = dialogTemplate.ownTaskbarButton ? Qt::Window : Qt::Dialog;
    // CustomizeWindowHint turns off Qt's default title-bar hints, so the window gets just the
    // parts named here, and a minimise button if the template asks for one.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QFont DialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font;
    // Families are tried in order; the style hint below guides the choice when none of them is
    // installed.
    font.setFamilies({QString::fromLatin1(dialogTemplate.fontFamily), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

} // namespace

// The pointers do not own: widgets, timers and menu are children of the dialog, which deletes them
// in its base destructor, after this struct is already gone.
struct Dialog::Private {
    DialogUnits units{};
    std::map<int, QWidget*> items;
    std::vector<QWidget*> tabOrder; // the controls that take the focus, in template order
    // Stays null when the template has no DefPushButton; Enter then means OK.
    QPushButton* defaultButton = nullptr;
    std::map<int, QTimer*> timers;
    QMenu* systemMenu = nullptr;

    // Gives nullptr both for an unknown ID and for a widget of another type, so callers can try
    // one type after another.
    template <typename Widget>
    Widget* As(int id) const
    {
        const auto found = items.find(id);
        return found == items.end() ? nullptr : qobject_cast<Widget*>(found->second);
    }
};

Dialog::Dialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent, WindowFlagsFor(dialogTemplate)), d(std::make_unique<Private>())
{
    setWindowTitle(QString::fromLatin1(dialogTemplate.caption));
    setFont(DialogFont(dialogTemplate));
    // Measured after setFont, because every size and position below is derived from this font.
    d->units = DialogUnits::ForFont(font());
    setFixedSize(d->units.X(dialogTemplate.cx), d->units.Y(dialogTemplate.cy));

    std::vector<QWidget*> frames;
    // The virtual call is resolved at the click, so it reaches the derived window's OnCommand
    // although the lambda is made in this constructor.
    const auto clicked = [this](int id) { OnCommand(id); };
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control, d->units, this, clicked);
        // The cast relies on MakeControl building a QPushButton for this kind.
        if (control.kind == ControlKind::DefPushButton)
            d->defaultButton = static_cast<QPushButton*>(widget);
        if (control.kind == ControlKind::GroupBox)
            frames.push_back(widget);
        // Controls without an ID cannot be found later. If an ID occurs twice, the later control
        // replaces the earlier one in the map.
        if (control.id != kNoId)
            d->items[control.id] = widget;
        // Tests the Tab bit alone, so policies that combine it with click or wheel focus count
        // too, while labels and frames stay out.
        if (widget->focusPolicy() & Qt::TabFocus)
            d->tabOrder.push_back(widget);
    }
    for (std::size_t i = 1; i < d->tabOrder.size(); ++i)
        QWidget::setTabOrder(d->tabOrder[i - 1], d->tabOrder[i]);
    // Frames lie under the controls they surround.
    for (QWidget* frame : frames)
        frame->lower();

    // Has to exist before the first AppendSystemMenuItem, which adds to it.
    d->systemMenu = new QMenu(this);
    if (dialogTemplate.minimizeBox)
        AppendSystemMenuItem(kSysCommandMinimize, "Mi&nimize");
    AppendSystemMenuItem(kSysCommandClose, "&Close");

    new PaintThrottle(this);
}

Dialog::~Dialog() = default;

// --- life cycle -------------------------------------------------------------------------------

void Dialog::Create()
{
    // Done here and not in the constructor, where a virtual call would not reach the derived
    // OnInitDialog. The flag is set first, so a Create called from inside the handler does not run
    // it again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    show();
    // Searched after OnInitDialog, so controls it disabled are passed over. With none enabled, the
    // focus is left as it is.
    const auto first = std::find_if(d->tabOrder.begin(), d->tabOrder.end(),
                                    [](QWidget* widget) { return widget->isEnabled(); });
    if (first != d->tabOrder.end())
        (*first)->setFocus(Qt::TabFocusReason);
}

int Dialog::DoModal()
{
    // Clears an earlier result, so a hook that returns without ending the dialog yields 0.
    setResult(0);
    // Qt makes a window modal only as it is shown: a window already on screen is shown again.
    if (isVisible())
        hide();
    setWindowModality(Qt::ApplicationModal);
    Create();
    if (ModalLoopHook())
        ModalLoopHook()(*this);
    else
        exec();
    // Read before DestroyWindow, whose OnDestroy runs derived code.
    const int result = this->result();
    DestroyWindow();
    return result;
}

void Dialog::EndDialog(int result)
{
    // Stores the result, hides the window and makes exec() return; OnDestroy follows when DoModal
    // carries on.
    done(result);
}

void Dialog::DestroyWindow()
{
    if (m_destroyed)
        return;
    // Set before OnDestroy, so a nested call from that handler returns at once.
    m_destroyed = true;
    // Stopped before OnDestroy, so no tick of these timers arrives while or after the handler
    // takes things down.
    for (auto& [id, timer] : d->timers)
        timer->stop();
    hide();
    OnDestroy();
}

const DialogUnits& Dialog::Units() const { return d->units; }

// --- controls by ID ---------------------------------------------------------------------------

QWidget* Dialog::Item(int id) const
{
    const auto found = d->items.find(id);
    return found == d->items.end() ? nullptr : found->second;
}

std::string Dialog::ItemText(int id) const
{
    if (auto* edit = d->As<QLineEdit>(id))
        return ToControlText(edit->text());
    // For an editable combo box this is the text in its field, whether typed or selected.
    if (auto* combo = d->As<QComboBox>(id))
        return ToControlText(combo->currentText());
    if (auto* button = d->As<QPushButton>(id))
        return ToControlText(button->text());
    if (auto* label = d->As<QLabel>(id))
        return ToControlText(label->text());
    return {};
}

void Dialog::SetItemText(int id, const std::string& controlText)
{
    const QString text = FromControlText(controlText);
    // On a combo box this changes the field alone: entries and current index stay, which is why
    // ComboGetCurSel compares texts.
    if (auto* edit = d->As<QLineEdit>(id))
        edit->setText(text);
    else if (auto* combo = d->As<QComboBox>(id))
        combo->setEditText(text);
    else if (auto* button = d->As<QPushButton>(id))
        button->setText(text);
    else if (auto* label = d->As<QLabel>(id))
        label->setText(text);
}

void Dialog::EnableItem(int id, bool enabled)
{
    if (QWidget* item = Item(id))
        item->setEnabled(enabled);
}

bool Dialog::IsItemEnabled(int id) const
{
    const QWidget* item = Item(id);
    return item && item->isEnabled();
}

void Dialog::WhenItemTextChanges(int id, std::function<void()> changed)
{
    if (auto* edit = d->As<QLineEdit>(id)) {
        // textChanged also fires when SetItemText changes the text, not just on typing, so a
        // handler that sets the same control's text calls itself again until the text stops
        // changing.
        connect(edit, &QLineEdit::textChanged, this, [changed] { changed(); });
    } else if (auto* combo = d->As<QComboBox>(id)) {
        // A selection sets the edit text, except when the entry's text equals it: both are needed.
        connect(combo, &QComboBox::editTextChanged, this, [changed] { changed(); });
        // One selection can fire both signals, so `changed` may run twice and has to tolerate
        // that.
        connect(combo, &QComboBox::currentIndexChanged, this, [changed] { changed(); });
    }
}

// --- combo boxes ------------------------------------------------------------------------------

void Dialog::ComboResetContent(int id)
{
    if (auto* combo = d->As<QComboBox>(id))
        combo->clear();
}

void Dialog::ComboInsertString(int id, int index, const std::string& text)
{
    // Qt would put a negative index at the front, so it is turned into the count: with 3 entries,
    // -1 becomes 3 and appends.
    if (auto* combo = d->As<QComboBox>(id))
        combo->insertItem(index < 0 ? combo->count() : index, FromControlText(text));
}

void Dialog::ComboSetCurSel(int id, int index)
{
    // Index -1 clears the selection and the field's text.
    if (auto* combo = d->As<QComboBox>(id))
        combo->setCurrentIndex(index);
}

int Dialog::ComboGetCurSel(int id) const
{
    const auto* combo = d->As<QComboBox>(id);
    if (!combo)
        return -1;
    // The field's text decides, as typing does not move the current index. With entries "Alpha"
    // and "Beta", index 0 and "beta" typed, the first check fails and the search gives 1; "Bet"
    // gives -1. Checking the current entry first keeps the right index when two entries have the
    // same text.
    const QString text = combo->currentText();
    const int current = combo->currentIndex();
    if (current >= 0 && combo->itemText(current) == text)
        return current;
    return combo->findText(text, Qt::MatchFixedString); // whole text, any case
}

int Dialog::ComboCount(int id) const
{
    const auto* combo = d->As<QComboBox>(id);
    return combo ? combo->count() : 0;
}

std::string Dialog::ComboText(int id, int index) const
{
    const auto* combo = d->As<QComboBox>(id);
    return combo ? ToControlText(combo->itemText(index)) : std::string();
}

// --- list boxes -------------------------------------------------------------------------------

int Dialog::ListCount(int id) const
{
    const auto* list = d->As<LogList>(id);
    return list ? list->Count() : 0;
}

std::string Dialog::ListText(int id, int index) const
{
    const auto* list = d->As<LogList>(id);
    return list ? ToControlText(list->Text(index)) : std::string();
}

void Dialog::ListInsertString(int id, int index, const std::string& text)
{
    if (auto* list = d->As<LogList>(id))
        list->InsertString(index, FromControlText(text));
}

void Dialog::ListDeleteString(int id, int index)
{
    if (auto* list = d->As<LogList>(id))
        list->DeleteString(index);
}

void Dialog::ListResetContent(int id)
{
    if (auto* list = d->As<LogList>(id))
        list->ResetContent();
}

// --- timers -----------------------------------------------------------------------------------

void Dialog::SetTimer(int id, uint32_t periodMs)
{
    // A reference into the map: an unknown ID gets a null slot, which the new timer then fills. A
    // known ID keeps its timer and its one connection, so OnTimer runs once per tick however often
    // SetTimer is called.
    QTimer*& timer = d->timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    // Starting a running timer restarts it with the new period.
    timer->start(static_cast<int>(TimerPeriodFor(periodMs)));
}

void Dialog::KillTimer(int id)
{
    const auto found = d->timers.find(id);
    // The stopped timer stays in the map for the next SetTimer with this ID.
    if (found != d->timers.end())
        found->second->stop();
}

bool Dialog::IsTimerActive(int id) const
{
    const auto found = d->timers.find(id);
    return found != d->timers.end() && found->second->isActive();
}

int Dialog::TimerPeriod(int id) const
{
    // An active timer is in the map, so at() cannot throw here.
    return IsTimerActive(id) ? d->timers.at(id)->interval() : 0;
}

// --- message box, system menu, icon -------------------------------------------------------------

void Dialog::MessageBox(const std::string& text)
{
    if (MessageBoxHook()) {
        MessageBoxHook()(ApplicationName(), text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, FromControlText(ApplicationName()), FromControlText(text), QMessageBox::Ok,
                    this);
    box.exec();
}

std::unique_ptr<WindowWakeUp> Dialog::MakeWakeUp(std::function<void()> handler)
{
    return MakeEventLoopWakeUp(std::move(handler));
}

void Dialog::AppendSystemMenuItem(int command, const std::string& text)
{
    if (text.empty()) {
        d->systemMenu->addSeparator();
        return;
    }
    QAction* action = d->systemMenu->addAction(FromControlText(text));
    connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
}

QMenu* Dialog::SystemMenu() const { return d->systemMenu; }

void Dialog::SetIcon(const QIcon& icon)
{
    setWindowIcon(icon);
}

void Dialog::SetModalLoopHook(std::function<void(Dialog&)> hook)
{
    ModalLoopHook() = std::move(hook);
}

// --- default handling -------------------------------------------------------------------------

void Dialog::OnCommand(int id)
{
    if (id == kCommandOk || id == kCommandCancel)
        EndDialog(id);
}

void Dialog::OnSysCommand(int command)
{
    // The low four bits do not count: 0xF063 is handled as 0xF060. Appended entries that a derived
    // window leaves to this default do nothing.
    switch (command & 0xFFF0) {
    case kSysCommandMinimize: showMinimized(); break;
    // Leads through closeEvent to OnCommand(kCommandCancel), the same path as the caption's
    // button.
    case kSysCommandClose: close(); break;
    default: break;
    }
}

// Esc cancels; Enter clicks the default button, or is OK when there is none (a focused push
// button takes Enter itself); F1 asks for help.
void Dialog::keyPressEvent(QKeyEvent* event)
{
    // Enter on the numeric keypad carries KeypadModifier and must pass; with Shift, Ctrl or Alt
    // held, the key is left to Qt.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The keys handled here are not passed to QDialog, which would reject the dialog on Esc by
    // itself, without asking OnCommand.
    switch (event->key()) {
    case Qt::Key_Escape:
        OnCommand(kCommandCancel);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A disabled default button uses Enter up: nothing is clicked and OK is not sent instead.
        if (!d->defaultButton)
            OnCommand(kCommandOk);
        else if (d->defaultButton->isEnabled())
            d->defaultButton->click();
        break;
    case Qt::Key_F1:
        OnCommand(kCommandHelp);
        break;
    default:
        QDialog::keyPressEvent(event);
        break;
    }
}

// The caption's close button is Cancel, as on Windows.
void Dialog::closeEvent(QCloseEvent* event)
{
    // A window already hidden is not cancelled a second time.
    if (isVisible())
        OnCommand(kCommandCancel);
    // Accepted only if the handler hid the window. A derived OnCommand that ignores Cancel
    // therefore keeps it open.
    event->setAccepted(!isVisible());
}

void Dialog::contextMenuEvent(QContextMenuEvent* event)
{
    d->systemMenu->exec(event->globalPos());
}

std::string ApplicationName()
{
    // Only the last extension goes: "tool.v2.bin" gives "tool.v2".
    return ToControlText(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

void SetMessageBoxHook(std::function<void(const std::string& caption, const std::string& text)> hook)
{
    MessageBoxHook() = std::move(hook);
}

} // namespace platform
