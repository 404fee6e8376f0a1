// A list of recorded calls that another thread may append to while the test reads it.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

template <typename T>
class RecordList {
public:
    void push_back(T value)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(value));
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }
    bool empty() const { return size() == 0; }
    // Copies: the list may grow meanwhile.
    T back() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.back();
    }
    std::vector<T> Items() const
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};
