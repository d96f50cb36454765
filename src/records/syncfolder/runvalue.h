#ifndef RUNVALUE_H
#define RUNVALUE_H

#include <atomic>

// A run-state value of a sync folder: written by the sync thread, read by
// the main window's painting on the GUI thread. Each read and write is
// atomic, so the window never sees a torn value; it reads like a plain
// value and copies by value (the copy constructor of a folder copies them).
template <typename T>
class RunValue
{
public:
    RunValue(T value = T()) : m_value(value) {}
    RunValue(const RunValue& other) : m_value(other.load()) {}
    RunValue& operator=(const RunValue& other)
    {
        m_value.store(other.load());
        return *this;
    }
    RunValue& operator=(T value)
    {
        m_value.store(value);
        return *this;
    }

    T load() const { return m_value.load(); }
    operator T() const { return m_value.load(); }

    T operator++() { return m_value.fetch_add(1) + 1; }
    T operator--() { return m_value.fetch_sub(1) - 1; }
    T operator+=(T n) { return m_value.fetch_add(n) + n; }
    T operator-=(T n) { return m_value.fetch_sub(n) - n; }

private:
    std::atomic<T> m_value;
};

#endif // RUNVALUE_H
