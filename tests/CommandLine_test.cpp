// The command line: what each argument list asks for, the --bus option reaching the adapter
// library, and the real program: its exit status and first output line without a display, and
// the window it opens on Xvfb with arguments that are not its own.
#include "app/CommandLine.h"

#include "adapter/PrintableText.h"
#include "adapter/QDM2600_BEX_CAN.h"
#include "tests/adapterlib/support/BusVariableGuard.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Action = CommandLine::Action;
using Strings = std::vector<std::string>;

constexpr int kHangGuardMs = 60'000; // waits that only guard against a hang

struct ParseCase {
    Strings arguments; // after the program name
    Action action;
    std::optional<std::string> bus;
    std::string errorPart; // a part of the error text, for Error
    std::optional<std::string> record = std::nullopt;
    Strings qt = {};      // Qt's arguments after the program name
    Strings ignored = {}; // arguments named as ignored
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '[';
    for (const std::string& argument : c.arguments)
        *out << " '" << printableText(argument) << '\'';
    *out << " ]";
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheActionAndValues)
{
    const ParseCase& c = GetParam();
    Strings arguments{"QDM2600_BEX_CAN_Utility"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Run) {
        EXPECT_EQ(line.bus, c.bus);
        EXPECT_EQ(line.record, c.record);
        Strings qt{"QDM2600_BEX_CAN_Utility"};
        qt.insert(qt.end(), c.qt.begin(), c.qt.end());
        EXPECT_EQ(line.qtArguments, qt) << "Qt gets its own options only";
        EXPECT_EQ(line.ignored, c.ignored);
    }
    if (c.action == Action::Error) {
        EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
    } else {
        EXPECT_EQ(line.error, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentLists, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{{}, Action::Run, std::nullopt, ""},
        ParseCase{{"--help"}, Action::Help, std::nullopt, ""},
        ParseCase{{"-h"}, Action::Help, std::nullopt, ""},
        ParseCase{{"--version"}, Action::Version, std::nullopt, ""},
        ParseCase{{"--bus", "sim:load=50"}, Action::Run, "sim:load=50", ""},
        ParseCase{{"--bus=sim:flood"}, Action::Run, "sim:flood", ""},
        ParseCase{{"--bus", "--help"}, Action::Run, "--help", ""}, // a value, whatever it looks like
        ParseCase{{"--bus=a", "--bus", "b"}, Action::Run, "b", ""}, // the last one counts
        ParseCase{{"--bus"}, Action::Error, std::nullopt, "option \"--bus\" needs a value"},
        ParseCase{{"--bus="}, Action::Error, std::nullopt, "option \"--bus\" needs a value"},
        ParseCase{{"--bus", "sim", "--version"}, Action::Version, std::nullopt, ""},
        ParseCase{{"--version", "--no-such-option"}, Action::Version, std::nullopt, ""},
        ParseCase{{"--no-such-option", "--version"}, Action::Version, std::nullopt, ""},
        // Not ours and not Qt's: named as ignored, and the window opens.
        ParseCase{{"somefile"}, Action::Run, std::nullopt, "", std::nullopt, {}, {"somefile"}},
        ParseCase{{"-x", "--help=yes", "-"}, Action::Run, std::nullopt, "", std::nullopt, {}, {"-x", "--help=yes", "-"}},
        ParseCase{{"a.log", "--bus", "sim", "--x"}, Action::Run, "sim", "", std::nullopt, {}, {"a.log", "--x"}},
        ParseCase{{"--"}, Action::Run, std::nullopt, ""},
        ParseCase{{"--", "--help", "--bus"}, Action::Run, std::nullopt, "", std::nullopt, {}, {"--help", "--bus"}},
        // Qt's own options go to Qt, with their values; a value of ours never does.
        ParseCase{{"-platform", "offscreen", "--bus", "sim"}, Action::Run, "sim", "", std::nullopt,
                  {"-platform", "offscreen"}},
        ParseCase{{"--style", "Fusion", "-reverse"}, Action::Run, std::nullopt, "", std::nullopt,
                  {"--style", "Fusion", "-reverse"}},
        ParseCase{{"-style", "--version"}, Action::Run, std::nullopt, "", std::nullopt, {"-style", "--version"}},
        ParseCase{{"--bus", "-platform", "--record=x.log"}, Action::Run, "-platform", "", "x.log"},
        ParseCase{{"--record", "-style", "-platform", "xcb"}, Action::Run, std::nullopt, "", "-style", {"-platform", "xcb"}},
        ParseCase{{"-platform"}, Action::Error, std::nullopt, "option \"-platform\" needs a value"},
        ParseCase{{"--record", "x.log"}, Action::Run, std::nullopt, "", "x.log"},
        ParseCase{{"--record=-", "--bus", "sim"}, Action::Run, "sim", "", "-"},
        ParseCase{{"--record", "a.log", "--record=b.log"}, Action::Run, std::nullopt, "", "b.log"},
        ParseCase{{"--record="}, Action::Error, std::nullopt, "option \"--record\" needs a file name"},
        ParseCase{{"--record"}, Action::Error, std::nullopt, "option \"--record\" needs a value"}));

// An argument is quoted as the library quotes a bus value: no terminal escape, no line break,
// no endless line.
TEST(IgnoredArgumentsNotice, NamesEachEscapedAndCut)
{
    CommandLine line;
    EXPECT_EQ(IgnoredArgumentsNotice(line), "") << "nothing ignored, nothing said";
    line.ignored = {"--\x1b]0;PWNED\a", "two\nlines", std::string(100, 'a')};
    EXPECT_EQ(IgnoredArgumentsNotice(line),
              "ignoring what is not an option of this program: \"--\\x1b]0;PWNED\\x07\" \"two\\nlines\" \"" +
                  std::string(80, 'a') + "...\" (see --help)");
}

// --bus reaches the adapter library over a QDM2600_BEX_CAN_BUS the environment set.
class BusOptionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CAN_Disconnect();
    }
    static int ConnectWith(const Strings& arguments)
    {
        ApplyToEnvironment(ParseCommandLine(arguments));
        const int result = CAN_Connect(kChannelCan1);
        CAN_Disconnect();
        return result;
    }
    BusVariableGuard busVariable{"sim"};
};

TEST_F(BusOptionTest, WinsOverTheEnvironmentVariable)
{
    EXPECT_EQ(ConnectWith({"QDM2600_BEX_CAN_Utility"}), 1); // the environment's "sim"
    EXPECT_NE(ConnectWith({"QDM2600_BEX_CAN_Utility", "--bus", "no-such-transport"}), 1);
    EXPECT_EQ(ConnectWith({"QDM2600_BEX_CAN_Utility", "--bus=sim:peer=off"}), 1);
}

// --- the program itself, without a display ---------------------------------------------------------

struct ProgramCase {
    Strings arguments;    // "{fifo}" stands for a FIFO that nobody reads
    std::string redirect; // of standard output, by the shell
    int exitStatus;
    bool toStandardOutput; // else standard error, and nothing on standard output
    std::string firstLine;
    bool usageFollows = false;
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    PrintTo(ParseCase{c.arguments, Action::Run, std::nullopt, ""}, out);
    *out << ' ' << c.redirect;
}

class ProgramTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    QTemporaryDir dir;
};

// Qt is told to use the X11 platform and there is no display: a program that created its
// application object here would end with Qt's "could not connect to display" abort instead.
TEST_P(ProgramTest, ExitsWithItsStatusAndFirstLineAndNoWindow)
{
    const ProgramCase& c = GetParam();
    const QString fifo = QDir(dir.path()).filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    QStringList arguments{"-c", QString::fromStdString("exec \"$0\" \"$@\" " + c.redirect), UTILITY_PROGRAM};
    for (const std::string& argument : c.arguments)
        arguments << (argument == "{fifo}" ? fifo : QString::fromStdString(argument));
    program.start(QStringLiteral("/bin/sh"), arguments);
    const bool finished = program.waitForFinished(kHangGuardMs);
    if (!finished)
        ::close(::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK)); // lets a waiting open go
    ASSERT_TRUE(finished);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.exitStatus);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    const QString& shown = c.toStandardOutput ? out : err;
    EXPECT_EQ(shown.section(QLatin1Char('\n'), 0, 0).toStdString(),
              QString::fromStdString(c.firstLine).replace("{fifo}", fifo).toStdString());
    if (c.toStandardOutput)
        EXPECT_EQ(err, QString());
    else
        EXPECT_EQ(out, QString());
    EXPECT_EQ(err.section(QLatin1Char('\n'), 1, 1).toStdString(),
              c.usageFollows ? "Usage: QDM2600_BEX_CAN_Utility [OPTION]..." : "");
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentLists, ProgramTest,
    ::testing::Values(
        ProgramCase{{"--help"}, "", 0, true, "Usage: QDM2600_BEX_CAN_Utility [OPTION]..."},
        ProgramCase{{"-h"}, "", 0, true, "Usage: QDM2600_BEX_CAN_Utility [OPTION]..."},
        ProgramCase{{"--version"}, "", 0, true, "QDM2600_BEX_CAN_Utility 1.0.0.1"},
        ProgramCase{{"--bus", "sim", "--version"}, "", 0, true, "QDM2600_BEX_CAN_Utility 1.0.0.1"},
        ProgramCase{{"--bus"}, "", 2, false, "QDM2600_BEX_CAN_Utility: option \"--bus\" needs a value", true},
        ProgramCase{{"somefile", "--record="}, "", 2, false,
                    "QDM2600_BEX_CAN_Utility: option \"--record\" needs a file name, or \"-\" for standard output", true},
        // Nothing written is a failure, as for coreutils.
        ProgramCase{{"--help"}, ">&-", 1, false, "QDM2600_BEX_CAN_Utility: write error: Bad file descriptor"},
        ProgramCase{{"--version"}, ">&-", 1, false, "QDM2600_BEX_CAN_Utility: write error: Bad file descriptor"},
        ProgramCase{{"--help"}, ">/dev/full", 1, false, "QDM2600_BEX_CAN_Utility: write error: No space left on device"},
        ProgramCase{{"--version"}, ">/dev/full", 1, false, "QDM2600_BEX_CAN_Utility: write error: No space left on device"},
        // A record that cannot be written stops the start, before any window or display.
        ProgramCase{{"--record", "-"}, ">&-", 1, false,
                    "QDM2600_BEX_CAN_Utility: cannot write the traffic record to standard output: it is closed"},
        ProgramCase{{"--record", "{fifo}"}, "", 1, false,
                    "QDM2600_BEX_CAN_Utility: cannot write the traffic record to \"{fifo}\": it is a FIFO that no process reads"},
        // Its path quoted as every echoed value: no escape sequence reaches the terminal.
        ProgramCase{{"--record", "nodir\x1b[31mRED/x"}, "", 1, false,
                    "QDM2600_BEX_CAN_Utility: cannot write the traffic record to \"nodir\\x1b[31mRED/x\": No such file or "
                    "directory"}));

// --- the program's start, without a display or on Qt's offscreen platform -------------------------

// A variable and its value; no value: removed from the environment.
using Variable = std::pair<const char*, std::optional<const char*>>;

struct StartCase {
    const char* what;
    std::vector<Variable> environment; // over the tests' own, which have no display
    Strings arguments;                 // "{record}" stands for a record kept from an earlier run
    enum { NoDisplay, QtAborts, Runs } outcome;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.what;
}

const QByteArray kEarlierRecord = "(1600000000.000000) can0 123#11 R\n";

class ProgramStartTest : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        QFile file(recordPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kEarlierRecord);
    }
    QByteArray RecordText() const
    {
        QFile file(recordPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    // Starts the program with `variables` over an environment without a display or platform.
    void Start(QProcess& program, const std::vector<Variable>& variables, const Strings& arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : variables) {
            if (value)
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(*value));
        }
        program.setProcessEnvironment(environment);
        QStringList list;
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument).replace("{record}", recordPath);
        program.start(QStringLiteral(UTILITY_PROGRAM), list);
        ASSERT_TRUE(program.waitForStarted(kHangGuardMs));
    }
    // True once the running program has replaced the earlier record, which it does once its window exists.
    bool WindowOpened(QProcess& program) const
    {
        QElapsedTimer waited;
        waited.start();
        while (RecordText() == kEarlierRecord && waited.elapsed() < kHangGuardMs) {
            if (program.waitForFinished(20))
                return false;
        }
        return RecordText() != kEarlierRecord && program.state() == QProcess::Running;
    }
    static void End(QProcess& program)
    {
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(kHangGuardMs));
    }

    QTemporaryDir dir;
    const QString recordPath = QDir(dir.path()).filePath("earlier.log");
};

// Without a display the program says so in one line and fails, unless a platform is chosen: then it
// is Qt's to run on it or to abort. A record kept from an earlier run stays as it was until the
// window exists.
TEST_P(ProgramStartTest, WithoutADisplayFailsInOneLineUnlessAPlatformIsChosen)
{
    const StartCase& c = GetParam();
    QProcess program;
    Start(program, c.environment, c.arguments);
    if (c.outcome == StartCase::Runs) {
        EXPECT_TRUE(WindowOpened(program)) << "status " << program.exitCode() << ", standard error:\n"
                                           << program.readAllStandardError().toStdString();
        End(program);
        EXPECT_EQ(RecordText(), QByteArray()) << "the earlier record replaced";
        return;
    }
    ASSERT_TRUE(program.waitForFinished(kHangGuardMs));
    EXPECT_EQ(RecordText(), kEarlierRecord) << "the earlier record is kept";
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    if (c.outcome == StartCase::NoDisplay) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(),
                  "QDM2600_BEX_CAN_Utility: No display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
    } else {
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "Qt's abort";
        EXPECT_EQ(program.readAllStandardError().indexOf("No display ("), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ProgramStartTest,
    ::testing::Values(
        StartCase{"nothing set", {}, {"--record", "{record}"}, StartCase::NoDisplay},
        StartCase{"empty values are none",
                  {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                  {"--record", "{record}"},
                  StartCase::NoDisplay},
        StartCase{"X11 chosen by the variable", {{"QT_QPA_PLATFORM", "xcb"}}, {"--record", "{record}"}, StartCase::QtAborts},
        StartCase{"X11 chosen by the option", {}, {"-platform", "xcb", "--record", "{record}"}, StartCase::QtAborts},
        StartCase{"a display named by the option", {}, {"--record", "{record}", "-display", ":65000"}, StartCase::QtAborts},
        StartCase{"offscreen chosen by the variable", {{"QT_QPA_PLATFORM", "offscreen"}}, {"--record", "{record}"},
                  StartCase::Runs},
        StartCase{"offscreen chosen by the option", {}, {"--platform", "offscreen", "--record", "{record}"},
                  StartCase::Runs}));

// Two windows on one record would write over each other's lines: the second is refused at its
// start, and the first goes on.
TEST_F(ProgramStartTest, ARecordAnotherInstanceIsWritingIsRefused)
{
    const std::vector<Variable> offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
    QProcess first;
    Start(first, offscreen, {"--record", "{record}"});
    ASSERT_TRUE(WindowOpened(first));
    QProcess second;
    Start(second, offscreen, {"--record", "{record}"});
    ASSERT_TRUE(second.waitForFinished(kHangGuardMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              "QDM2600_BEX_CAN_Utility: cannot write the traffic record to \"" + recordPath.toStdString() +
                  "\": another instance of this program is recording to it\n");
    EXPECT_EQ(first.state(), QProcess::Running);
    End(first);
}

// --- the program itself, on a display -----------------------------------------------------------

// One Xvfb for the cases; each case's program runs until its window is on the display.
class ProgramWindowTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    // Two X servers looking for a free display at once can take each other's socket file (one
    // binds what the other then unlinks as it moves on): the cases run as processes side by side,
    // so each starts its server while holding a lock the others wait for (as the project's scripts
    // that start Xvfb do).
    static void SetUpTestSuite()
    {
        const int startLock = ::open("/tmp/QDM2600_BEX_CAN-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (startLock >= 0)
            ::flock(startLock, LOCK_EX);
        StartXvfb();
        if (startLock >= 0)
            ::close(startLock); // releases the lock
    }
    static void StartXvfb()
    {
        s_xvfb = new QProcess;
        s_xvfb->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        QElapsedTimer waited;
        waited.start();
        while (!s_xvfb->canReadLine() && s_xvfb->state() != QProcess::NotRunning && waited.elapsed() < kHangGuardMs)
            s_xvfb->waitForReadyRead(100);
        s_display = ":" + QString::fromLatin1(s_xvfb->readLine()).trimmed();
        if (s_display == ":")
            s_startFailure = QStringLiteral("Xvfb named no display (%1); its output: %2")
                                 .arg(s_xvfb->state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                               : QStringLiteral("still running"),
                                      QString::fromLocal8Bit(s_xvfb->readAllStandardError()));
    }
    static void TearDownTestSuite()
    {
        s_xvfb->terminate();
        s_xvfb->waitForFinished(kHangGuardMs);
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    static bool WindowShown()
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {"-root", "-tree", "-display", s_display});
        xwininfo.waitForFinished(kHangGuardMs);
        return xwininfo.readAllStandardOutput().contains("\"QDM2600_BEX_CAN_Utility\": (");
    }

    static QProcess* s_xvfb;
    static QString s_display;
    static QString s_startFailure;
    QTemporaryDir dir;
};

QProcess* ProgramWindowTest::s_xvfb = nullptr;
QString ProgramWindowTest::s_display;
QString ProgramWindowTest::s_startFailure;

// Started by a file manager or a shortcut with an argument, or with a value of ours that looks
// like one of Qt's options: the window opens, and what was ignored is named once.
TEST_P(ProgramWindowTest, OpensTheWindow)
{
    ASSERT_NE(s_display, ":") << s_startFailure.toStdString();
    const ProgramCase& c = GetParam();
    const QString recordPath = QDir(dir.path()).filePath("x.log");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), s_display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QDM2600_BEX_CAN_BUS"), QStringLiteral("sim"));
    program.setProcessEnvironment(environment);
    QStringList arguments;
    for (const std::string& argument : c.arguments)
        arguments << QString::fromStdString(argument).replace("{record}", recordPath);
    program.start(QStringLiteral(UTILITY_PROGRAM), arguments);
    QElapsedTimer waited;
    waited.start();
    bool shown = false;
    bool ended = false;
    while (!shown && !ended && waited.elapsed() < kHangGuardMs) {
        ended = program.waitForFinished(100);
        shown = WindowShown();
    }
    program.terminate();
    program.waitForFinished(kHangGuardMs);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(shown) << "the window did not open; status " << program.exitCode() << ", standard error:\n"
                       << err.toStdString();
    EXPECT_FALSE(ended) << "it ran until it was told to end";
    // The program's own lines (Qt may add warnings of its own): the notice, once, or none.
    const QStringList ownLines = err.split('\n').filter(QRegularExpression("^QDM2600_BEX_CAN_Utility: "));
    EXPECT_EQ(ownLines, c.firstLine.empty() ? QStringList() : QStringList{QString::fromStdString(c.firstLine)});
    if (arguments.join(' ').contains(recordPath)) {
        EXPECT_TRUE(QFile::exists(recordPath)) << "--record= was taken as ours";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentLists, ProgramWindowTest,
    ::testing::Values(
        ProgramCase{{"somefile"}, "", 0, false,
                    "QDM2600_BEX_CAN_Utility: ignoring what is not an option of this program: \"somefile\" (see --help)"},
        ProgramCase{{"--\x1b]0;PWNED\a", "--bus", "sim"}, "", 0, false,
                    "QDM2600_BEX_CAN_Utility: ignoring what is not an option of this program: "
                    "\"--\\x1b]0;PWNED\\x07\" (see --help)"},
        ProgramCase{{"--bus", "-platform", "--record={record}"}, "", 0, false, ""}));

} // namespace
