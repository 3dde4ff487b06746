// A small dense matrix and the linear solver the penalised spline fit uses.
//
// Sizes are those of one fit (tens of rows), so the solver favours a plain,
// fixed order of operations over blocking or reuse.
#ifndef TRACKERCOMP_NUMERIC_MATRIX_H
#define TRACKERCOMP_NUMERIC_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A dense matrix of doubles stored row after row. A count of 0 is taken as 1;
// every element starts at 0.0. Copies are deep. Construction may throw
// std::bad_alloc, or std::length_error for more elements than a vector can
// hold; GaussSolve catches both.
class CMatrix {
 public:
  CMatrix(std::uint32_t rows, std::uint32_t columns);

  std::uint32_t Rows() const { return rows_; }
  std::uint32_t Columns() const { return columns_; }
  void Zero();
  // Pointer to the first element of row r (r < Rows()).
  double* operator[](std::uint32_t r) { return data_.data() + static_cast<std::size_t>(r) * columns_; }
  const double* operator[](std::uint32_t r) const {
    return data_.data() + static_cast<std::size_t>(r) * columns_;
  }

 private:
  std::uint32_t rows_;
  std::uint32_t columns_;
  std::vector<double> data_;
};

// Solves A X = B for X by Gaussian elimination with row pivoting through a
// permutation (rows are never moved). The pivot of each column is the first
// row, in the current permutation order, of largest magnitude. A must be
// square with as many rows as B. Refuses (returns 0, B unchanged) on
// mismatched sizes or when a pivot's magnitude is below `tolerance`; with a
// tolerance of 0.0 a zero pivot is divided by (the result then holds
// infinities or NaNs). On success B holds X and the result is 1. A is
// overwritten either way (only its entries right of each pivot column are
// meaningful afterwards).
int GaussSolve(CMatrix& A, CMatrix& B, double tolerance);

#endif
