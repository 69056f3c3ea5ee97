#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// Removes its listener when it goes away, so a callback never outlives the object it is bound to.
class Subscription final
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe)
        : _unsubscribe(std::move(unsubscribe))
    { }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept
        : _unsubscribe(std::exchange(other._unsubscribe, nullptr))
    { }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            _unsubscribe = std::exchange(other._unsubscribe, nullptr);
        }
        return *this;
    }
    ~Subscription() { reset(); }

    void reset()
    {
        if (auto unsubscribe = std::exchange(_unsubscribe, nullptr))
            unsubscribe();
    }
    bool active() const { return static_cast<bool>(_unsubscribe); }

private:
    std::function<void()> _unsubscribe;
};

class ListenerListChanged : public std::logic_error
{
public:
    ListenerListChanged()
        : std::logic_error("The listener list changed while its listeners were being run")
    { }
};

// Callbacks run in the order they were added. The list may outlive or be outlived by its
// subscriptions in any order.
template<typename... Args> class ListenerList final
{
public:
    using Callback = std::function<void(Args...)>;

    [[nodiscard]] Subscription add(Callback callback)
    {
        const int key = _state->nextKey++;
        _state->callbacks.emplace(key, std::move(callback));
        ++_state->revision;
        return Subscription([weak = std::weak_ptr<State>(_state), key] {
            if (auto state = weak.lock()) {
                if (state->callbacks.erase(key) > 0)
                    ++state->revision;
            }
        });
    }

    // Lenient: a listener may add or remove listeners; removed ones are skipped.
    void notify(Args... args) const
    {
        auto state = _state;
        std::vector<int> keys;
        keys.reserve(state->callbacks.size());
        for (const auto& [key, callback] : state->callbacks)
            keys.push_back(key);
        for (int key : keys) {
            auto it = state->callbacks.find(key);
            if (it == state->callbacks.end())
                continue;
            auto callback = it->second;
            callback(args...);
        }
    }

    // Strict: a change of the list while it runs stops the run with ListenerListChanged.
    void notifyStrict(Args... args) const
    {
        auto state = _state;
        const auto revision = state->revision;
        std::vector<Callback> callbacks;
        callbacks.reserve(state->callbacks.size());
        for (const auto& [key, callback] : state->callbacks)
            callbacks.push_back(callback);
        for (auto& callback : callbacks) {
            if (state->revision != revision)
                throw ListenerListChanged();
            callback(args...);
        }
        if (state->revision != revision)
            throw ListenerListChanged();
    }

    std::size_t size() const { return _state->callbacks.size(); }

private:
    struct State
    {
        std::map<int, Callback> callbacks;
        int nextKey = 0;
        quint64 revision = 0;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
