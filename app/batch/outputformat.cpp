/*
 * Holds the output-format rows, one per TOutputFormatIndex value and in that order. It returns the
 * row for a list index, so the naming, option and depth steps all read the same description of a
 * format.
 */
#include "app/batch/outputformat.h"

#include "app/batch/outputparams.h"
#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/core/ieimgio.h"

namespace {

using W = TWriterKind;
using D = TDepthBits;

// Rows must stay in enum order, because OutputFormatRow uses the index as the array position. A
// reordered table would, for example, give ofPNG another format's writer.
const TOutputFormat kOutputFormats[] = {
    {ofJPEG, fcJPEG, ".jpg", ApplyJPEGOptions, nullptr, D::dbOwnLayout, W::wkPlain, &TImgIO::SaveJPEGFile,
     &TImgIO::SaveJPEGStream, kJpegMaxSide},
    {ofBMP, fcBMP, ".bmp", ApplyBMPOptions, nullptr, D::dbPerCount, W::wkPlain, &TImgIO::SaveBMPFile,
     &TImgIO::SaveBMPStream, 0},
    {ofGIF, fcGIF, ".gif", ApplyGIFOptions, nullptr, D::dbPerCount, W::wkPlain, &TImgIO::SaveGIFFile,
     &TImgIO::SaveGIFStream, kGifMaxSide},
    {ofPNG, fcPNG, ".png", ApplyPNGOptions, nullptr, D::dbPalette8, W::wkPlain, &TImgIO::SavePNGFile,
     &TImgIO::SavePNGStream, 0},
    {ofJPEG2000, fcJP2, ".jp2", ApplyJPEG2000Options, SetJpeg2000Layout, D::dbOwnLayout, W::wkPlain,
     &TImgIO::SaveJP2File, &TImgIO::SaveJP2Stream, 0},
    {ofTIFF, fcTIFF, ".tif", ApplyTIFFOptions, nullptr, D::dbPerCount, W::wkTiff, &TImgIO::SaveTIFFFile,
     &TImgIO::SaveTIFFStream, 0},
};

}  // namespace

// Any index outside 0..5, such as 6 or -1, returns the JPEG row instead of reading past the table.
const TOutputFormat& OutputFormatRow(int32_t Index) {
  const bool listed = Index >= 0 && Index < static_cast<int32_t>(std::size(kOutputFormats));
  return kOutputFormats[listed ? Index : ofJPEG];
}
