#pragma once
// The bounded, in-order prefetch window shared by the run's two pools (the
// subfolder lister and the row pipeline's listing stage): items numbered 0,
// 1, ... are started by workers in order, never more than a limit past the
// one the caller takes next, and taken back by the caller in order, so that
// memory stays bounded however far the work could run ahead.
//
// Not locked itself: it lives under its pool's mutex, and every call is made
// with that mutex held. References to slots stay valid until PopFront drops
// them (a deque keeps its elements in place when it grows at the back), so a
// worker fills its slot with the mutex released.
#include <cstddef>
#include <deque>

namespace kelvane {

template <class Slot>
class InOrderWindow {
public:
    explicit InOrderWindow(std::size_t limit) : m_limit(limit) {}

    std::size_t Limit() const { return m_limit; }
    // The index the caller takes next.
    std::size_t First() const { return m_first; }
    // The index a worker starts next.
    std::size_t Next() const { return m_next; }
    // Whether item Next() may start: it is one of the `available` items
    // known so far and inside the window.
    bool CanStart(std::size_t available) const {
        return m_next < available && m_next < m_first + m_limit;
    }
    // Claims item Next() for a worker.
    std::size_t Start() { return m_next++; }
    bool Started(std::size_t index) const { return index < m_next; }

    // The slot of an item not yet taken (made on first use).
    Slot& At(std::size_t index) {
        while (m_first + m_slots.size() <= index) m_slots.emplace_back();
        return m_slots[index - m_first];
    }
    // The caller is done with item First(): its slot goes, the window moves.
    void PopFront() {
        if (!m_slots.empty()) m_slots.pop_front();
        ++m_first;
        if (m_next < m_first) m_next = m_first;
    }

private:
    const std::size_t m_limit;
    std::deque<Slot> m_slots;  // items m_first, m_first + 1, ...
    std::size_t m_first = 0;
    std::size_t m_next = 0;
};

}  // namespace kelvane
