#pragma once
// Component storage: one dense table per component type, kept in spawn order. Removals leave a
// hole and inserts for older entities mark the table unsorted; the world compacts and re-sorts
// between systems, so iteration always follows spawn order without swap-remove reshuffling.
#include "engine/entity.hpp"
#include "engine/messages.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace engine {

namespace detail {
std::size_t next_type_id();

// A small dense number per type, shared by components, resources, messages and events.
template <class T>
std::size_t type_id() {
    static const std::size_t id = next_type_id();
    return id;
}
}  // namespace detail

class StorageBase {
  public:
    static constexpr std::uint32_t npos = 0xffffffffu;

    explicit StorageBase(std::vector<StorageBase*>* dirty_list) : dirty_list_(dirty_list) {}
    virtual ~StorageBase() = default;
    StorageBase(const StorageBase&) = delete;
    StorageBase& operator=(const StorageBase&) = delete;

    std::uint32_t find(Entity e) const {
        if (e.index >= sparse_.size()) return npos;
        std::uint32_t d = sparse_[e.index];
        return d != npos && entities_[d] == e ? d : npos;
    }
    bool contains(Entity e) const { return find(e) != npos; }

    // Removes the component of `e`, recording the removal for removal readers.
    virtual bool remove(Entity e) = 0;

    std::size_t slots() const { return entities_.size(); }
    std::size_t size() const { return entities_.size() - holes_; }
    // The entity in a dense slot; a placeholder for a hole.
    Entity entity_at(std::size_t slot) const { return entities_[slot]; }
    std::uint64_t added_tick(std::uint32_t slot) const { return added_[slot]; }

    Messages<Entity>& removed() { return removed_; }

    // Compacts holes and restores spawn order; called by the world between systems.
    void maintain() {
        if (holes_ == 0 && !unsorted_) {
            dirty_ = false;
            return;
        }
        std::vector<std::uint32_t> order;
        order.reserve(entities_.size() - holes_);
        for (std::uint32_t i = 0; i < entities_.size(); ++i)
            if (!entities_[i].is_placeholder()) order.push_back(i);
        if (unsorted_)
            std::stable_sort(order.begin(), order.end(),
                             [this](std::uint32_t a, std::uint32_t b) { return seqs_[a] < seqs_[b]; });
        permute(order);
        std::vector<Entity> entities(order.size());
        std::vector<std::uint64_t> seqs(order.size()), added(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            entities[i] = entities_[order[i]];
            seqs[i] = seqs_[order[i]];
            added[i] = added_[order[i]];
            sparse_[entities[i].index] = static_cast<std::uint32_t>(i);
        }
        entities_ = std::move(entities);
        seqs_ = std::move(seqs);
        added_ = std::move(added);
        holes_ = 0;
        unsorted_ = false;
        dirty_ = false;
    }

  protected:
    // Moves the typed data into the new order (indices of live slots).
    virtual void permute(const std::vector<std::uint32_t>& order) = 0;

    std::uint32_t push_slot(Entity e, std::uint64_t seq, std::uint64_t tick) {
        if (!seqs_.empty() && seq < seqs_.back()) mark_dirty(true);
        auto slot = static_cast<std::uint32_t>(entities_.size());
        entities_.push_back(e);
        seqs_.push_back(seq);
        added_.push_back(tick);
        if (sparse_.size() <= e.index) sparse_.resize(std::size_t{e.index} + 1, npos);
        sparse_[e.index] = slot;
        return slot;
    }

    void drop_slot(std::uint32_t slot) {
        sparse_[entities_[slot].index] = npos;
        removed_.write(entities_[slot]);
        entities_[slot] = Entity::placeholder();
        ++holes_;
        mark_dirty(false);
    }

  private:
    void mark_dirty(bool unsorted) {
        unsorted_ = unsorted_ || unsorted;
        if (!dirty_) {
            dirty_ = true;
            dirty_list_->push_back(this);
        }
    }

    std::vector<Entity> entities_;
    std::vector<std::uint64_t> seqs_;
    std::vector<std::uint64_t> added_;
    std::vector<std::uint32_t> sparse_;
    Messages<Entity> removed_;
    std::size_t holes_ = 0;
    bool unsorted_ = false;
    bool dirty_ = false;
    std::vector<StorageBase*>* dirty_list_;
};

template <class T>
class Storage final : public StorageBase {
  public:
    using StorageBase::StorageBase;

    // Inserts or replaces; a replaced component keeps its added tick.
    T& insert(Entity e, std::uint64_t seq, std::uint64_t tick, T&& value) {
        std::uint32_t slot = find(e);
        if (slot != npos) {
            data_[slot] = std::move(value);
            return data_[slot];
        }
        push_slot(e, seq, tick);
        data_.push_back(std::move(value));
        return data_.back();
    }

    bool remove(Entity e) override {
        std::uint32_t slot = find(e);
        if (slot == npos) return false;
        drop_slot(slot);
        // Destroy what the component owns now; the moved-from shell waits for compaction.
        T gone(std::move(data_[slot]));
        (void)gone;
        return true;
    }

    T* get(Entity e) {
        std::uint32_t slot = find(e);
        return slot == npos ? nullptr : &data_[slot];
    }
    T& at(std::uint32_t slot) { return data_[slot]; }

  private:
    void permute(const std::vector<std::uint32_t>& order) override {
        std::vector<T> data;
        data.reserve(order.size());
        for (std::uint32_t i : order) data.push_back(std::move(data_[i]));
        data_ = std::move(data);
    }

    std::vector<T> data_;
};

}  // namespace engine
