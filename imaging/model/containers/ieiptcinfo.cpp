#include "imaging/model/containers/ieiptcinfo.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "imaging/model/containers/iephotoshop.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr uint8_t kTag = 0x1C;
constexpr size_t kHeaderSize = 26;
// The resource size field in the header.
constexpr size_t kResourceSizeAt = 22;

constexpr auto IsRecordVersion = [](const auto& Item) { return Item.RecordNumber == 2 && Item.DataSet == 0; };

void PutBE(std::vector<uint8_t>& Out, uint32_t Value, int Bytes) {
  for (int i = Bytes - 1; i >= 0; --i) Out.push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

}  // namespace

const TIEIPTCInfoList::TItem& TIEIPTCInfoList::At(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (%d)", {Index});
  return FItems[size_t(Index)];
}

int32_t TIEIPTCInfoList::RecordNumber(int32_t Index) const { return At(Index).RecordNumber; }
int32_t TIEIPTCInfoList::DataSet(int32_t Index) const { return At(Index).DataSet; }
int32_t TIEIPTCInfoList::Length(int32_t Index) const { return static_cast<int32_t>(At(Index).Data.size()); }

const uint8_t* TIEIPTCInfoList::Data(int32_t Index) const {
  const TItem& item = At(Index);
  return item.Data.empty() ? nullptr : item.Data.data();
}

int32_t TIEIPTCInfoList::AddItem(int32_t RecordNumber, int32_t DataSet, int32_t Length, const void* Data) {
  TItem item{RecordNumber, DataSet, {}};
  if (Data && Length > 0) {
    const auto* p = static_cast<const uint8_t*>(Data);
    item.Data.assign(p, p + Length);
  }
  FItems.push_back(std::move(item));
  FChanged = true;
  return Count() - 1;
}

void TIEIPTCInfoList::Clear() {
  FItems.clear();
  FChanged = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* Source) {
  if (!Source) return;
  if (Source != this) FItems = Source->FItems;
  FChanged = true;
}

void TIEIPTCInfoList::SaveToBuffer(std::vector<uint8_t>& Buffer, bool WithResourceHeader) const {
  Buffer.clear();
  if (FItems.empty()) return;
  std::vector<uint8_t> out;
  if (WithResourceHeader) {
    out.assign(IEPhotoshopHeader.begin(), IEPhotoshopHeader.end());
    for (char c : {'8', 'B', 'I', 'M'}) out.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) out.push_back(b);
  } else if (std::none_of(FItems.begin(), FItems.end(), IsRecordVersion)) {
    // The version the IPTC standard asks for, where the datasets came
    // without one.
    out = {kTag, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
  }
  uint64_t resourceSize = 0;
  for (const TItem& item : FItems) {
    // The tag form keeps every dataset as stored, its version and empty
    // ones too; the resource form leaves those out.
    if (WithResourceHeader && (IsRecordVersion(item) || item.Data.empty())) continue;
    const size_t start = out.size();
    out.push_back(kTag);
    out.push_back(static_cast<uint8_t>(item.RecordNumber));
    out.push_back(static_cast<uint8_t>(item.DataSet));
    const auto length = static_cast<uint32_t>(item.Data.size());
    if (length < 32768) {
      PutBE(out, length, 2);
    } else {
      // The extended form: a length of four bytes follows.
      out.push_back(0x80);
      out.push_back(0x04);
      PutBE(out, length, 4);
    }
    out.insert(out.end(), item.Data.begin(), item.Data.end());
    resourceSize += out.size() - start;
  }
  if (out.size() % 2 != 0) out.push_back(0);
  if (WithResourceHeader) {
    const auto size = static_cast<uint32_t>(resourceSize);
    for (int i = 0; i < 4; ++i) out[kResourceSizeAt + size_t(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  }
  static_assert(IEPhotoshopHeader.size() + 12 == kHeaderSize);
  Buffer = std::move(out);
}

namespace {

// The data of every IPTC resource of a resource list (the APP13 form), of
// whatever signature the resources before it have, in their order: a list
// may carry its datasets over several. Their headers and the other
// resources can hold 0x1C bytes of their own (a resource size of 28, a
// digest, a path), so the datasets are looked for inside each resource
// only; one the block's end cuts gives the datasets it holds whole. Empty
// when the list has none.
std::vector<std::pair<int64_t, int64_t>> IptcResources(std::string_view Block) {
  std::vector<std::pair<int64_t, int64_t>> found;
  IEForEachPhotoshopResource(
      Block,
      [&](const TIEPhotoshopResource& r) {
        if (r.Id == IEPhotoshopIPTC) found.emplace_back(int64_t(r.Data), int64_t(r.Data + r.Size));
      },
      true);
  return found;
}

}  // namespace

void TIEIPTCInfoList::LoadFromBuffer(const void* Data, int64_t Length) {
  Clear();
  AppendFromBuffer(Data, Length);
}

void TIEIPTCInfoList::AppendFromBuffer(const void* Data, int64_t Length) {
  const auto* p = static_cast<const uint8_t*>(Data);
  if (p && Length > 0) {
    const std::string_view block(reinterpret_cast<const char*>(p), size_t(Length));
    if (block.starts_with(IEPhotoshopHeader)) {
      for (const auto& [start, end] : IptcResources(block)) AppendDataSets(p, start, end);
    } else {
      AppendDataSets(p, 0, Length);
    }
  }
  FChanged = false;
}

// The datasets of the bytes Start..End of Data: whatever comes before the
// first 0x1C is skipped, and the parse stops at the first item that does
// not fit.
void TIEIPTCInfoList::AppendDataSets(const uint8_t* p, int64_t Start, int64_t End) {
  int64_t pos = Start;
  const int64_t end = End;
  while (pos < end && p[pos] != kTag) ++pos;
  while (pos < end && p[pos] == kTag) {
    if (pos + 5 > end) break;
    const int32_t record = p[pos + 1], dataSet = p[pos + 2];
    int64_t length, start;
    if (p[pos + 3] & 0x80) {
      // Extended: the four bytes at position + 5 hold the length.
      if (pos + 9 > end) break;
      length = static_cast<int32_t>(GetBE32(p + pos + 5));
      start = pos + 9;
    } else {
      length = (p[pos + 3] << 8) | p[pos + 4];
      start = pos + 5;
    }
    if (length < 0) length = -length;
    if (length > end - start) break;
    FItems.push_back(TItem{record, dataSet, std::vector<uint8_t>(p + start, p + start + length)});
    pos = start + length;
  }
}
