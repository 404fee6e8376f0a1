// The DLL's slcan transport under Wine on COM5, which Wine maps to the pty of the device emulator
// (tests/adapterlib/programs/slcan_emulator.cpp, a Linux program) that with_slcan_emulator.sh runs
// beside this program. The emulator writes every command it hears into the file named by
// QDM2600_BEX_CAN_TEST_SLCAN_HEARD and follows the commands added to the file named by
// QDM2600_BEX_CAN_TEST_SLCAN_COMMANDS. With the utility built, the real program runs on it too.
#include "adapter/QDM2600_BEX_CAN.h"
#ifdef UTILITY_PROGRAM
#include "tests/windows/RunningProgram.h"
#endif

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Data is zeroed first, so bytes the list leaves out read as 0. The DLC is passed apart from the
// data because a remote frame has a length but no bytes: an empty list with dlc 2 is the frame
// sent below as "r7FF2". The list must fit in Data, as its length is not checked here.
CAN_Message Frame(std::uint32_t id, std::uint16_t ide, std::uint16_t rtr, std::initializer_list<std::uint8_t> data,
                  std::uint16_t dlc)
{
    CAN_Message message{};
    message.ID = id;
    message.IDE = ide;
    message.RTR = rtr;
    message.DLC = dlc;
    std::size_t i = 0;
    for (const std::uint8_t byte : data)
        message.Data[i++] = byte;
    return message;
}

// The DLC is the number of bytes listed, so an empty list makes a valid data frame of length 0
// ("t0000" below).
CAN_Message DataFrame(std::uint32_t id, std::uint16_t ide, std::initializer_list<std::uint8_t> data)
{
    return Frame(id, ide, 0, data, static_cast<std::uint16_t>(data.size()));
}

bool SameFrame(const CAN_Message& a, const CAN_Message& b)
{
    if (a.ID != b.ID || a.IDE != b.IDE || a.RTR != b.RTR || a.DLC != b.DLC)
        return false;
    // Bytes past the DLC are not compared, nor is any byte of a remote frame: "r4564" has DLC 4
    // but carries no data, so what Data holds then does not matter.
    for (int i = 0; i < (a.RTR ? 0 : a.DLC); ++i)
        if (a.Data[i] != b.Data[i])
            return false;
    return true;
}

// For failure messages: shows all eight data bytes whatever the DLC, so stray ones are visible
// too. With an eight-digit ID and one-digit fields the text takes 48 of the 64 characters.
std::string Shown(const CAN_Message& m)
{
    char text[64];
    std::snprintf(text, sizeof text, "%X ide %d rtr %d dlc %d data %02X%02X%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(m.ID), m.IDE, m.RTR, m.DLC, m.Data[0], m.Data[1], m.Data[2], m.Data[3], m.Data[4],
                  m.Data[5], m.Data[6], m.Data[7]);
    return text;
}

// The tests check the wire through the emulator's two files. What it heard may already hold
// earlier commands, so a test notes the number of lines before it acts and then looks only past
// them.
class SlcanOnCom5 : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* heard = std::getenv("QDM2600_BEX_CAN_TEST_SLCAN_HEARD");
        const char* commands = std::getenv("QDM2600_BEX_CAN_TEST_SLCAN_COMMANDS");
        if (heard == nullptr || commands == nullptr)
            GTEST_SKIP() << "QDM2600_BEX_CAN_TEST_SLCAN_HEARD or _COMMANDS is unset: no device emulator on COM5 "
                            "(tests/windows/slcan/with_slcan_emulator.sh runs one beside this program)";
        heardFile = heard;
        commandsFile = commands;
        // CAN_Connect is given only a channel, so the bus is named here, before the test body
        // runs.
        _putenv_s("QDM2600_BEX_CAN_BUS", "slcan:COM5");
    }
    // An ASSERT that fails leaves the test body early, so the channel is closed here too. This
    // also runs after a skip and after a test that has already disconnected, so the result is not
    // checked.
    void TearDown() override { CAN_Disconnect(); }

    std::vector<std::string> Heard() const
    {
        // Opened anew on each call, so it shows what the emulator has added since; a file that
        // cannot be opened gives no lines.
        std::ifstream file(heardFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits until the emulator heard `command` after the first `skip` commands.
    bool AwaitHeard(const std::string& command, std::size_t skip = 0) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto lines = Heard();
            for (std::size_t i = skip; i < lines.size(); ++i)
                if (lines[i] == command)
                    return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The emulator sends the line as the device's.
    void Put(const std::string& line) const { std::ofstream(commandsFile, std::ios::app) << "put " << line << "\n"; }

    std::string heardFile;
    std::string commandsFile;
};

TEST_F(SlcanOnCom5, ConnectOpensTheChannelAndFramesCrossBothWays)
{
    ASSERT_EQ(CAN_Connect(kChannelCan1), 1) << "slcan:COM5";
    const auto commands = Heard();
    // Keeps end() - 3 below within the list. Only the last three commands count, whatever was
    // heard before them, and they are read without waiting.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()), (std::vector<std::string>{"X1", "S5", "O"}));
    std::uint8_t version = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&version), 1);
    EXPECT_EQ(version, 23) << "the emulator answers V1023";

    // The letter gives the kind of frame, then come the ID in hex (three digits, or eight after
    // "T"), the DLC and the data: 0x123 with four bytes is "t", "123", "4", "DEADBEEF".
    const std::pair<CAN_Message, const char*> sends[] = {
        {DataFrame(0x123, 0, {0xDE, 0xAD, 0xBE, 0xEF}), "t1234DEADBEEF"},
        {DataFrame(0x1ABCDEF0, 1, {1, 2, 3, 4, 5, 6, 7, 8}), "T1ABCDEF080102030405060708"},
        {Frame(0x7FF, 0, 1, {}, 2), "r7FF2"},
        {DataFrame(0x000, 0, {}), "t0000"},
    };
    for (const auto& [frame, command] : sends) {
        const std::size_t before = Heard().size();
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1) << command;
        EXPECT_TRUE(AwaitHeard(command, before)) << command;
    }

    const std::pair<const char*, CAN_Message> receives[] = {
        {"t3212A1B2", DataFrame(0x321, 0, {0xA1, 0xB2})},
        {"T1FFFFFFF1FF", DataFrame(0x1FFFFFFF, 1, {0xFF})},
        {"r4564", Frame(0x456, 0, 1, {}, 4)},
        {"t7E080807060504030201", DataFrame(0x7E0, 0, {8, 7, 6, 5, 4, 3, 2, 1})},
    };
    // All lines are put before the first is read, so the frames must also come out in the order
    // they went in.
    for (const auto& [line, expected] : receives)
        Put(line);
    for (const auto& [line, expected] : receives) {
        CAN_Message received{};
        bool got = false;
        // A call may return before a frame has come, so it is repeated, up to 100 times.
        for (int tries = 0; tries < 100 && !got; ++tries)
            got = CAN_Receive_Block(&received) == 1;
        ASSERT_TRUE(got) << line;
        EXPECT_TRUE(SameFrame(received, expected)) << line << ": " << Shown(received);
    }

    const std::size_t before = Heard().size();
    EXPECT_EQ(CAN_Disconnect(), 1);
    EXPECT_TRUE(AwaitHeard("C", before)) << "the channel closed";
}

#ifdef UTILITY_PROGRAM
std::string LogText(const RunningProgram& program, HWND main)
{
    std::string text = "the log:";
    for (const std::string& line : program.Log(main))
        text += "\n  " + line;
    return text;
}

// The channel is opened by the program's own process; this one makes no CAN_Connect call here and
// watches only the window and the emulator's file.
TEST_F(SlcanOnCom5, TheProgramShowsTheDevicesFrameAndItsSendReachesTheDevice)
{
    const std::size_t before = Heard().size();
    RunningProgram program(UTILITY_PROGRAM, DirectoryOf(UTILITY_PROGRAM), "--bus slcan:COM5");
    ASSERT_TRUE(program.Started()) << "error " << GetLastError();
    const HWND main = program.WaitForWindow(true);
    ASSERT_NE(main, nullptr) << "no main window";
    RunningProgram::Click(main, IDC_BUTTON_OPEN);
    ASSERT_TRUE(AwaitHeard("O", before)) << "the program opened no channel";
    // The emulator can hear "O" before the window has finished opening, so the frame is put only
    // once Close can be clicked.
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_BUTTON_CLOSE)) != FALSE; }));
    Put("t3212A1B2");
    EXPECT_TRUE(WaitFor([&] { return program.LogHas(main, "<== ID:0x321 IDE:0 RTR:0 DLC:2 DATA: 0xA1 0xB2 "); }))
        << "the device's frame in the log";
    // Counted before the click, which is only posted: the command may be heard at any time after
    // it.
    const std::size_t beforeSend = Heard().size();
    RunningProgram::Click(main, IDC_BUTTON_SEND);
    EXPECT_TRUE(AwaitHeard("t7FF819203A4B5C6D7E8F", beforeSend)) << "the program's default frame at the device";
    EXPECT_TRUE(WaitFor([&] { return program.LogHas(main, "==> ID:0x7FF IDE:0 RTR:0 DLC:8 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "); }))
        << LogText(program, main);
    const std::size_t beforeClose = Heard().size();
    RunningProgram::Click(main, IDC_BUTTON_CLOSE);
    EXPECT_TRUE(AwaitHeard("C", beforeClose)) << "Close closes the device's channel";
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}
#endif

} // namespace
