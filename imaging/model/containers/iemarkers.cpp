/*
 * Keeps the marker list as a vector of code and payload pairs, each payload an owned copy. Every
 * indexed read and edit goes through At first, which raises EListError for an index outside
 * 0..Count-1; SetMarker, DeleteMarker and DeleteMarkers call it only for that check before they
 * change the vector. Copy turns a null pointer or a length of zero or less into an empty payload,
 * which MarkerData then reports as nullptr.
 */
#include "imaging/model/containers/iemarkers.h"

#include <utility>

#include "platform/rtl/exceptions.h"

const TIEMarkerList::TMarker& TIEMarkerList::At(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (%d)", {Index});
  return FMarkers[size_t(Index)];
}

std::vector<uint8_t> TIEMarkerList::Copy(const void* Data, int32_t Length) {
  if (!Data || Length <= 0) return {};
  const auto* p = static_cast<const uint8_t*>(Data);
  return std::vector<uint8_t>(p, p + Length);
}

const uint8_t* TIEMarkerList::MarkerData(int32_t Index) const {
  const TMarker& m = At(Index);
  return m.Data.empty() ? nullptr : m.Data.data();
}

uint8_t TIEMarkerList::MarkerType(int32_t Index) const { return At(Index).Type; }

int32_t TIEMarkerList::MarkerLength(int32_t Index) const { return static_cast<int32_t>(At(Index).Data.size()); }

// Linear search; of several markers with the same code the first wins.
int32_t TIEMarkerList::IndexOf(uint8_t MarkerCode) const {
  for (size_t i = 0; i < FMarkers.size(); ++i)
    if (FMarkers[i].Type == MarkerCode) return static_cast<int32_t>(i);
  return -1;
}

void TIEMarkerList::AddMarker(uint8_t MarkerCode, const void* Data, int32_t Length) {
  FMarkers.push_back(TMarker{MarkerCode, Copy(Data, Length)});
}

void TIEMarkerList::SetMarker(int32_t Index, uint8_t MarkerCode, const void* Data, int32_t Length) {
  // Called only for its bounds check.
  At(Index);
  // Copied first: Data may point into the payload being replaced.
  std::vector<uint8_t> bytes = Copy(Data, Length);
  FMarkers[size_t(Index)] = TMarker{MarkerCode, std::move(bytes)};
}

void TIEMarkerList::DeleteMarker(int32_t Index) {
  At(Index);
  FMarkers.erase(FMarkers.begin() + Index);
}

void TIEMarkerList::DeleteMarkers(int32_t Index, int32_t Count) {
  if (Count <= 0) return;
  // At checks only the start of the range; its end is checked next.
  At(Index);
  // Summed in 64 bits so that a Count near the int32 limit cannot wrap past the check; the error
  // reports the list's count, not Index.
  if (int64_t(Index) + Count > this->Count()) throw EListError("List index out of bounds (%d)", {this->Count()});
  FMarkers.erase(FMarkers.begin() + Index, FMarkers.begin() + Index + Count);
}

void TIEMarkerList::Assign(const TIEMarkerList* Source) {
  // Self-assignment is skipped, so the list is never copied onto itself.
  if (!Source || Source == this) return;
  FMarkers = Source->FMarkers;
}
