// Fixed-capacity ring of the newest samples of one distance, judged by the
// stable-point detector.
//
// A judgement looks at the m = min(window, capacity) newest values and is
// only made once `window` values have been pushed since the last reset. The
// slots are allocated at reset; pushing and judging never allocate.
#ifndef TRACKERCOMP_ADMFLY_RING_BUFFER_H
#define TRACKERCOMP_ADMFLY_RING_BUFFER_H

#include <vector>

class CRingBuffer {
 public:
  // The push counter saturates here instead of overflowing.
  static constexpr int kMaxCount = 0xFFFFFFF;
  // The largest capacity taken: the sizes come from the XML table, and a
  // detector judges tens of samples, so a capacity in the hundreds of
  // millions (gigabytes of slots for each of the two rings) is a broken
  // table, not a setting.
  static constexpr int kMaxCapacity = 1 << 20;

  CRingBuffer() = default;

  // Reallocates the slots and forgets every value. A capacity or window
  // below 1, or a capacity above kMaxCapacity, is refused (false): the ring
  // then has no slots, so every push and judgement fails, instead of
  // dividing by a zero capacity later. False too when the slots cannot be
  // allocated.
  bool Reset(int capacity, int window);

  // Forgets every value but keeps the slots and sizes (a judgement never
  // reads a slot that was not pushed since, so nothing needs clearing).
  void Restart() {
    head_ = 0;
    count_ = 0;
  }

  // 0 without slots; otherwise stores the value as the newest one, 1.
  int Push(double value);

  // Largest minus smallest judged value. 0 (out untouched) without slots or
  // before `window` values have been pushed.
  int Range(double& out) const;

  // Mean of the judged values without the lowest and the highest tenth:
  // sorted ascending, the values from trunc(0.1 m) up to, not including,
  // trunc(0.9 m), each divided by their number before it is added (so the
  // sum runs in that order). Same failures as Range.
  int TrimmedMean(double& out);

  int capacity() const { return capacity_; }
  int window() const { return window_; }
  int count() const { return count_; }

 private:
  bool judgeable() const { return capacity_ > 0 && count_ >= window_; }
  int judgedCount() const { return window_ < capacity_ ? window_ : capacity_; }
  // The i-th newest value (0 = newest), i < capacity.
  double newest(int i) const { return values_[static_cast<std::size_t>((head_ - i + capacity_) % capacity_)]; }

  int capacity_ = 0;
  std::vector<double> values_;
  int head_ = 0;
  int count_ = 0;
  int window_ = 0;
  std::vector<double> sortScratch_;  // room for the judged values, sized at reset
};

#endif
