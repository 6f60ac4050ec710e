// PNG's five row filters, each computed whole and scored by the sum of its bytes' magnitudes.
#include "codecs/png_row_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The sum of the bytes' magnitudes read as signed (0 and 255 the smallest): the score.
std::uint64_t Score(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int v = static_cast<std::int8_t>(bytes[i]);
    sum += static_cast<std::uint32_t>(v < 0 ? -v : v);
  }
  return sum;
}

// The filters below write out[i] for i < count from the row and the row above; `step`
// bytes a pixel, bytes left of the row taken as zeros.
void Sub(const std::uint8_t* row, std::uint8_t* out, std::size_t count, std::size_t step) {
  std::memcpy(out, row, step);
  for (std::size_t i = step; i < count; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
}

void Up(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
}

void Average(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
             std::size_t count, std::size_t step) {
  for (std::size_t i = 0; i < step; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - (prior[i] >> 1));
  for (std::size_t i = step; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - step] + prior[i]) >> 1));
  }
}

void Paeth(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out, std::size_t count,
           std::size_t step) {
  for (std::size_t i = 0; i < step; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
  for (std::size_t i = step; i < count; ++i) {
    const int a = row[i - step];
    const int b = prior[i];
    const int c = prior[i - step];
    const int pa = std::abs(b - c);  // |p - a| for p = a + b - c
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes)
    : rowBytes_(rowBytes),
      pixelBytes_(std::min(pixelBytes, rowBytes)),
      zeros_(rowBytes, 0),
      candidate_(rowBytes) {}

void PngRowFilter::Filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out) {
  if (prior == nullptr) prior = zeros_.data();
  const std::size_t n = rowBytes_;
  const std::size_t step = pixelBytes_;
  std::uint8_t* best = out + 1;
  std::uint8_t* trial = candidate_.data();
  out[0] = kNone;
  std::memcpy(best, row, n);
  std::uint64_t bestScore = Score(best, n);
  // Tries one filter into `trial`; the better of the two rows stays in `out`.
  const auto keepBetter = [&](FilterType type) {
    const std::uint64_t score = Score(trial, n);
    if (score < bestScore) {
      bestScore = score;
      out[0] = type;
      std::memcpy(best, trial, n);
    }
  };
  Sub(row, trial, n, step);
  keepBetter(kSub);
  Up(row, prior, trial, n);
  keepBetter(kUp);
  Average(row, prior, trial, n, step);
  keepBetter(kAverage);
  Paeth(row, prior, trial, n, step);
  keepBetter(kPaeth);
}

}  // namespace host
