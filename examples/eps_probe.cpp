// eps_probe: an outside program over the installed Ruduzu host library. It identifies an EPS
// file, streams its rows through a sink (counting them), then loads it whole and prints a
// digest of the pixels.
//   eps_probe FILE [--skip-postscript]
#include <ruduzu/ruduzu.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Counts the rows and sums their bytes as they stream past: nothing is kept.
class CountingSink : public ruduzu::RowSink {
 public:
  ruduzu::Result Begin(const ruduzu::ImageShape& shape) override {
    shape_ = shape;
    return {};
  }
  ruduzu::Result Row(int, const std::uint8_t* pixels) override {
    for (std::size_t i = 0; i < shape_.rowBytes(); ++i) sum_ += pixels[i];
    ++rows_;
    return {};
  }
  int rows() const { return rows_; }
  std::uint64_t sum() const { return sum_; }

 private:
  ruduzu::ImageShape shape_;
  int rows_ = 0;
  std::uint64_t sum_ = 0;
};

int Fail(const char* file, const ruduzu::Result& result) {
  std::fprintf(stderr, "eps_probe: %s: %s\n", file, ruduzu::Describe(result).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: eps_probe FILE [--skip-postscript]\n");
    return 2;
  }
  const char* file = argv[1];
  ruduzu::Options options;
  options.skipPostScript = argc > 2 && std::strcmp(argv[2], "--skip-postscript") == 0;

  ruduzu::Info info;
  ruduzu::Result r = ruduzu::Identify(file, options, &info);
  if (!r.ok()) return Fail(file, r);
  std::printf("%s\n", ruduzu::InfoJson(info).c_str());

  CountingSink sink;
  r = ruduzu::Load(file, options, sink);
  if (!r.ok()) return Fail(file, r);

  ruduzu::Image image;
  r = ruduzu::Load(file, options, &image);
  if (!r.ok()) return Fail(file, r);
  std::uint64_t sum = 0;
  for (std::uint8_t byte : image.pixels) sum += byte;
  std::printf("streamed %d rows; loaded %d x %d x %d, pixel sum %llu%s\n", sink.rows(),
              image.shape.width, image.shape.height, image.shape.channels,
              static_cast<unsigned long long>(sum),
              sum == sink.sum() ? "" : " (streamed sum differs)");
  return sum == sink.sum() ? 0 : 1;
}
