// Classes used by the streaming tests and fuzz targets: one of every property
// kind, and a stand-in for the advanced-options class of the option files
// with the same property kinds, order and defaults.
#pragma once

#include <cstdint>

#include "platform/rtl/collection.h"
#include "platform/rtl/components.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/graphtypes.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/typinfo.h"

// A nested persistent object (streamed as "Font.Name" ...).
class TStreamTestFont : public TPersistent {
 public:
  const char* ClassName() const override { return "TStreamTestFont"; }
  String Name = "Arial";
  int32_t Size = 10;  // declared default 10
  TFontStyles Style;
  TColor Color = clBlack;
};

class TStreamTestItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  const char* ClassName() const override { return "TStreamTestItem"; }
  String Caption;
  int32_t Value = 0;
  WideString Note;
};

// Every property kind, children through GetChildren, a binary defined
// property, and a record of Loaded.
class TStreamTestObject : public TComponent {
 public:
  // Items is given a factory for TStreamTestItem, so the collection creates items of that class;
  // LiveCount rises here and falls in the destructor, so it counts the instances alive at any
  // moment.
  explicit TStreamTestObject(TComponent* AOwner) : TComponent(AOwner), Items(CollectionItemFactory<TStreamTestItem>()) {
    ++LiveCount();
  }
  ~TStreamTestObject() override {
    // The owned components are destroyed before the count is lowered.
    DestroyComponents();
    --LiveCount();
  }
  const char* ClassName() const override { return "TStreamTestObject"; }

  // A function-local static inside a member defined in the class is one counter for the whole
  // program, shared by every translation unit that includes this header.
  static int& LiveCount() {
    static int count = 0;
    return count;
  }

  int32_t Count = 0;
  int64_t Big = 0;
  // Small and Short are registered with Int in StreamTestObjectClass, so they stream through the
  // same integer kind as Count.
  uint8_t Small = 0;
  int16_t Short = 0;
  int32_t Defaulted = 7;  // declared default 7
  int32_t Hidden = 0;     // stored only when StoreHidden
  // Read by the Stored predicate in StreamTestObjectClass each time Hidden may be written.
  bool StoreHidden = false;
  bool Flag = false;
  bool Enabled = true;  // declared default true
  TAlignment Align = TAlignment::taLeftJustify;
  TFontStyles Style;
  TColor Color = clBtnFace;
  double Ratio = 0;
  float Scale = 0;
  TDateTime When = 0;
  double Price = 0;  // currency
  String Caption;
  WideString Title;
  TStreamTestFont Font;
  // Loaded copies what this reference points at into BuddyInLoaded.
  TComponentRef<TComponent> Buddy;
  TCollection Items;
  TStringList Lines;
  // Not listed in StreamTestObjectClass; it streams only through the binary property "Data"
  // defined in DefineProperties.
  TMemoryStream Data;

  // LoadedCount and the three fields after it record what Loaded saw on its last call.
  int LoadedCount = 0;
  bool LoadingInLoaded = false;
  bool ReadingInLoaded = false;
  TComponent* BuddyInLoaded = nullptr;

  // The flags and Buddy are captured before the base Loaded runs, so they show the state as it was
  // when Loaded was entered.
  void Loaded() override {
    ++LoadedCount;
    LoadingInLoaded = ComponentState().Contains(TComponentStateItem::csLoading);
    ReadingInLoaded = ComponentState().Contains(TComponentStateItem::csReading);
    BuddyInLoaded = Buddy.Get();
    TComponent::Loaded();
  }

  // Every owned component is handed to Proc in index order; the second argument is ignored.
  void GetChildren(std::function<void(TComponent*)> Proc, TComponent*) override {
    for (int32_t i = 0; i < ComponentCount(); ++i) Proc(Components(i));
  }

 protected:
  void DefineProperties(TFiler* Filer) override {
    // The base definitions come first; the read lambda loads Data from the given stream and the
    // write lambda saves all of Data into it.
    TComponent::DefineProperties(Filer);
    // Always present, so an empty block streams an empty value.
    Filer->DefineBinaryProperty(
        "Data", [this](TStream* s) { Data.LoadFromStream(s); }, [this](TStream* s) { Data.SaveToStream(s); }, true);
  }
};

// The static local is built once, on the first call, and the same reference is answered after
// that; Default(10) follows Size and matches the field's initial value.
inline const TClassInfo& StreamTestFontClass() {
  using T = TStreamTestFont;
  static const TClassInfo info = TClassBuilder<T>("TStreamTestFont")
                                     .String("Name", &T::Name)
                                     .Int("Size", &T::Size)
                                     .Default(10)
                                     .Set("Style", &T::Style, TypeInfoTFontStyle())
                                     .Color("Color", &T::Color)
                                     .Build();
  return info;
}

// No Default follows any of the item's three properties.
inline const TClassInfo& StreamTestItemClass() {
  using T = TStreamTestItem;
  static const TClassInfo info = TClassBuilder<T>("TStreamTestItem")
                                     .String("Caption", &T::Caption)
                                     .Int("Value", &T::Value)
                                     .WideString("Note", &T::Note)
                                     .Build();
  return info;
}

// The properties follow the field order of TStreamTestObject, with Hidden, Lines and Data as
// exceptions: Hidden is written only when its Stored predicate answers true, Lines is the last
// property listed here, and Data is absent from this list because it comes from DefineProperties.
// Only Defaulted (7) and Enabled (true) have a Default, and each equals its field's initial value.
inline const TClassInfo& StreamTestObjectClass() {
  using T = TStreamTestObject;
  static const TClassInfo info = TClassBuilder<T>("TStreamTestObject")
                                     .Int("Count", &T::Count)
                                     .Int64("Big", &T::Big)
                                     .Int("Small", &T::Small)
                                     .Int("Short", &T::Short)
                                     .Int("Defaulted", &T::Defaulted)
                                     .Default(7)
                                     .Int("Hidden", &T::Hidden)
                                     .Stored([](T& o) { return o.StoreHidden; })
                                     .Bool("Flag", &T::Flag)
                                     .Bool("Enabled", &T::Enabled)
                                     .Default(true)
                                     .Enum("Align", &T::Align, TypeInfoTAlignment())
                                     .Set("Style", &T::Style, TypeInfoTFontStyle())
                                     .Color("Color", &T::Color)
                                     .Float("Ratio", &T::Ratio)
                                     .Single("Scale", &T::Scale)
                                     .DateTime("When", &T::When)
                                     .Currency("Price", &T::Price)
                                     .String("Caption", &T::Caption)
                                     .WideString("Title", &T::Title)
                                     .Object("Font", &T::Font)
                                     .Component("Buddy", &T::Buddy)
                                     .Collection("Items", &T::Items)
                                     .Strings("Lines", &T::Lines)
                                     .Build();
  return info;
}

// A settings object of the kind stored in option files: integers of every
// width, strings that may be empty or long, colours with and without a name,
// a double, wide strings and a set, none with a declared default.
class TStreamTestOptions : public TComponent {
 public:
  explicit TStreamTestOptions(TComponent* AOwner) : TComponent(AOwner) {}
  const char* ClassName() const override { return "TStreamTestOptions"; }

  bool UseResize = false;
  // ResizeFilter and RotateIndex start non-zero, yet no Default follows them in
  // StreamTestOptionsClass.
  int32_t resizeWidth = 0, resizeHeight = 0, ResizePercentage = 0, ResizeFilter = 7, RotateIndex = 90;
  int32_t CropX = 0, CropY = 0, CropW = 640, CropH = 480;
  // These are streamed as String properties, not integers, even though they hold digits.
  String CropRW = "4", CropRH = "3", CropPW = "6";
  TColor canvasBackgroundColor = clWhite;
  int32_t brightness = 0, contrast = 0;
  double gamma = 1.0;
  WideString Text = u"($H1)";
  TColor TextColor = clWhite;
  WideString TextFont = u"Verdana";
  // TextStyle starts as the set holding fsBold, not the empty set.
  TFontStyles TextStyle{TFontStyle::fsBold};
  WideString ImageFilename;
  bool Frame1 = true;
  TColor F1C = clWhite, InFC = clWhite, ShadowColor = clBlack;
};

// The properties are listed in the order the fields are declared in TStreamTestOptions.
inline const TClassInfo& StreamTestOptionsClass() {
  using T = TStreamTestOptions;
  static const TClassInfo info = TClassBuilder<T>("TStreamTestOptions")
                                     .Bool("UseResize", &T::UseResize)
                                     .Int("resizeWidth", &T::resizeWidth)
                                     .Int("resizeHeight", &T::resizeHeight)
                                     .Int("ResizePercentage", &T::ResizePercentage)
                                     .Int("ResizeFilter", &T::ResizeFilter)
                                     .Int("RotateIndex", &T::RotateIndex)
                                     .Int("CropX", &T::CropX)
                                     .Int("CropY", &T::CropY)
                                     .Int("CropW", &T::CropW)
                                     .Int("CropH", &T::CropH)
                                     .String("CropRW", &T::CropRW)
                                     .String("CropRH", &T::CropRH)
                                     .String("CropPW", &T::CropPW)
                                     .Color("canvasBackgroundColor", &T::canvasBackgroundColor)
                                     .Int("brightness", &T::brightness)
                                     .Int("contrast", &T::contrast)
                                     .Float("gamma", &T::gamma)
                                     .WideString("Text", &T::Text)
                                     .Color("TextColor", &T::TextColor)
                                     .WideString("TextFont", &T::TextFont)
                                     .Set("TextStyle", &T::TextStyle, TypeInfoTFontStyle())
                                     .WideString("ImageFilename", &T::ImageFilename)
                                     .Bool("Frame1", &T::Frame1)
                                     .Color("F1C", &T::F1C)
                                     .Color("InFC", &T::InFC)
                                     .Color("ShadowColor", &T::ShadowColor)
                                     .Build();
  return info;
}

// Each accessor builds its static info if it has not been built yet; the registry is handed
// pointers to these statics, which last for the whole program.
inline void RegisterStreamingTestClasses() {
  RegisterClasses(
      {&StreamTestFontClass(), &StreamTestItemClass(), &StreamTestObjectClass(), &StreamTestOptionsClass()});
}
