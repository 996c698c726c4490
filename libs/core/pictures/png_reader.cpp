#include "core/pictures/png_reader.h"

#include <cstring>

namespace qm::png_detail {
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

PngReader::PngReader() {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png_ == nullptr) return;
  info_ = png_create_info_struct(png_);
  png_set_user_limits(png_, kLargestPngSide, kLargestPngSide);
}

PngReader::~PngReader() {
  if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
}

void PngReader::read_from(ByteView bytes) {
  source_ = {bytes, 0};
  png_set_read_fn(png_, &source_, [](png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->offset < length) png_error(png, "the picture ends early");
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
  });
}

}  // namespace qm::png_detail
