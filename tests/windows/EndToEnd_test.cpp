// The real program under Wine, driven from outside through its controls by ID: on our DLL (the
// simulated adapter) Open shows the peer's frames, Send ours, Close closes; on another DLL of the
// same name that reports version 1.0 (tests/windows/version10_adapter.c) the program binds it by
// name, logs "DLL ver 1.0" and shows the version box.
#include "adapter/PrintableText.h"
#include "res/resource.h"
#include "tests/windows/RunningProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string TemporaryFile(const std::string& name)
{
    char temporary[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temporary);
    return std::string(temporary) + "qdm2600-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// What the program writes to the standard output and error it is given, and its exit status. A
// program that has not ended within 20 s (one that opened its window) is ended, with status 1.
struct ProgramOutput {
    std::string text;
    DWORD status = 0;
};

// The standard output the program is given: the pipe its error goes to too, or one that takes no
// writes (the read end of another pipe).
enum class StandardOutput { Written, Unwritable };

ProgramOutput OutputOf(const std::string& arguments, StandardOutput given = StandardOutput::Written)
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return {};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE unwritable = nullptr;
    HANDLE unwritableWriteEnd = nullptr;
    if (given == StandardOutput::Unwritable && !CreatePipe(&unwritable, &unwritableWriteEnd, &inherited, 0))
        return {};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = given == StandardOutput::Unwritable ? unwritable : writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" UTILITY_PROGRAM "\" " + arguments;
    const bool started = CreateProcessA(UTILITY_PROGRAM, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process) != FALSE;
    CloseHandle(writeEnd); // the child holds the only write end: reading ends when it exits
    ProgramOutput output;
    std::thread reader([&] {
        char buffer[4096];
        DWORD read = 0;
        while (started && ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            output.text.append(buffer, read);
    });
    if (started) {
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &output.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    reader.join();
    CloseHandle(readEnd);
    if (given == StandardOutput::Unwritable) {
        CloseHandle(unwritable);
        CloseHandle(unwritableWriteEnd);
    }
    return output;
}

// The usage names the Windows library and no Qt option; the rest is the Linux program's text.
TEST(EndToEnd, HelpNamesTheDllAndNoQtOption)
{
    const ProgramOutput help = OutputOf("--help");
    EXPECT_EQ(help.status, 0u);
    EXPECT_NE(help.text.find("Usage: QDM2600_BEX_CAN_Utility [OPTION]..."), std::string::npos) << help.text;
    EXPECT_NE(help.text.find("through its library, QDM2600_BEX_CAN.dll, in one window."), std::string::npos) << help.text;
    EXPECT_NE(help.text.find("--record FILE"), std::string::npos) << help.text;
    EXPECT_NE(help.text.find("Other arguments are ignored."), std::string::npos) << help.text;
    for (const char* linuxOnly : {".so", "Qt", "-platform", "-style"})
        EXPECT_EQ(help.text.find(linuxOnly), std::string::npos) << linuxOnly << " in:\n" << help.text;
}

// A standard output that takes no writes fails --help and --version, with the reason on the
// standard error, as on Linux: a script that asked for the text learns it got none.
TEST(EndToEnd, HelpAndVersionFailWhenTheirOutputCannotBeWritten)
{
    for (const char* option : {"--help", "--version"}) {
        const ProgramOutput output = OutputOf(option, StandardOutput::Unwritable);
        EXPECT_EQ(output.status, 1u) << option;
        EXPECT_EQ(output.text.rfind("QDM2600_BEX_CAN_Utility: write error: ", 0), 0u)
            << option << ":\n" << output.text;
        EXPECT_EQ(output.text.find("Usage:"), std::string::npos) << option << ":\n" << output.text;
    }
}

// Qt's options are none of the Windows program's: where the Linux one takes "--version" as the
// value of "-platform", this one ignores "-platform" and answers --version.
TEST(EndToEnd, QtOptionsAreOrdinaryArgumentsOnWindows)
{
    ProgramOutput version = OutputOf("-platform --version");
    std::erase(version.text, '\r'); // the runtime's text mode
    EXPECT_EQ(version.status, 0u);
    EXPECT_EQ(version.text, "QDM2600_BEX_CAN_Utility 1.0.0.1\n");
}

TEST(EndToEnd, OnOurDllOpenShowsThePeersFramesSendOursAndCloseCloses)
{
    // --bus and --record as on Linux: the frames the log shows are in the record too, and a record
    // kept from an earlier run is replaced. While this one writes it, another is refused.
    const std::string record = TemporaryFile("record.log");
    std::ofstream(record) << "(1600000000.000000) can0 12345678#0011223344556677 R\nan earlier record\n";
    RunningProgram program(UTILITY_PROGRAM, DirectoryOf(UTILITY_PROGRAM), "--bus sim --record \"" + record + "\"");
    ASSERT_TRUE(program.Started()) << "error " << GetLastError();
    const HWND main = program.WaitForWindow(true);
    ASSERT_NE(main, nullptr) << "no main window";
    ProgramOutput second = OutputOf("--bus sim --record \"" + record + "\"");
    std::erase(second.text, '\r');
    EXPECT_EQ(second.status, 1u);
    EXPECT_EQ(second.text, "QDM2600_BEX_CAN_Utility: cannot write the traffic record to \"" + printableText(record, 4096) +
                               "\": another program has it open, such as another instance of this one recording to it\n");
    ASSERT_TRUE(WaitFor([&] { return !program.Log(main).empty(); }));
    EXPECT_EQ(program.Log(main).front(), "DLL ver 1.3");
    EXPECT_EQ(program.Find(false), nullptr) << "no version box for 1.3";

    RunningProgram::Click(main, IDC_BUTTON_OPEN);
    EXPECT_TRUE(WaitFor([&] { return program.LogHas(main, "<=="); })) << "the peer's heartbeat";
    EXPECT_FALSE(Text(GetDlgItem(main, IDC_EDIT_FW_VERSION)).empty());
    RunningProgram::Click(main, IDC_BUTTON_SEND);
    EXPECT_TRUE(WaitFor([&] { return program.LogHas(main, "==>"); }));
    RunningProgram::Click(main, IDC_BUTTON_CLOSE);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_BUTTON_OPEN)) != FALSE; }));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(GetDlgItem(main, IDC_BUTTON_CLOSE)); }));

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));

    std::ifstream file(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    file.close();
    DeleteFileA(record.c_str());
    ASSERT_GE(lines.size(), 2u) << "the heartbeat received and the frame sent";
    for (const std::string& line : lines) {
        EXPECT_EQ(line.front(), '(') << line;
        EXPECT_NE(line.find(") can0 "), std::string::npos) << line;
    }
    const auto sent = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" can0 7FF#1920") != std::string::npos && line.ends_with(" T");
    });
    EXPECT_NE(sent, lines.end()) << "the frame Send sent";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.ends_with(" R"); }),
              static_cast<std::ptrdiff_t>(lines.size()) - 1)
        << "the rest received";
}

// Told to end while frames come in (WM_CLOSE: the close button, Alt+F4, taskkill without /F), the
// program ends as Close would, and its record holds every frame the window had counted.
TEST(EndToEnd, ClosingTheWindowWhileOpenWritesOutTheRecord)
{
    const std::string record = TemporaryFile("closed-while-open.log");
    RunningProgram program(UTILITY_PROGRAM, DirectoryOf(UTILITY_PROGRAM), "--bus sim:load=50 --record \"" + record + "\"");
    ASSERT_TRUE(program.Started()) << "error " << GetLastError();
    const HWND main = program.WaitForWindow(true);
    ASSERT_NE(main, nullptr) << "no main window";
    RunningProgram::Click(main, IDC_BUTTON_OPEN);
    unsigned long long counted = 0;
    ASSERT_TRUE(WaitFor([&] {
        counted = std::strtoull(Text(GetDlgItem(main, IDC_EDIT_TOTAL_RECEIVE)).c_str(), nullptr, 10);
        return counted >= 200;
    }));

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
    std::ifstream file(record);
    unsigned long long lines = 0;
    for (std::string line; std::getline(file, line);)
        lines += line.find(") can0 ") != std::string::npos ? 1 : 0;
    file.close();
    DeleteFileA(record.c_str());
    EXPECT_GE(lines, counted);
}

TEST(EndToEnd, AnotherDllOfTheSameNameIsBoundByNameAndItsVersionChecked)
{
    // The program beside the other DLL, in a folder of their own: the loader takes the program's folder first.
    char temporary[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temporary);
    const std::string folder = std::string(temporary) + "qdm2600-version10-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string program = folder + "\\QDM2600_BEX_CAN_Utility.exe";
    const std::string calls = folder + "\\calls.log";
    ASSERT_TRUE(CopyFileA(UTILITY_PROGRAM, program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(VERSION10_DLL, (folder + "\\QDM2600_BEX_CAN.dll").c_str(), FALSE));
    _putenv_s("QDM2600_BEX_CAN_TEST_LOG", calls.c_str());
    {
        RunningProgram running(program, folder);
        ASSERT_TRUE(running.Started());
        const HWND box = running.WaitForWindow(false);
        ASSERT_NE(box, nullptr) << "no version box";
        char caption[64] = {};
        GetWindowTextA(box, caption, sizeof caption);
        EXPECT_STREQ(caption, "QDM2600_BEX_CAN_Utility");
        bool textFound = false;
        bool iconFound = false;
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            textFound |= Text(child) == "Version of QDM2600_BEX_CAN.dll must be 1.3!!!";
            iconFound |= (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && SendMessageA(child, STM_GETICON, 0, 0) != 0;
        }
        EXPECT_TRUE(textFound);
        EXPECT_FALSE(iconFound) << "the box has no icon";
        EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "OK only";
        const HWND main = running.Find(true);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(GetWindow(box, GW_OWNER), main);
        EXPECT_EQ(running.Log(main), std::vector<std::string>{"DLL ver 1.0"});

        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return running.Find(false) == nullptr; }));
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(running.WaitForExit(), std::optional<DWORD>(0));
    }
    _putenv_s("QDM2600_BEX_CAN_TEST_LOG", "");
    std::ifstream log(calls);
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, "CAN_Get_DLL_Version") << "the program called the other DLL";
}

} // namespace
