#pragma once
// A small model of the C++ memory orders, for checking how a writer thread's
// atomic stores pair with a reader thread's loads.
//
// The writer runs first and its stores are recorded in program order. Then
// every reading the reader could make is explored: each load may return any
// store of its location not older than what the reader is already bound to
// see (at first the initial value; never older than a store it has read
// there before). An acquire load that reads a release store binds the reader
// to everything the writer stored up to that store. Fences, consume and
// release sequences are not modelled: code that needs them reads as unordered.
//
// One thread at a time; the locations of one check live in one scope.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <set>
#include <vector>

namespace ordermodel {

class Location {
public:
    virtual void forgetReads() = 0;
    virtual void seeUpTo(int position) = 0;

protected:
    ~Location() = default;
};

inline bool releases(std::memory_order order) {
    return order == std::memory_order_release || order == std::memory_order_acq_rel ||
           order == std::memory_order_seq_cst;
}

inline bool acquires(std::memory_order order) {
    return order == std::memory_order_acquire || order == std::memory_order_acq_rel ||
           order == std::memory_order_seq_cst;
}

class Model {
public:
    static Model& instance() {
        static Model model;
        return model;
    }

    bool reading() const { return reading_; }
    int nextPosition() { return position_++; }

    void add(Location* location) { locations_.push_back(location); }
    void remove(Location* location) {
        locations_.erase(std::remove(locations_.begin(), locations_.end(), location), locations_.end());
    }

    // Which of `count` possible values the current load returns.
    std::size_t choose(std::size_t count) {
        if (depth_ == choices_.size()) {
            choices_.push_back(0);
            options_.push_back(count);
        }
        return choices_[depth_++];
    }

    // Binds the reader to every store the writer made up to `position`.
    void synchronizeWith(int position) {
        for (Location* location : locations_) {
            location->seeUpTo(position);
        }
    }

    // Runs `read` once for every choice of values its loads may make and
    // returns what it gave back. The writer's stores must all be made.
    template <typename Read>
    auto explore(Read read) -> std::set<decltype(read())> {
        std::set<decltype(read())> outcomes;
        reading_ = true;
        choices_.clear();
        options_.clear();
        do {
            depth_ = 0;
            for (Location* location : locations_) {
                location->forgetReads();
            }
            outcomes.insert(read());
        } while (advance());
        reading_ = false;
        return outcomes;
    }

private:
    // The next untried combination of choices, depth first.
    bool advance() {
        while (!choices_.empty()) {
            if (choices_.back() + 1 < options_.back()) {
                ++choices_.back();
                return true;
            }
            choices_.pop_back();
            options_.pop_back();
        }
        return false;
    }

    bool reading_ = false;
    int position_ = 0;
    std::vector<Location*> locations_;
    std::vector<std::size_t> choices_;
    std::vector<std::size_t> options_;
    std::size_t depth_ = 0;
};

// Stands in for std::atomic<T> (store and load only).
template <typename T>
class ModelAtomic final : private Location {
public:
    ModelAtomic(T initial) : history_{{initial, -1, std::memory_order_seq_cst}} {  // NOLINT: as std::atomic
        Model::instance().add(this);
    }
    ~ModelAtomic() { Model::instance().remove(this); }
    ModelAtomic(const ModelAtomic&) = delete;
    ModelAtomic& operator=(const ModelAtomic&) = delete;

    void store(T value, std::memory_order order = std::memory_order_seq_cst) {
        history_.push_back({value, Model::instance().nextPosition(), order});
    }

    T load(std::memory_order order = std::memory_order_seq_cst) const {
        Model& model = Model::instance();
        if (!model.reading()) {
            return history_.back().value;
        }
        const std::size_t index = oldestReadable_ + model.choose(history_.size() - oldestReadable_);
        oldestReadable_ = index;
        const Store& read = history_[index];
        if (acquires(order) && releases(read.order) && read.position >= 0) {
            model.synchronizeWith(read.position);
        }
        return read.value;
    }

private:
    struct Store {
        T value;
        int position;  // in the writer's program order; -1 for the initial value
        std::memory_order order;
    };

    void forgetReads() override { oldestReadable_ = 0; }
    void seeUpTo(int position) override {
        for (std::size_t i = history_.size() - 1; i > oldestReadable_; --i) {
            if (history_[i].position <= position) {
                oldestReadable_ = i;
                return;
            }
        }
    }

    std::vector<Store> history_;  // modification order
    mutable std::size_t oldestReadable_ = 0;
};

}  // namespace ordermodel
