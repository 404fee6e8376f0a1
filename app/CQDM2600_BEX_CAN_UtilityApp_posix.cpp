#include "app/CQDM2600_BEX_CAN_UtilityApp.h"

#include "platform/widgets/Application.h"
#include "record/TrafficRecorder.h"
#include "res/Resources.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QStyleFactory>

namespace {

class QtApplication final : public platform::Application {
public:
    QtApplication(int& argc, char** argv, record::TrafficSink* record)
        : platform::Application(argc, argv), m_record(record)
    {
        setApplicationName(QString::fromLatin1(kProgramFileName));
        setApplicationVersion(QString::fromLatin1(kProductVersion));
        setDesktopFileName(QString::fromLatin1(kProgramFileName));
        setWindowIcon(ApplicationIcon());
        // The controls keep the classic look.
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
            setStyle(classic);
    }

private:
    void InitInstance() override
    {
        SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
        CQDM2600_BEX_CAN_UtilityDlg dialog(LinkedAdapterApi(), m_record);
        dialog.DoModal();
    }

    record::TrafficSink* m_record;
};

} // namespace

struct CQDM2600_BEX_CAN_UtilityApp::Toolkit {
    explicit Toolkit(const std::vector<std::string>& qtArguments, record::TrafficSink* record)
        : arguments(qtArguments), argv(PointersTo(arguments)), argc(static_cast<int>(arguments.size())),
          application(argc, argv.data(), record)
    {
    }

    // Qt keeps argc and argv for the application's life, and may reorder them.
    static std::vector<char*> PointersTo(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (std::string& string : strings)
            pointers.push_back(string.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int argc;
    QtApplication application;
};

CQDM2600_BEX_CAN_UtilityApp::CQDM2600_BEX_CAN_UtilityApp(const std::vector<std::string>& toolkitArguments,
                                                         record::TrafficRecorder* record)
    : m_record(record), m_toolkit(std::make_unique<Toolkit>(toolkitArguments, record))
{
    if (m_record != nullptr) {
        QApplication* application = &m_toolkit->application;
        // Shown by the window thread: the notice comes from the record's writer.
        m_record->SetNoticeHandler([application](const std::string& message) {
            QMetaObject::invokeMethod(application, [message] {
                QMessageBox::warning(nullptr, QString::fromLatin1(kProgramFileName), QString::fromStdString(message));
            }, Qt::QueuedConnection);
        });
    }
}

CQDM2600_BEX_CAN_UtilityApp::~CQDM2600_BEX_CAN_UtilityApp()
{
    if (m_record != nullptr)
        m_record->SetNoticeHandler({});
}

int CQDM2600_BEX_CAN_UtilityApp::Run() { return m_toolkit->application.Run(); }
