// Pictures inside kept metadata, found by their own markers where nothing
// names them: what a changed picture's metadata must not carry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What measuring the pictures of metadata may cost: the blocks the decoder
// passes over (every scan passes over each block of its components,
// however few bytes it has), the coefficient blocks it clears for each
// decode and a fixed charge a decode and a scan. One budget serves every measure made
// for one file's kept blocks, in proportion to their bytes, with a floor
// that a few real large previews need; once it is spent, what is not known
// stays not known.
class TIEMeasureBudget {
 public:
  explicit TIEMeasureBudget(int64_t Bytes);
  int64_t Left() const { return FLeft; }
  int64_t Spent() const { return FSpent; }
  void Spend(int64_t Blocks);

 private:
  int64_t FLeft, FSpent = 0;
};

// The blocks a budget for Bytes of metadata holds.
int64_t IEMeasureBudgetBlocks(int64_t Bytes);

enum class TIEPictureEnd : uint8_t {
  peWhole,    // the decoder read every scan whole: Length is its own
  peCut,      // the decoder ran short of bytes, met bytes no coder wrote, or refused them
  peUnknown,  // no answer: arithmetic coding, or the budget or the decoder's memory spent
};

// Where a JPEG picture that starts somewhere ends, as far as it is known.
struct TIEPictureExtent {
  TIEPictureEnd End = TIEPictureEnd::peUnknown;
  // peWhole: from its SOI through the last byte of its last scan's coded
  // data, and its EOI when that follows at once. Bytes after the coded data
  // are not the picture's, whatever a length field or a missing EOI would
  // make of them. 0 otherwise.
  int64_t Length = 0;
  // Where its markers and entropy-coded data reach: past its EOI, or where
  // the bytes stop walking as the picture. 0 where no picture starts.
  int64_t Reach = 0;
  // Its reach ends at its EOI: what its coded data holds up to there is the
  // picture's, whether the decoder needed it or not.
  bool Closed = false;
};

// Whether Data starts with a JPEG picture: SOI and whole header segments up
// to a scan. Bytes that only start with SOI are no picture.
bool IEStartsJPEGPicture(const uint8_t* Data, int64_t Size);

// Where JPEG pictures start in Data, those inside others too, in order: at
// most Max + 1 of them (more than Max tells that there are too many). None
// is measured.
std::vector<int64_t> IEJPEGPictureStarts(const uint8_t* Data, int64_t Size, size_t Max);

// The pictures of one block of bytes, each start measured once however many
// values name it and however often it is asked for: the first answer
// stands, whatever the block's bytes become (a picture cleared is still the
// picture it was). Every measure draws from Budget.
class TIEPictureMeasure {
 public:
  explicit TIEPictureMeasure(TIEMeasureBudget& Budget) : FBudget(Budget) {}
  // The picture at At of Data[0, Size) (nothing where none starts there).
  TIEPictureExtent Extent(const uint8_t* Data, int64_t Size, int64_t At);
  // Its length where the decoder read it whole, else 0.
  int64_t Length(const uint8_t* Data, int64_t Size, int64_t At) { return Extent(Data, Size, At).Length; }
  // The first picture at or after From, its extent in Extent; -1 when
  // there is none.
  int64_t Find(const uint8_t* Data, int64_t Size, int64_t From, TIEPictureExtent& Extent);

 private:
  TIEMeasureBudget& FBudget;
  std::map<int64_t, TIEPictureExtent> FKnown;
};

// Length of the JPEG picture that starts at Data as the decoder confirms it
// (TIEPictureExtent::Length), with a budget for its bytes alone.
int64_t IEJPEGPictureLength(const uint8_t* Data, int64_t Size);

// Whether Bytes hold a JPEG picture anywhere; none is measured.
bool IEHoldsJPEGPicture(std::string_view Bytes);

// Bytes without the JPEG pictures they hold; the rest stays in its order. A
// picture whose end is not known takes what its markers and coded data
// reach. Its measures draw from Budget.
std::string IEWithoutJPEGPictures(std::string_view Bytes, TIEMeasureBudget& Budget);
std::string IEWithoutJPEGPictures(std::string_view Bytes);

// The IPTC datasets of Iptc without those that hold a picture, into Kept:
// the object preview (datasets 200 to 202, of whatever record) and any
// dataset whose data holds a JPEG picture. A damaged dataset ends the list:
// what follows it goes too. True when a dataset holding a picture went.
bool IEIPTCWithoutPictures(std::string_view Iptc, std::string& Kept);
