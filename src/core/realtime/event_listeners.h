#pragma once

// How consumers register with a feature's event dispatcher, the one consumer of its event socket: a
// consumer adds a listener and holds the Registration for as long as it wants the events.

#include <QList>

#include <functional>
#include <memory>

namespace velmora::realtime {

// A consumer's place with a dispatcher: the listener goes when this is cancelled or destroyed. Outliving
// the dispatcher is harmless.
class Registration
{
public:
    Registration() = default;
    explicit Registration(std::function<void()> cancel);
    Registration(Registration &&other) noexcept;
    Registration &operator=(Registration &&other) noexcept;
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
    ~Registration();

    void cancel();
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// The listeners of one kind of event, called in the order they were added.
template<typename Event>
class EventListeners
{
public:
    using Listener = std::function<void(const Event &)>;

    EventListeners() = default;
    EventListeners(const EventListeners &) = delete;
    EventListeners &operator=(const EventListeners &) = delete;

    [[nodiscard]] Registration add(Listener listener)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
        m_entries->append(entry);
        return Registration([entries = std::weak_ptr<QList<EntryPtr>>(m_entries), weakEntry = std::weak_ptr<Entry>(entry)] {
            const auto list = entries.lock();
            const auto removed = weakEntry.lock();
            if (!list || !removed)
                return;
            removed->listener = nullptr;
            list->removeOne(removed);
        });
    }

    // Calls the listeners registered when the call starts; one cancelled meanwhile (by an earlier
    // listener, say) is skipped, one added meanwhile hears the next event.
    void notify(const Event &event) const
    {
        const QList<EntryPtr> current = *m_entries;
        for (const EntryPtr &entry : current) {
            // A copy: the listener may cancel its own registration while it runs.
            if (const Listener listener = entry->listener)
                listener(event);
        }
    }

    qsizetype size() const { return m_entries->size(); }

private:
    struct Entry
    {
        Listener listener;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    std::shared_ptr<QList<EntryPtr>> m_entries = std::make_shared<QList<EntryPtr>>();
};

} // namespace velmora::realtime
