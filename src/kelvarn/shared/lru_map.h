#pragma once
// A bounded map ordered from least to most recently used, for the image loader's memory caches.

#include <cstddef>
#include <iterator>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace kelvarn::shared::remote_images {

template <class Key, class Value> class LruMap
{
public:
    explicit LruMap(std::size_t bound) : bound_(bound) {}

    // The value under key, made the most recently used; nullptr when absent.
    Value* get(const Key& key)
    {
        auto found = index_.find(key);
        if (found == index_.end())
            return nullptr;
        order_.splice(order_.end(), order_, found->second);
        return &found->second->second;
    }

    // Stores at the most recent end, then drops least recently used entries beyond the bound.
    void put(const Key& key, Value value)
    {
        if (auto found = index_.find(key); found != index_.end()) {
            found->second->second = std::move(value);
            order_.splice(order_.end(), order_, found->second);
        } else {
            order_.emplace_back(key, std::move(value));
            index_.emplace(key, std::prev(order_.end()));
        }
        while (order_.size() > bound_) {
            index_.erase(order_.front().first);
            order_.pop_front();
        }
    }

    bool contains(const Key& key) const { return index_.count(key) != 0; }
    std::size_t size() const { return order_.size(); }

    // Keys from least to most recently used.
    std::vector<Key> keys() const
    {
        std::vector<Key> out;
        out.reserve(order_.size());
        for (const auto& entry : order_)
            out.push_back(entry.first);
        return out;
    }

private:
    using Entries = std::list<std::pair<Key, Value>>;
    std::size_t bound_;
    Entries order_;
    std::map<Key, typename Entries::iterator> index_;
};

} // namespace kelvarn::shared::remote_images
