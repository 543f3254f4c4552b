#pragma once
// Local picture files: measuring, re-encoding, and cutting description pictures into the
// slices a mobile description accepts. Decoding and encoding go through libvips; scaling and
// cutting work on 24-bit BMP bytes, row by row.

#include "media/pixel_image.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

// Mobile slices: at least 480 and at most 620 pixels wide, at most 960 high, and the slices
// of one row together within 1536 KB.
inline constexpr int kMobileMinWidth = 480;
inline constexpr int kMobileMaxWidth = 620;
inline constexpr int kMobileMaxHeight = 960;
inline constexpr int kMobileBudgetKb = 1536;

// Encoder formats of ConvertPicture.
enum PictureFormat : int {
  kFormatBmp = 1,
  kFormatJpeg = 2,
  kFormatGif = 3,
  kFormatTiff = 4,
  kFormatPng = 5,
};

// Width and height of picture bytes of any format, read from the header without decoding
// the pixels. 0 when the bytes are no picture, or a picture above the pixel bound
// (kMaxPicturePixels), which nothing here would decode.
int PictureWidth(std::string_view bytes);
int PictureHeight(std::string_view bytes);
// Both at once; false (and 0, 0) when the bytes are no picture.
bool PictureSize(std::string_view bytes, int& width, int& height);

// Decodes the bytes and encodes them in `format` (1 BMP 24-bit, 2 JPEG at the encoder's
// default quality, 3 GIF, 4 TIFF, 5 PNG). When `outputPath`, without spaces at both ends,
// is not empty, the result is written there too. True when the encoder produced data (and
// the file, if asked for, was written).
bool ConvertPicture(std::string_view bytes, int format, std::string_view outputPath,
                    std::string& result);

// Nearest-neighbour scaling of a 24-bit uncompressed bottom-up BMP. A factor whose absolute
// value is at most 0.0000001 counts as 100. Empty when the input is no such BMP or the
// result would be empty or above the pixel bound.
std::string ScaleBmp(std::string_view bmp, double horizontal, double vertical);

// The rectangle at (x, y) counted from the top of an uncompressed bottom-up BMP of 8, 16, 24
// or 32 bits; empty when the rectangle does not lie wholly inside the picture.
std::string CropBmp(std::string_view bmp, int x, int y, int width, int height);

// Cuts one picture file into mobile slices "<n>.jpg" in `wapFolder`, numbered after the
// slices already in `slices`, and adds the files it keeps to `slices`. `budgetKb` is the
// row's running total in KB. True when the row's budget is exhausted (the file that passed
// it stays on disk but is not listed); false otherwise, also when the picture is skipped
// (unreadable, or narrower than 480 pixels).
bool SliceForMobile(std::string_view picturePath, std::string_view wapFolder, int& budgetKb,
                    std::vector<std::string>& slices);

// The memory the pictures of one row are decoded and scaled into, reused from picture to
// picture so that each one does not fault in fresh pages. One row (one thread) at a time.
class SliceBuffers {
 public:
  SliceBuffers();
  ~SliceBuffers();
  SliceBuffers(const SliceBuffers&) = delete;
  SliceBuffers& operator=(const SliceBuffers&) = delete;

 private:
  friend struct SliceBufferAccess;
  struct Release {
    void operator()(unsigned char* p) const;
  };
  PixelImage decoded_;
  std::unique_ptr<unsigned char, Release> scaled_;
  std::size_t scaledCapacity_ = 0;
  std::string encoded_;
};

// The same, reusing `buffers` (the slices' bytes do not depend on them). A slice that
// cannot be written sets `*writeFailed` (when given): a full or refused disk, not a picture
// to skip.
bool SliceForMobile(std::string_view picturePath, std::string_view wapFolder, int& budgetKb,
                    std::vector<std::string>& slices, SliceBuffers& buffers,
                    bool* writeFailed = nullptr);

// "<|height - width|>-k-<width>" of a picture file; "0-k-0" when it is no picture.
std::string SizeTag(std::string_view picturePath);

}  // namespace cenlu
