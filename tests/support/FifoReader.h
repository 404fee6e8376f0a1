// A FIFO with a reader that is there from the start and reads only when told to: a reader of the
// traffic record that stalls, then takes everything.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoReader {
public:
    explicit FifoReader(const std::string& fifoPath) : m_path(fifoPath)
    {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(m_fd, 0);
    }
    ~FifoReader()
    {
        if (m_reading.joinable())
            m_reading.join();
        ::close(m_fd);
    }
    // Reads everything until the writer closes its end.
    void StartReading()
    {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        m_reading = std::thread([this] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) != 0;) {
                if (n > 0)
                    m_text.append(buffer, static_cast<std::size_t>(n));
                else if (errno != EINTR && errno != EAGAIN)
                    break;
            }
        });
    }
    // What was read, once the writer closed its end.
    std::string Text()
    {
        if (m_reading.joinable())
            m_reading.join();
        return m_text;
    }

private:
    std::string m_path;
    int m_fd = -1;
    std::thread m_reading;
    std::string m_text;
};
