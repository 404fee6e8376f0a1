#include "tests/support/MainWindowFixture.h"

#include "platform/widgets/Dialog.h"
#include "res/resource.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>


MainWindowFixture::MainWindowFixture()
{
    platform::SetMessageBoxHook(
        [this](const std::string&, const std::string& text) { boxes << platform::FromControlText(text); });
}

MainWindowFixture::~MainWindowFixture()
{
    window.reset();  // the close sequence runs while the fake is still there
    fake.Shutdown(); // frees any worker still inside the fake's receive
    ExpectWorkersEnd(workers);
    platform::SetMessageBoxHook({});
}

void MainWindowFixture::CreateWindow()
{
    CreateWindow(fake.Api());
}

void MainWindowFixture::CreateWindow(const AdapterApi& api)
{
    window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(api);
    window->Create();
    KeepWorkers(*window, workers);
    QObject::connect(qobject_cast<QLineEdit*>(window->Item(IDC_EDIT_STATUS)), &QLineEdit::textChanged,
                     [this](const QString& text) { statuses << text; });
}

void MainWindowFixture::Click(int id)
{
    auto* button = qobject_cast<QAbstractButton*>(window->Item(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void MainWindowFixture::OpenConnection()
{
    Click(IDC_BUTTON_OPEN);
    ASSERT_TRUE(window->IsItemEnabled(IDC_BUTTON_CLOSE));
    ASSERT_FALSE(window->IsItemEnabled(IDC_BUTTON_OPEN));
}

void MainWindowFixture::SetComboText(int id, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(window->Item(id));
    ASSERT_NE(combo, nullptr) << id;
    combo->setEditText(text);
}

void MainWindowFixture::SelectCombo(int id, int index)
{
    auto* combo = qobject_cast<QComboBox*>(window->Item(id));
    ASSERT_NE(combo, nullptr) << id;
    combo->setCurrentIndex(index);
}

QStringList MainWindowFixture::LogLines() const
{
    QStringList lines;
    for (int i = 0; i < window->ListCount(IDC_LIST_LOG); ++i)
        lines << platform::FromControlText(window->ListText(IDC_LIST_LOG, i));
    return lines;
}
