// Thumbnails of the formats the shell's own decoders do not read, made by the
// program's image readers: the first frame of a GIF, the first page of a TIFF,
// and every other readable format the same way a conversion reads it.
#pragma once

#include <cstdint>

#include "platform/shellapi/thumbnails.h"

// Registers the readers with the shell's thumbnail extractor, for every
// extension of every readable format. Safe to call more than once.
void InstallReaderThumbnails();

// The picture the readers decode from the file, fitted into the box with the
// aspect kept and alpha put over white; false when no reader gives one.
bool ReaderThumbnail(const String& Path, int32_t BoxWidth, int32_t BoxHeight, TThumbImage& Out);
