/*
 * Paints the list controls' 100 x 140 picture, appends it, and adds the list-box, check-list-box
 * and view descriptions. ListBox fills in the picture-based fields the list boxes share.
 * CheckListBox builds on ListBox with check images and a narrower text rect. View sets only font
 * and background colour and no picture place.
 */
#include "skin/controls/testkit/skinkit_lists.h"

namespace SkinKit {
namespace {

void Fill(TBitmap* B, const TRect& R, TColor C) {
  B->Canvas()->Brush()->SetColor(C);
  B->Canvas()->FillRect(R);
}

// A 60 x 18 item picture at Y with 5-pixel caps.
void ItemBlock(TBitmap* B, int32_t Y, TColor Middle) {
  Fill(B, TRect{0, Y, 60, Y + ListItemHeight}, ListItemCap);
  // The caps are 5 pixels on each side, matching ItemLeftOffset and ItemRightOffset below.
  Fill(B, TRect{5, Y, 55, Y + ListItemHeight}, Middle);
}

std::unique_ptr<TBitmap> ListsPicture() {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(TPixelFormat::pf24bit);
  B->SetSize(100, 140);
  Fill(B.get(), TRect{0, 0, 100, 140}, Rgb(255, 255, 255));
  Fill(B.get(), ListRect, ListFrame);
  // The caption strip is painted over the frame, and then the client and its 2 x 2 mark over that,
  // so each later fill wins where they meet.
  Fill(B.get(), TRect{0, 0, 100, 20}, ListCaption);
  Fill(B.get(), ListClientRect, ListClient);
  Fill(B.get(), TRect{10, 20, 12, 22}, ListClientMark);
  for (const TRect& r : {ListCheckButton, ListDownButton, ListUpButton}) Fill(B.get(), r, ListButton);
  ItemBlock(B.get(), 62, ListItem);
  ItemBlock(B.get(), 82, ListActiveItem);
  ItemBlock(B.get(), 102, ListFocusItem);
  // Hot and pressed button images, 12 x 14 each, at (0, 122) and (12, 122).
  Fill(B.get(), TRect{0, 122, 12, 136}, ListButtonHot);
  Fill(B.get(), TRect{12, 122, 24, 136}, ListButtonDown);
  for (const TRect& r : {ListUnCheckImage, ListCheckImage}) {
    Fill(B.get(), r, ListCheckFrame);
    Fill(B.get(), TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, ListUnCheck);
    // The corners take the images' transparent colour (their bottom-left pixel).
    for (const TPoint& p : {TPoint{r.Left, r.Top}, TPoint{r.Right - 1, r.Top}, TPoint{r.Left, r.Bottom - 1},
                            TPoint{r.Right - 1, r.Bottom - 1}})
      Fill(B.get(), TRect{p.X, p.Y, p.X + 1, p.Y + 1}, ListCheckKey);
  }
  // Only the checked image gets a centre, 3 pixels in from its edge; both images share the frame,
  // fill and corners above.
  Fill(B.get(),
       TRect{ListCheckImage.Left + 3, ListCheckImage.Top + 3, ListCheckImage.Right - 3, ListCheckImage.Bottom - 3},
       ListCheck);
  return B;
}

template <class TDescription = TbsDataSkinListBox>
std::unique_ptr<TDescription> ListBox(const String& Name, int32_t Picture, bool Items) {
  auto D = std::make_unique<TDescription>(Name);
  D->PictureIndex = Picture;
  D->SkinRect = ListRect;
  D->LeftTopPoint = {10, 20};
  D->RightTopPoint = {40, 20};
  D->LeftBottomPoint = {10, 50};
  D->RightBottomPoint = {90, 50};
  D->ClientRect = ListClientRect;
  // Without Items, the three item rects keep whatever values the description starts with.
  if (Items) {
    D->ItemRect = TRect{0, 62, 60, 80};
    D->ActiveItemRect = TRect{0, 82, 60, 100};
    D->FocusItemRect = TRect{0, 102, 60, 120};
  }
  D->ItemLeftOffset = D->ItemRightOffset = 5;
  D->ItemTextRect = TRect{5, 1, 55, 17};
  D->FontName = "Arial";
  D->FontHeight = 13;
  D->FontColor = ListFont;
  D->ActiveFontColor = ListActiveFont;
  D->FocusFontColor = ListFocusFont;
  D->CaptionRect = TRect{12, 2, 52, 18};
  D->CaptionFontHeight = 13;
  D->CaptionFontColor = ListCaptionFont;
  D->UpButtonRect = ListUpButton;
  D->DownButtonRect = ListDownButton;
  D->CheckButtonRect = ListCheckButton;
  // One hot image and one pressed image serve the up, down and check buttons alike.
  const TRect hot{0, 122, 12, 136}, pressed{12, 122, 24, 136};
  D->ActiveUpButtonRect = D->ActiveDownButtonRect = D->ActiveCheckButtonRect = hot;
  D->DownUpButtonRect = D->DownDownButtonRect = D->DownCheckButtonRect = pressed;
  return D;
}

template <class TView>
std::unique_ptr<TView> View(const String& Name, TColor Font, TColor BG) {
  auto D = std::make_unique<TView>(Name);
  D->FontName = "Arial";
  D->FontHeight = 13;
  // Bold Arial 13; no picture index or skin rect is set, so these descriptions give only font and
  // background.
  D->FontStyle = TFontStyles{TFontStyle::fsBold};
  D->FontColor = Font;
  D->BGColor = BG;
  return D;
}

std::unique_ptr<TbsDataSkinCheckListBox> CheckListBox(const String& Name, int32_t Picture) {
  auto D = ListBox<TbsDataSkinCheckListBox>(Name, Picture, true);
  // Text starts at x 20 instead of ListBox's 5, leaving the item's left part to the check rect.
  D->ItemTextRect = TRect{20, 1, 55, 17};
  D->ItemCheckRect = ListItemCheckRect;
  D->CheckImageRect = ListCheckImage;
  D->UnCheckImageRect = ListUnCheckImage;
  return D;
}

}  // namespace
}  // namespace SkinKit

void AddKitListDescriptions(TbsSkinData* S) {
  using namespace SkinKit;
  // The count is read before the push, so the list boxes point at the picture appended next.
  const int32_t picture = int32_t(S->ActivePictures.size());
  S->ActivePictures.push_back(ListsPicture());
  S->ControlDescriptions.push_back(ListBox("listbox", picture, true));
  S->ControlDescriptions.push_back(ListBox("listboxnoitem", picture, false));
  S->ControlDescriptions.push_back(CheckListBox("checklistbox", picture));
  // Built the same way as "checklistbox", under another name.
  S->ControlDescriptions.push_back(CheckListBox("captionchecklistbox", picture));
  S->ControlDescriptions.push_back(View<TbsDataSkinTreeView>("treeview", TreeFont, TreeBG));
  S->ControlDescriptions.push_back(View<TbsDataSkinListView>("listview", ListViewFont, ListViewBG));
  S->ControlDescriptions.push_back(View<TbsDataSkinRichEdit>("richedit", RichEditFont, RichEditBG));
}
