/*
 * Holds the newest values in a circular array and computes their spread and trimmed mean. Reset
 * has to succeed first; Push then advances head_, and both judgements read backwards from it.
 */
#include "admfly/internal/ring_buffer.h"

#include <algorithm>
#include <new>

bool CRingBuffer::Reset(int capacity, int window) {
  capacity_ = 0;
  window_ = window;
  head_ = 0;
  count_ = 0;
  values_.clear();
  sortScratch_.clear();
  // capacity_ is still 0 here and is set only after both allocations, so any failure leaves a ring
  // that refuses pushes and judgements.
  if (capacity < 1 || window < 1 || capacity > kMaxCapacity) return false;
  try {
    std::vector<double> slots(static_cast<std::size_t>(capacity), 0.0);
    std::vector<double> scratch;
    scratch.reserve(static_cast<std::size_t>(window < capacity ? window : capacity));
    values_.swap(slots);
    sortScratch_.swap(scratch);
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity_ = capacity;
  return true;
}

int CRingBuffer::Push(double value) {
  if (capacity_ <= 0) return 0;
  head_ = (head_ + 1) % capacity_;
  if (count_ < kMaxCount) ++count_;
  values_[static_cast<std::size_t>(head_)] = value;
  return 1;
}

int CRingBuffer::Range(double& out) const {
  if (!judgeable()) return 0;
  double smallest = 1e300;
  double largest = -1e300;
  const int m = judgedCount();
  for (int i = 0; i < m; ++i) {
    const double v = newest(i);
    if (v < smallest) smallest = v;
    if (v > largest) largest = v;
  }
  out = largest - smallest;
  return 1;
}

int CRingBuffer::TrimmedMean(double& out) {
  if (!judgeable()) return 0;
  const int m = judgedCount();
  sortScratch_.clear();  // capacity reserved at reset: no allocation here
  for (int i = 0; i < m; ++i) sortScratch_.push_back(newest(i));
  std::sort(sortScratch_.begin(), sortScratch_.end());
  // For m = 25 this gives lo 2 and hi 22: the two lowest and three highest values are left out,
  // and each of the other 20 is divided by 20.
  const int lo = static_cast<int>(0.1 * m);
  const int hi = static_cast<int>(0.9 * m);
  double mean = 0.0;
  for (int i = lo; i < hi; ++i) {
    mean += sortScratch_[static_cast<std::size_t>(i)] / (hi - lo);
  }
  out = mean;
  return 1;
}
