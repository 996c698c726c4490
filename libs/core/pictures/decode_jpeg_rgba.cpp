#include "core/pictures/decode_jpeg_rgba.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include <jpeglib.h>

namespace qm {

namespace {

constexpr unsigned kApp1 = JPEG_APP0 + 1;
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}
void on_jpeg_message(j_common_ptr) {}

// The TIFF structure of the first APP1 segment that begins with the EXIF header.
void copy_exif(const jpeg_decompress_struct& info, Bytes& exif) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != kApp1 || marker->data_length < kExifHeader.size() ||
        std::memcmp(marker->data, kExifHeader.data(), kExifHeader.size()) != 0) {
      continue;
    }
    exif.assign(marker->data + kExifHeader.size(), marker->data + marker->data_length);
    return;
  }
}

// The decoding itself, with no C++ object whose destructor a long jump could skip: the pixels
// and the EXIF block land in memory the caller owns. The library writes RGBA itself (grey
// expanded, alpha 255), so the picture is held once. With `exif` the decoding is strict: damage
// the library works around (a scan cut short, filled with grey) is a failure.
bool decode_into(ByteView jpeg, std::uint32_t max_side, DecodedPicture& picture, Bytes* exif) {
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
  if (exif != nullptr) jpeg_save_markers(&info, kApp1, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components == 4 ||
      !within_picture_pixel_limit(info.image_width, info.image_height) || info.image_width == 0 ||
      info.image_height == 0 || info.image_width > max_side || info.image_height > max_side) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (exif != nullptr) copy_exif(info, *exif);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  picture.width = info.output_width;
  picture.height = info.output_height;
  picture.rgba.resize(std::size_t{picture.width} * picture.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.rgba.data() + std::size_t{info.output_scanline} * picture.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  const bool damaged = failure.manager.num_warnings > 0;
  jpeg_destroy_decompress(&info);
  return exif == nullptr || !damaged;
}

bool starts_like_jpeg(ByteView jpeg) { return jpeg.size() >= 3 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[2] == 0xFF; }

}  // namespace

std::optional<DecodedPicture> decode_jpeg_rgba(ByteView jpeg) {
  if (!starts_like_jpeg(jpeg)) return std::nullopt;
  DecodedPicture picture;
  if (!decode_into(jpeg, std::numeric_limits<std::uint32_t>::max(), picture, nullptr)) return std::nullopt;
  return picture;
}

std::optional<DecodedJpeg> decode_jpeg_with_exif(ByteView jpeg, std::uint32_t max_side) {
  if (!starts_like_jpeg(jpeg)) return std::nullopt;
  DecodedJpeg decoded;
  if (!decode_into(jpeg, max_side, decoded.picture, &decoded.exif)) return std::nullopt;
  return decoded;
}

}  // namespace qm
