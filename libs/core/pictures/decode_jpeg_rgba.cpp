#include "core/pictures/decode_jpeg_rgba.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qm {

namespace {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}
void on_jpeg_message(j_common_ptr) {}

// The decoding itself, with no C++ object whose destructor a long jump could skip: the rows
// land in memory the caller owns.
bool decode_into(ByteView jpeg, DecodedPicture& picture, Bytes& rgb) {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  failure.manager.output_message = on_jpeg_message;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components == 4 ||
      !within_picture_pixel_limit(info.image_width, info.image_height) || info.image_width == 0 ||
      info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = info.output_width;
  picture.height = info.output_height;
  rgb.resize(std::size_t{picture.width} * picture.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + std::size_t{info.output_scanline} * picture.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<DecodedPicture> decode_jpeg_rgba(ByteView jpeg) {
  if (jpeg.size() < 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) return std::nullopt;
  DecodedPicture picture;
  Bytes rgb;
  if (!decode_into(jpeg, picture, rgb)) return std::nullopt;
  picture.rgba.resize(std::size_t{picture.width} * picture.height * 4);
  for (std::size_t i = 0, pixels = std::size_t{picture.width} * picture.height; i < pixels; ++i) {
    picture.rgba[i * 4] = rgb[i * 3];
    picture.rgba[i * 4 + 1] = rgb[i * 3 + 1];
    picture.rgba[i * 4 + 2] = rgb[i * 3 + 2];
    picture.rgba[i * 4 + 3] = 255;
  }
  return picture;
}

}  // namespace qm
