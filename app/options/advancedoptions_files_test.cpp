/*
 * Tests for the Save, Load and Reset all buttons of the advanced-options window, run against a
 * test folder `Dir`. Each test sets up a script of the file, confirm or error dialogs it expects,
 * then calls the click handler directly. Afterwards it checks the controls, the live `Options`, or
 * the bytes on disk against `settingstest::StreamBytes`. `Save` and `LoadFile` wrap the common
 * script for the file dialog, and `Mentions` checks the text shown in an error form.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "app/options/advancedoptions_testing.h"
#include "app/settings/guarded_testing.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

using namespace advopttest;

namespace {

// Returns the whole file as raw bytes, or an empty string when the file cannot be opened, because
// the iterator range is then empty.
String ReadBytes(const String& Path) {
  std::ifstream in(Path, std::ios::binary);
  return String(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the next call reads it.
void WriteBytes(const String& Path, const String& Bytes) { std::ofstream(Path, std::ios::binary) << Bytes; }

// Sorted, so a comparison with an expected vector does not depend on the order the directory is
// listed in.
std::vector<String> Names(const fs::path& Dir) {
  std::vector<String> names;
  for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OptionFiles : public AdvancedOptions {
 public:
  // Save... answered with Name in the test folder.
  void Save(const String& Name) {
    // The script is armed before the click because the handler blocks inside the modal dialog;
    // Verify then fails if any expected step never ran.
    TDialogScript script;
    script.Expect(TScriptKind::Save).GoToFolder(Dir.string()).TypeName(Name).Press(IDOK);
    Dialog->SaveToFileClick(nullptr);
    script.Verify();
  }
  void LoadFile(const String& Name, int32_t Message = 0) {
    TDialogScript script;
    script.Expect(TScriptKind::Open).GoToFolder(Dir.string()).TypeName(Name).Press(IDOK);
    // A nonzero Message also expects the error form, with the string-collection text formatted
    // with the full path, as ShowFileError builds it. With 0 no error form is scripted.
    if (Message != 0)
      script.ExpectModalForm("Error")
          .Do(Shows(FormatMessageArgs(Dialog->MyStringCollection->S(Message), (Dir / Name).string())))
          .PressCaption("OK");
    Dialog->LoadFromFileClick(nullptr);
    script.Verify();
  }
  // A script step that fails unless a text of the modal form contains Part.
  static auto Mentions(const String& Part) {
    // Find walks the control tree depth first and stops at the first caption that contains Part.
    // It is a std::function so the lambda can call itself.
    return [Part](TScriptTarget t, const std::function<void(const String&)>& fail) {
      std::function<bool(TWinControl*)> find = [&](TWinControl* Parent) {
        for (int32_t i = 0; Parent != nullptr && i < Parent->ControlCount(); ++i) {
          TControl* c = Parent->Controls(i);
          if (c->Caption().find(Part) != String::npos) return true;
          if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && find(w)) return true;
        }
        return false;
      };
      if (!find(t.Form)) fail("no text with \"" + Part + "\"");
    };
  }
};

// The file holds the values on screen, which also become the live options;
// loading it into a reset window shows them in every control again.
TEST_F(OptionFiles, SavedValuesComeBackInEveryControl) {
  SetOddValues(Options, Picture("mark.png"));
  Load();
  // Changed on screen after Load, so the value in the file proves that the save stored the
  // controls first.
  Dialog->BrightEdit->SetValue(-41);
  Save("odd.ccf");
  EXPECT_EQ(Options.brightness, -41) << "the save stored the screen first";
  const std::vector<String> saved = Described();
  // The file's bytes equal the stream of the live options, so the save writes exactly what
  // StoreOptions left there.
  EXPECT_EQ(ReadBytes((Dir / "odd.ccf").string()), settingstest::StreamBytes(&Options));
  Dialog->ResetAllClick(nullptr);
  EXPECT_FALSE(Dialog->ChkApplyResize->Checked());
  EXPECT_EQ(Described(), saved) << "Reset all changes the controls only";
  LoadFile("odd.ccf");
  // The live options go back to their defaults, so only the controls loaded from the file can
  // bring the saved values back.
  ResetOptions();
  // No control carries this value, so StoreOptions cannot restore it; it is set by hand to match
  // the saved state.
  Options.FastResize = true;  // no control holds it
  ASSERT_TRUE(Dialog->StoreOptions());
  EXPECT_EQ(Described(), saved);
}

// Values a file can hold that the controls show in their own way.
TEST_F(OptionFiles, LoadedFilesFillGapsWithDefaults) {
  const struct {
    std::function<void(TOptionsInfo&)> Set;
    std::function<void()> Expect;
  } cases[] = {
      {[](TOptionsInfo& O) { O.Text = u""; },
       [this] { EXPECT_EQ(Dialog->MemoText->Text(), "($H1)") << "an empty text is not written"; }},
      {[](TOptionsInfo& O) { O.RotateIndex = 0; }, [this] { EXPECT_TRUE(Dialog->Chk270->Checked()); }},
      {[](TOptionsInfo& O) { O.RotateIndex = 180; }, [this] { EXPECT_TRUE(Dialog->Chk180->Checked()); }},
  };
  // Each case writes the defaults with one field changed, overwriting case.ccf. The memo and Chk90
  // are set to other values first, so an expectation holds only if the load replaced them.
  for (const auto& c : cases) {
    TOptionsInfo o;
    c.Set(o);
    WriteBytes((Dir / "case.ccf").string(), settingstest::StreamBytes(&o));
    Dialog->MemoText->SetText("typed");
    Dialog->Chk90->SetChecked(true);
    LoadFile("case.ccf");
    c.Expect();
  }
}

// A file can hold any number for a choice or a text size. Each list shows
// the item at the near end of its own, the text the largest size the font
// chooser offers, and OK stores them: no list is left empty.
TEST_F(OptionFiles, ChoicesOutOfTheirListsLoadAsTheNearestItem) {
  // These values lie below zero or past the end of any list. A negative value must select item 0;
  // any other must select the last item.
  for (const int32_t far : {INT32_MIN, -1, 77, 100000}) {
    SCOPED_TRACE(far);
    TOptionsInfo o;
    std::vector<const TOptionBinding*> lists;
    // Every option bound to a combo box gets the far value through its published property, so new
    // lists are covered without changing the test.
    for (const TOptionBinding& b : OptionsInfoBindings().Rows)
      if (b.Kind == TBindKind::bkCombo) {
        OptionsInfoClass().FindProp(b.Key)->SetOrd(&o, far);
        lists.push_back(&b);
      }
    // Guards against the loop passing with nothing checked.
    ASSERT_FALSE(lists.empty());
    o.TextSize = far;
    WriteBytes((Dir / "far.ccf").string(), settingstest::StreamBytes(&o));
    LoadFile("far.ccf");
    for (const TOptionBinding* b : lists) {
      auto* list = dynamic_cast<TbsSkinComboBox*>(Dialog->FindComponent(b->Controls.front()));
      ASSERT_NE(list, nullptr) << b->Key;
      EXPECT_EQ(list->ItemIndex(), far < 0 ? 0 : list->Items()->Count() - 1) << b->Key;
    }
    // For example, -1 gives 1, and 100000 gives kMaxTextSize.
    const int32_t size = std::clamp(far, 1, kMaxTextSize);
    auto* fontName = dynamic_cast<TControl*>(Dialog->FindComponent("FontStyleLabel"));
    ASSERT_NE(fontName, nullptr);
    // The font label shows the size after a comma, so ",<size>" must appear in its caption.
    EXPECT_NE(fontName->Caption().find("," + IntToStr(size)), String::npos) << fontName->Caption();
    ASSERT_TRUE(Dialog->StoreOptions());
    EXPECT_EQ(Options.TextSize, size);
    // After OK no stored choice is negative, which would mean an empty selection.
    for (const TOptionBinding* b : lists) EXPECT_GE(OptionsInfoClass().FindProp(b->Key)->GetOrd(&Options), 0);
  }
  // The text page's font chooser takes no size that a file could not hold.
  HWND chooser = nullptr;
  TDialogScript script;
  // Picking one point above the limit makes the chooser show its own error box. The next step
  // closes the chooser with Cancel, posted to the handle that was recorded, and Enter dismisses
  // the box.
  script.Expect(TScriptKind::Font)
      .Do([&](TScriptTarget t, const auto&) { chooser = t.Dialog; })
      .PickFont(String(), String(), IntToStr(kMaxTextSize + 1))
      .Press(IDOK);
  script.ExpectMessageBox()
      .Caption("Font")
      .Text("Size must be between 1 and " + IntToStr(kMaxTextSize) + " points.")
      .Do([&](TScriptTarget, const auto&) { PostMessage(chooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); })
      .Key(VK_RETURN);
  Dialog->BntTextFontClick(nullptr);
  script.Verify();
  // The size stays at the one the last far value was clamped to, 100000 clamped to kMaxTextSize,
  // so the rejected size never reached the window.
  EXPECT_EQ(Dialog->Snapshot()->TextSize, kMaxTextSize);
}

TEST_F(OptionFiles, ForeignDamagedAndMissingFilesAreRefused) {
  TIOParas paras;
  const String good = settingstest::StreamBytes(&Options);
  // A stream of another class, half a valid stream, and plain text. Each of them is read and then
  // rejected by ReadOptionFile.
  WriteBytes((Dir / "paras.ccf").string(), settingstest::StreamBytes(&paras));
  WriteBytes((Dir / "cut.ccf").string(), good.substr(0, good.size() / 2));
  WriteBytes((Dir / "text.ccf").string(), "UseResize = True\n");
  Dialog->BrightEdit->SetValue(17);
  const std::pair<const char*, int32_t> cases[] = {
      {"paras.ccf", 11}, {"cut.ccf", 11}, {"text.ccf", 11}, {"missing.ccf", 12}};
  // Message 11 is the one LoadFromFileClick shows when reading fails, and 12 the one it shows when
  // the file does not exist.
  for (const auto& [name, message] : cases) {
    LoadFile(name, message);
    EXPECT_EQ(Dialog->BrightEdit->Value(), 17) << name << ": the controls stay";
  }
}

// Reset all shows the defaults; a save then writes the defaults' stream.
TEST_F(OptionFiles, ResetAllThenSaveWritesTheDefaultsFixture) {
  SetOddValues(Options, Picture("mark.png"));
  // Reset all cannot reach this value, so it is set to what the fixture file holds.
  Options.FastResize = false;  // no control holds it
  Load();
  Dialog->ResetAllClick(nullptr);
  Save("defaults.ccf");
  EXPECT_EQ(ReadBytes((Dir / "defaults.ccf").string()),
            ReadBytes(PROJECT_TESTDATA_DIR "/streaming/options_info_defaults.ccf"));
}

TEST_F(OptionFiles, ResetAllThenCancelLeavesTheLiveOptions) {
  SetOddValues(Options, Picture("mark.png"));
  const String before = settingstest::StreamBytes(&Options);
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do(Act([&] {
                 ClickOn(Dialog->ResetAll);
                 // Lets the click's messages be processed before the checkbox is read.
                 Pump();
                 EXPECT_FALSE(Dialog->ChkApplyResize->Checked());
               })).PressCaption("Cancel");
            }),
            mrCancel);
  EXPECT_EQ(settingstest::StreamBytes(&Options), before);
}

// An existing file is replaced only after the question.
TEST_F(OptionFiles, AnExistingFileIsReplacedOnlyOnOK) {
  const String path = (Dir / "old.ccf").string();
  WriteBytes(path, "old");
  // The order matters: Cancel runs first while the file still holds "old", then OK must replace
  // it.
  for (const bool replace : {false, true}) {
    TDialogScript script;
    script.Expect(TScriptKind::Save).GoToFolder(Dir.string()).TypeName("old.ccf").Press(IDOK);
    script.ExpectModalForm("Confirm").PressCaption(replace ? "OK" : "Cancel");
    Dialog->SaveToFileClick(nullptr);
    script.Verify();
    EXPECT_EQ(ReadBytes(path) == "old", !replace);
  }
}

// A write that fails leaves the old file whole, no temporary file, and says
// so naming the file; the error also reaches the guard's hook.
TEST_F(OptionFiles, AFailedSaveKeepsTheOldFileAndSaysSo) {
  const String path = (Dir / "kept.ccf").string();
  // 3000 bytes, well above the 100-byte limit below, so the old file could not have been rewritten
  // under that limit.
  const String old(3000, 'k');
  const struct {
    const char* Name;
    std::function<void()> Break, Mend;
  } cases[] = {
      {"file size limit",
       [] {
         // Without this, going past the size limit would end the process with a signal instead of
         // making the write fail.
         std::signal(SIGXFSZ, SIG_IGN);
         struct rlimit low;
         getrlimit(RLIMIT_FSIZE, &low);
         // Only the soft limit is lowered, so Mend can raise it back to the hard maximum.
         low.rlim_cur = 100;
         setrlimit(RLIMIT_FSIZE, &low);
       },
       [] {
         struct rlimit high;
         getrlimit(RLIMIT_FSIZE, &high);
         high.rlim_cur = high.rlim_max;
         setrlimit(RLIMIT_FSIZE, &high);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
      {"read-only target", [&] { chmod(path.c_str(), 0444); }, [&] { chmod(path.c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so the check on Names sees only what this case left behind.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    WriteBytes(path, old);
    TGuardedRecorder recorder;
    TDialogScript script;
    script.Expect(TScriptKind::Save).GoToFolder(Dir.string()).TypeName("kept.ccf").Press(IDOK);
    script.ExpectModalForm("Confirm").PressCaption("OK");
    script.ExpectModalForm("Error").Do(Mentions(path)).PressCaption("OK");
    // The fault is active only around the click and is undone before Verify, so a failing check
    // below cannot leave the process limited.
    c.Break();
    Dialog->SaveToFileClick(nullptr);
    c.Mend();
    script.Verify();
    EXPECT_EQ(ReadBytes(path), old) << c.Name;
    // Only the original file remains: no temporary file is left in the folder.
    EXPECT_EQ(Names(Dir), std::vector<String>{"kept.ccf"}) << c.Name;
    // SaveOptionFile reports the exception once, through ReportCurrentException.
    EXPECT_EQ(recorder.Take().size(), 1u) << c.Name;
  }
}

}  // namespace
