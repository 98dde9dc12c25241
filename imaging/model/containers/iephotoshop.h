// The resources of a Photoshop resource list, as an APP13 segment or a
// TIFF file's Photoshop tag stores them: "Photoshop 3.0", a zero byte, then
// resources of a signature, a number, a Pascal name and sized data. One walk
// serves every reader and writer of such lists, so that all of them take
// the same resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// The list's header, with its zero byte.
constexpr std::string_view IEPhotoshopHeader("Photoshop 3.0\0", 14);
// The signatures a resource may start with; any other ends the list.
constexpr std::string_view IEPhotoshopSignatures[] = {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"};
constexpr uint16_t IEPhotoshopIPTC = 0x0404;

// One resource of a list: its bytes [Start, Next) (padding included) and its
// data [Data, Data + Size).
struct TIEPhotoshopResource {
  uint16_t Id;
  size_t Start, Data, Size, Next;
};

// Calls Visit for each whole resource of Block, in order, up to any damage
// (an unknown signature, a resource cut by the block's end). With Cut, a
// resource whose data alone the block's end cuts is visited too, its Size
// what the block holds of it, and ends the walk. False when Block is no
// resource list.
bool IEForEachPhotoshopResource(std::string_view Block, const std::function<void(const TIEPhotoshopResource&)>& Visit,
                                bool Cut = false);
