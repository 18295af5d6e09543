#pragma once
// A map that keeps its entries in the order they came; a key that comes again keeps its first
// place and takes the later value.
#include <utility>
#include <vector>

namespace nuvik_native {

template <class K, class V>
class OrderedMap {
  public:
    void insert_or_assign(K key, V value) {
        for (auto& entry : entries_)
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        entries_.emplace_back(std::move(key), std::move(value));
    }
    const V* find(const K& key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::vector<K> keys() const {
        std::vector<K> out;
        for (const auto& entry : entries_) out.push_back(entry.first);
        return out;
    }

  private:
    std::vector<std::pair<K, V>> entries_;
};

}  // namespace nuvik_native
