// The small preview under an input tab's settings: one view for the tree's
// selection, one for the file list's, each with the path it shows and the
// three information texts of that path, so that a second click loads
// nothing; and the box that switches it on.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vcl/controls.h"

class TImgView;
class TInputTabBase;
class TbsSkinCheckRadioBox;
class TbsSkinPanel;
class TbsSkinStdLabel;

class TSmallPreview {
 public:
  TSmallPreview(TInputTabBase& Tab, TbsSkinPanel* Panel);
  TSmallPreview(const TSmallPreview&) = delete;
  TSmallPreview& operator=(const TSmallPreview&) = delete;
  void BindEvents();

  // Path into view N (1 the tree's, 2 the list's) with its information;
  // false when nothing could be shown.
  bool LoadSelectedPreview(const String& Path, int32_t N);
  void ShowFileInfo(const String& Path, int32_t Width, int32_t Height, int32_t N);
  // A PSD file through the picture classes into the view (file type 19).
  static bool LoadPsdIntoView(TImgView* View, const String& Path);
  // Whether a key released over the list or the tree may have moved its
  // selection, so that the preview follows: the navigation keys and the
  // page keys.
  static bool FollowsKey(uint16_t Key);
  // The selection of the tree and of the list, shown when the box is on.
  void ShowTreeSelection();
  void ShowListSelection();
  // After the tree changed: a picture of the tree's that is no longer its
  // selected file gives way to the selection (or to nothing).
  void FollowTree();
  // After the list showed another folder or changed: the same for its picture.
  void FollowList();

  void ChkPreviewClick(TObject* Sender);

  TbsSkinPanel* bsSkinPanel2 = nullptr;  // frame of the preview views
  TImgView* ThumbIOView1 = nullptr;      // the tree's selection
  TImgView* ThumbIOView2 = nullptr;      // the file list's selection
  TbsSkinStdLabel* FileInfo1 = nullptr;
  TbsSkinStdLabel* FileInfo2 = nullptr;
  TbsSkinStdLabel* FileInfo3 = nullptr;
  TbsSkinCheckRadioBox* ChkPreview = nullptr;

 private:
  bool LoadPictureIntoView(TImgView* View, const String& Path);
  bool LoadPsdPreview(TImgView* View, const String& Path);
  void PreviewFocusedSelection();
  // The preview box of the other tab follows this one while this page shows.
  void SyncPartnerPreview(bool Checked);

  TInputTabBase& FTab;
  String FLastPreview1;
  String FLastPreview2;
  std::array<String, 3> FInfoCache1;
  std::array<String, 3> FInfoCache2;
};
