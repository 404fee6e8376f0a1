// Driving the real program under Wine from outside: started in its folder, its windows found by
// process, its log read and its buttons clicked by control ID.
#pragma once

#include "res/resource.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

template <typename Predicate>
inline bool WaitFor(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A control's text in another process: asked of the control itself (GetWindowText gives only a
// caption there), in UTF-16 as Wine passes it between processes; every character here is Latin-1.
inline std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text != L'\0'; ++text)
        narrow.push_back(*text < 256 ? static_cast<char>(*text) : '?');
    return narrow;
}

inline std::string Text(HWND window)
{
    wchar_t text[512] = {};
    SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return Narrow(text);
}

inline bool IsDialog(HWND window)
{
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return std::string(name) == "#32770";
}

struct Search {
    DWORD process;
    bool wantLog; // the main window (it has the log), or a box without it
    HWND found = nullptr;
};

inline BOOL CALLBACK Visit(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The version box shows while the main window is still hidden (it is shown after initialising).
    if (process != search.process || !IsDialog(window) || (!search.wantLog && !IsWindowVisible(window)))
        return TRUE;
    if ((GetDlgItem(window, IDC_LIST_LOG) != nullptr) == search.wantLog) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::string& directory, const std::string& arguments = "")
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + program + "\" " + arguments;
        m_started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   directory.c_str(), &startup, &m_process) != FALSE;
    }
    ~RunningProgram()
    {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }

    bool Started() const { return m_started; }
    HWND Find(bool mainWindow) const
    {
        Search search{m_process.dwProcessId, mainWindow};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND WaitForWindow(bool mainWindow) const
    {
        HWND window = nullptr;
        WaitFor([&] { return (window = Find(mainWindow)) != nullptr; });
        return window;
    }
    std::vector<std::string> Log(HWND main) const
    {
        const HWND list = GetDlgItem(main, IDC_LIST_LOG);
        std::vector<std::string> lines;
        const auto count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t line[512] = {};
            if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 512)
                SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
            lines.push_back(Narrow(line));
        }
        return lines;
    }
    bool LogHas(HWND main, const std::string& part) const
    {
        for (const std::string& line : Log(main)) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // As a click on the push button: posted, so a box it opens blocks nobody here.
    static void Click(HWND main, int id)
    {
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
    }
    std::optional<DWORD> WaitForExit() const
    {
        if (WaitForSingleObject(m_process.hProcess, 20000) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(m_process.hProcess, &status);
        return status;
    }

private:
    bool m_started = false;
    PROCESS_INFORMATION m_process{};
};

inline std::string DirectoryOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }
