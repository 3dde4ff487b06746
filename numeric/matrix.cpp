/*
 * Stores a dense matrix in one block and solves linear systems by elimination. GaussSolve reduces
 * A to upper triangular form with an implied unit diagonal, applies the same steps to a copy of B,
 * then substitutes backwards.
 */
#include "numeric/matrix.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>

// data_ is declared last, so the adjusted counts are ready when its size is computed.
CMatrix::CMatrix(std::uint32_t rows, std::uint32_t columns)
    : rows_(rows == 0 ? 1 : rows),
      columns_(columns == 0 ? 1 : columns),
      data_(static_cast<std::size_t>(rows_) * columns_, 0.0) {}

void CMatrix::Zero() {
  for (double& value : data_) value = 0.0;
}

int GaussSolve(CMatrix& A, CMatrix& B, double tolerance) {
  const std::uint32_t n = A.Rows();
  if (A.Columns() != n || B.Rows() != n) return 0;
  const std::uint32_t m = B.Columns();
  try {
    // Working on a copy keeps B intact if a later pivot is refused.
    CMatrix x(B);
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) order[i] = i;

    for (std::uint32_t c = 0; c < n; ++c) {
      std::uint32_t best = c;
      double bestMagnitude = std::fabs(A[order[c]][c]);
      for (std::uint32_t r = c + 1; r < n; ++r) {
        const double magnitude = std::fabs(A[order[r]][c]);
        if (magnitude > bestMagnitude) {
          bestMagnitude = magnitude;
          best = r;
        }
      }
      if (tolerance > bestMagnitude) return 0;
      std::swap(order[best], order[c]);

      double* pivotRow = A[order[c]];
      double* pivotRhs = x[order[c]];
      const double pivot = pivotRow[c];
      // Column c is skipped: pivot is already saved, and later steps take this diagonal entry as
      // 1.
      for (std::uint32_t k = c + 1; k < n; ++k) pivotRow[k] /= pivot;
      for (std::uint32_t j = 0; j < m; ++j) pivotRhs[j] /= pivot;

      for (std::uint32_t r = c + 1; r < n; ++r) {
        double* row = A[order[r]];
        double* rhs = x[order[r]];
        const double f = row[c];
        for (std::uint32_t k = c + 1; k < n; ++k) row[k] -= f * pivotRow[k];
        for (std::uint32_t j = 0; j < m; ++j) rhs[j] -= f * pivotRhs[j];
      }
    }

    for (std::uint32_t j = 0; j < m; ++j) {
      // The last row is already solved, so n = 3 visits i = 1, then 0, and n = 1 visits none.
      for (std::uint32_t i = n - 1; i-- > 0;) {
        for (std::uint32_t k = i + 1; k < n; ++k) {
          x[order[i]][j] -= A[order[i]][k] * x[order[k]][j];
        }
      }
    }

    for (std::uint32_t i = 0; i < n; ++i) {
      // Row order[i] holds unknown i, so this copy restores the natural order.
      for (std::uint32_t j = 0; j < m; ++j) B[i][j] = x[order[i]][j];
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
