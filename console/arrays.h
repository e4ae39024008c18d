// 1-based containers for transcribed formulas.
//
// Every algorithm of the program is written with 1-based positions, so
// x(i) in the code reads like x(i) in the formula it implements. Three types:
//   Vec<T>   owning vector, v(1) .. v(n)
//   Span<T>  non-owning 1-based view (a vector, a matrix column, a slice)
//   Mat<T>   owning column-major matrix, m(i, j), columns contiguous
// Storage is sized once (per load or per run); nothing here allocates after
// construction. Bounds are checked with assert: an out-of-range index is a
// programming error, never a reaction to a user's file. The checks run in
// Debug and sanitizer builds; release builds (NDEBUG) index without them, at
// the cost of a raw pointer, so hot loops use these accessors too.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace console {

template <typename T>
class Span {
public:
    Span() = default;
    Span(T* first, int n) : p_(first), n_(n) {}

    T& operator()(int i) const {
        assert(i >= 1 && i <= n_);
        return p_[i - 1];
    }
    int size() const { return n_; }
    T* data() const { return p_; }
    // Elements i .. i+len-1 as a new 1-based view (its element 1 is our i).
    Span sub(int i, int len) const {
        assert(i >= 1 && len >= 0 && i - 1 + len <= n_);
        return Span(p_ + (i - 1), len);
    }
    void fill(const T& v) const { std::fill(p_, p_ + n_, v); }
    operator Span<const T>() const { return Span<const T>(p_, n_); }

private:
    T* p_ = nullptr;
    int n_ = 0;
};

template <typename T>
class Vec {
public:
    Vec() = default;
    explicit Vec(int n, const T& init = T()) : v_(static_cast<std::size_t>(n), init) {}

    T& operator()(int i) {
        assert(i >= 1 && i <= size());
        return v_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator()(int i) const {
        assert(i >= 1 && i <= size());
        return v_[static_cast<std::size_t>(i - 1)];
    }
    int size() const { return static_cast<int>(v_.size()); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    void fill(const T& v) { std::fill(v_.begin(), v_.end(), v); }
    // Resize once when the capacity is known (a load or a run); never in a hot loop.
    void resize(int n, const T& init = T()) { v_.assign(static_cast<std::size_t>(n), init); }

    Span<T> span() { return Span<T>(v_.data(), size()); }
    Span<const T> span() const { return Span<const T>(v_.data(), size()); }
    operator Span<T>() { return span(); }
    operator Span<const T>() const { return span(); }

private:
    std::vector<T> v_;
};

template <typename T>
class Mat {
public:
    Mat() = default;
    Mat(int rows, int cols, const T& init = T())
        : rows_(rows), cols_(cols),
          v_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), init) {}

    T& operator()(int i, int j) {
        assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols_);
        return v_[index(i, j)];
    }
    const T& operator()(int i, int j) const {
        assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols_);
        return v_[index(i, j)];
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Column j as a 1-based view of rows 1 .. rows().
    Span<T> col(int j) {
        assert(j >= 1 && j <= cols_);
        return Span<T>(v_.data() + index(1, j), rows_);
    }
    Span<const T> col(int j) const {
        assert(j >= 1 && j <= cols_);
        return Span<const T>(v_.data() + index(1, j), rows_);
    }
    void fill(const T& v) { std::fill(v_.begin(), v_.end(), v); }
    void resize(int rows, int cols, const T& init = T()) {
        rows_ = rows;
        cols_ = cols;
        v_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), init);
    }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }

private:
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_) +
               static_cast<std::size_t>(i - 1);
    }
    int rows_ = 0;
    int cols_ = 0;
    std::vector<T> v_;
};

}  // namespace console
