#pragma once
// Typed message queues. Each queue keeps two buffers: messages stay readable in the frame they
// were written and the next one. Every message has a sequence number; a reader is just the
// number of the next message it has not seen, so readers are independent and may stop anywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class MessagesBase {
  public:
    virtual ~MessagesBase() = default;
    // Drops the older buffer; the current one becomes the older.
    virtual void update() = 0;
    virtual void clear() = 0;
};

template <class T>
class Messages final : public MessagesBase {
  public:
    void write(T message) {
        current_.push_back(std::move(message));
        ++end_;
    }

    void update() override {
        std::swap(previous_, current_);
        current_.clear();
        previous_start_ = current_start_;
        current_start_ = end_;
    }

    void clear() override {
        previous_.clear();
        current_.clear();
        previous_start_ = current_start_ = end_;
    }

    // Sequence number of the oldest message still kept, and one past the newest.
    std::uint64_t oldest() const { return previous_start_; }
    std::uint64_t end() const { return end_; }
    std::size_t len() const { return previous_.size() + current_.size(); }
    bool is_empty() const { return len() == 0; }

    // The message with sequence number `seq`; `oldest() <= seq < end()`.
    const T& at(std::uint64_t seq) const {
        if (seq < current_start_) return previous_[static_cast<std::size_t>(seq - previous_start_)];
        return current_[static_cast<std::size_t>(seq - current_start_)];
    }

  private:
    std::vector<T> previous_;
    std::vector<T> current_;
    std::uint64_t previous_start_ = 0;
    std::uint64_t current_start_ = 0;
    std::uint64_t end_ = 0;
};

// The messages a cursor has not seen yet. Iterating marks each message read as it is visited,
// so a reader that stops early goes on with the next message at its next run.
template <class T>
class MessageRange {
  public:
    MessageRange(const Messages<T>* messages, std::uint64_t* cursor) : messages_(messages), cursor_(cursor) {
        if (messages_ && *cursor_ < messages_->oldest()) *cursor_ = messages_->oldest();
    }

    class iterator {
      public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Messages<T>* m, std::uint64_t* cursor, std::uint64_t seq)
            : m_(m), cursor_(cursor), seq_(seq) {}
        const T& operator*() const {
            *cursor_ = seq_ + 1;
            return m_->at(seq_);
        }
        const T* operator->() const { return &**this; }
        iterator& operator++() {
            ++seq_;
            return *this;
        }
        bool operator==(const iterator& o) const { return seq_ == o.seq_; }

      private:
        const Messages<T>* m_ = nullptr;
        std::uint64_t* cursor_ = nullptr;
        std::uint64_t seq_ = 0;
    };

    iterator begin() const { return messages_ ? iterator(messages_, cursor_, *cursor_) : iterator(); }
    iterator end() const { return messages_ ? iterator(messages_, cursor_, messages_->end()) : iterator(); }
    std::size_t size() const { return messages_ ? static_cast<std::size_t>(messages_->end() - *cursor_) : 0; }
    bool empty() const { return size() == 0; }

  private:
    const Messages<T>* messages_;
    std::uint64_t* cursor_;
};

}  // namespace engine
