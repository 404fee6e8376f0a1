// The real window (a Qt application object: the library's bus thread is a QThread) on
// qt:virtualcan with a plain C program on the library (no application object: a private one) in
// another process on the same bus, exchanging frames both ways.
#include "res/resource.h"
#include "tests/adapterlib/support/posix/ChildProcess.h"
#include "tests/adapterlib/support/posix/ReservedPort.h"
#include "tests/support/LibraryWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

using QtVirtualCanWindowTest = LibraryWindowFixture;

TEST_F(QtVirtualCanWindowTest, WindowAndCProgramSeeEachOthersFrames)
{
    const ReservedPort port;
    ASSERT_NE(port.number(), 0);
    const std::string bus = "qt:virtualcan:tcp://127.0.0.1:" + std::to_string(port.number()) + "/can0";
    // The C program connects first and hosts the bus.
    ChildProcess client({ChildProcess::buildDirectory() + "bus_client", "4"}, {"QDM2600_BEX_CAN_BUS=" + bus});
    ASSERT_EQ(client.readLine(10s), "connected 1");

    ASSERT_NO_FATAL_FAILURE(Open(bus));

    // The window's frame, as its log shows it, reaches the program (which also shows that the
    // bus has registered the window).
    window->Command(IDC_BUTTON_SEND);
    static const QRegularExpression sentLine(
        QStringLiteral("==> ID:0x([0-9A-F]+) IDE:(\\d) RTR:(\\d) DLC:(\\d) DATA: ((?:0x[0-9A-F]{2} ){8})"));
    const auto sent = sentLine.match(LastLogLine());
    ASSERT_TRUE(sent.hasMatch()) << LastLogLine().toStdString();
    ASSERT_TRUE(client.writeLine("recv 100"));
    const auto heard = client.readLine(20s);
    ASSERT_TRUE(heard);
    const QString data = sent.captured(5).remove(QStringLiteral("0x")).remove(QLatin1Char(' '));
    const int dlc = sent.captured(4).toInt();
    const QString expected = QStringLiteral("frame %1 %2 %3 %4 %5")
                                 .arg(sent.captured(1), sent.captured(2), sent.captured(3), sent.captured(4),
                                      data.left(2 * dlc) + QString(16 - 2 * dlc, QLatin1Char('0')));
    EXPECT_EQ(QString::fromStdString(*heard), expected);

    ASSERT_TRUE(client.writeLine("send 1ABCDEF0 1 0 8 8877665544332211"));
    ASSERT_TRUE(client.readLine(10s));
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return LastLogLine().contains(
            QStringLiteral("<== ID:0x1ABCDEF0 IDE:1 RTR:0 DLC:8 DATA: 0x88 0x77 0x66 0x55 0x44 0x33 0x22 0x11"));
    })) << LastLogLine().toStdString();

    window->Command(IDC_BUTTON_CLOSE);
    ASSERT_TRUE(client.writeLine("quit"));
    EXPECT_EQ(client.waitForExit(10s), 0);
}

} // namespace
