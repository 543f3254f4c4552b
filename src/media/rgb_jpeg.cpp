#include "media/rgb_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace cenlu {
namespace {

constexpr std::size_t kFirstOutput = 64 * 1024;

// libjpeg reports failure through error_exit, which must not return; it jumps back to the
// encoding call, whose frame holds nothing with a destructor.
struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

void Leave(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->back, 1); }
void Quiet(j_common_ptr, int) {}

// Output straight into the caller's string, grown as libjpeg fills it. No exception may cross
// libjpeg's C frames: running out of memory is reported through error_exit instead.
struct Destination {
  jpeg_destination_mgr manager;
  std::string* out;
};

void Fail(j_compress_ptr info, int code) {
  info->err->msg_code = code;
  info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
}

// Resizes `out`; false when memory ran out. The jump out of libjpeg happens after the catch
// block has ended, never from inside it.
bool Resize(std::string& out, std::size_t size) {
  try {
    out.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void Start(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  if (!Resize(*d->out, std::max(d->out->capacity(), kFirstOutput)))
    Fail(info, JERR_OUT_OF_MEMORY);
  d->manager.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
  d->manager.free_in_buffer = d->out->size();
}

boolean Grow(j_compress_ptr info) {
  // Called when the whole buffer is full.
  auto* d = reinterpret_cast<Destination*>(info->dest);
  const std::size_t used = d->out->size();
  if (!Resize(*d->out, used * 2)) Fail(info, JERR_OUT_OF_MEMORY);
  d->manager.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
  d->manager.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void Finish(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  d->out->resize(d->out->size() - d->manager.free_in_buffer);
}

bool Encode(const unsigned char* first, int width, int rows, int quality, std::string& jpeg) {
  jpeg_compress_struct info{};
  Failure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = Leave;
  failure.manager.emit_message = Quiet;
  Destination destination{};
  if (setjmp(failure.back) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  destination.out = &jpeg;
  destination.manager.init_destination = Start;
  destination.manager.empty_output_buffer = Grow;
  destination.manager.term_destination = Finish;
  info.dest = &destination.manager;

  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(rows);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = TRUE;
  info.write_JFIF_header = FALSE;
  for (int i = 0; i < info.num_components; ++i) {
    info.comp_info[i].h_samp_factor = 1;
    info.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t line = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(first) + info.next_scanline * line;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool EncodeRgbJpeg(const unsigned char* first, int width, int rows, int quality,
                   std::string& jpeg) {
  jpeg.clear();
  if (first == nullptr || width < 1 || rows < 1) return false;
  if (Encode(first, width, rows, quality, jpeg)) return true;
  jpeg.clear();
  return false;
}

}  // namespace cenlu
