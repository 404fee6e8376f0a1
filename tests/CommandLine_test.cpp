// The command line: what each argument list asks for, the --bus option reaching the adapter
// library, and the real program's exit status and first output line, without a display.
#include "app/CommandLine.h"

#include "adapter/QDM2600_BEX_CAN.h"
#include "tests/adapterlib/support/BusVariableGuard.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

struct ParseCase {
    std::vector<std::string> arguments; // after the program name
    Action action;
    std::optional<std::string> bus;
    std::string errorPart; // a part of the error text, for Error
    std::optional<std::string> record = std::nullopt;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '[';
    for (const std::string& argument : c.arguments)
        *out << " '" << argument << '\'';
    *out << " ]";
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheActionAndValues)
{
    const ParseCase& c = GetParam();
    std::vector<std::string> arguments{"QDM2600_BEX_CAN_Utility"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Run) {
        EXPECT_EQ(line.bus, c.bus);
        EXPECT_EQ(line.record, c.record);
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
        ParseCase{{"--bus"}, Action::Error, std::nullopt, "option '--bus' needs a value"},
        ParseCase{{"--bus", "sim", "--version"}, Action::Version, std::nullopt, ""},
        ParseCase{{"--version", "--no-such-option"}, Action::Version, std::nullopt, ""},
        ParseCase{{"--no-such-option", "--version"}, Action::Error, std::nullopt, "unknown option '--no-such-option'"},
        ParseCase{{"-x"}, Action::Error, std::nullopt, "unknown option '-x'"},
        ParseCase{{"--help=yes"}, Action::Error, std::nullopt, "unknown option '--help=yes'"},
        ParseCase{{"file.txt"}, Action::Error, std::nullopt, "unexpected argument 'file.txt'"},
        ParseCase{{"-"}, Action::Error, std::nullopt, "unexpected argument '-'"},
        ParseCase{{"--"}, Action::Run, std::nullopt, ""},
        ParseCase{{"--", "--help"}, Action::Error, std::nullopt, "unexpected argument '--help'"},
        // Qt's own options are left for Qt, with their values.
        ParseCase{{"-platform", "offscreen", "--bus", "sim"}, Action::Run, "sim", ""},
        ParseCase{{"--style", "Fusion", "-reverse"}, Action::Run, std::nullopt, ""},
        ParseCase{{"-style", "--version"}, Action::Run, std::nullopt, ""}, // "--version" is the style
        ParseCase{{"-platform"}, Action::Error, std::nullopt, "option '-platform' needs a value"},
        ParseCase{{"--record", "x.log"}, Action::Run, std::nullopt, "", "x.log"},
        ParseCase{{"--record=-", "--bus", "sim"}, Action::Run, "sim", "", "-"},
        ParseCase{{"--record", "a.log", "--record=b.log"}, Action::Run, std::nullopt, "", "b.log"},
        ParseCase{{"--record="}, Action::Error, std::nullopt, "option '--record' needs a file name"},
        ParseCase{{"--record"}, Action::Error, std::nullopt, "option '--record' needs a value"}));

// --bus reaches the adapter library over a QDM2600_BEX_CAN_BUS the environment set.
class BusOptionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CAN_Disconnect();
    }
    static int ConnectWith(const std::vector<std::string>& arguments)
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

// --- the program itself ------------------------------------------------------------------------

struct ProgramCase {
    std::vector<std::string> arguments;
    int exitStatus;
    bool toStandardOutput; // else standard error, and nothing on standard output
    std::string firstLine;
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    PrintTo(ParseCase{c.arguments, Action::Run, std::nullopt, ""}, out);
}

class ProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// Qt is told to use the X11 platform and there is no display: a program that created its
// application object here would end with Qt's "could not connect to display" abort instead.
TEST_P(ProgramTest, ExitsWithItsStatusAndFirstLineAndNoWindow)
{
    const ProgramCase& c = GetParam();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    QStringList arguments;
    for (const std::string& argument : c.arguments)
        arguments << QString::fromStdString(argument);
    program.start(QStringLiteral(UTILITY_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForFinished(60'000)); // a hang guard only
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.exitStatus);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    const QString& shown = c.toStandardOutput ? out : err;
    EXPECT_EQ(shown.section(QLatin1Char('\n'), 0, 0).toStdString(), c.firstLine);
    if (c.toStandardOutput) {
        EXPECT_EQ(err, QString());
    } else {
        EXPECT_EQ(out, QString());
        EXPECT_EQ(err.section(QLatin1Char('\n'), 1, 1).toStdString(), "Usage: QDM2600_BEX_CAN_Utility [OPTION]...")
            << "the usage follows the error";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentLists, ProgramTest,
    ::testing::Values(
        ProgramCase{{"--help"}, 0, true, "Usage: QDM2600_BEX_CAN_Utility [OPTION]..."},
        ProgramCase{{"-h"}, 0, true, "Usage: QDM2600_BEX_CAN_Utility [OPTION]..."},
        ProgramCase{{"--version"}, 0, true, "QDM2600_BEX_CAN_Utility 1.0.0.1"},
        ProgramCase{{"--bus", "sim", "--version"}, 0, true, "QDM2600_BEX_CAN_Utility 1.0.0.1"},
        ProgramCase{{"--no-such-option"}, 2, false, "QDM2600_BEX_CAN_Utility: unknown option '--no-such-option'"},
        ProgramCase{{"--bus"}, 2, false, "QDM2600_BEX_CAN_Utility: option '--bus' needs a value"},
        ProgramCase{{"extra"}, 2, false, "QDM2600_BEX_CAN_Utility: unexpected argument 'extra'"}));

} // namespace
