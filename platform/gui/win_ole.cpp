#include "platform/gui/win_ole.h"

#include <cstring>
#include <unordered_map>

#include "platform/gui/win_paint_internal.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/byteorder.h"

// ---- Object model start-up ----------------------------------------------------------

namespace {
thread_local int32_t OleInitCount = 0;

HRESULT InitOnce() { return OleInitCount++ == 0 ? S_OK : S_FALSE; }
void UninitOnce() {
  if (OleInitCount > 0) --OleInitCount;
}
}  // namespace

HRESULT OleInitialize(void*) { return InitOnce(); }
void OleUninitialize() { UninitOnce(); }
HRESULT CoInitializeEx(void*, uint32_t) { return InitOnce(); }
HRESULT CoInitialize(void*) { return InitOnce(); }
void CoUninitialize() { UninitOnce(); }

// ---- Memory blocks ------------------------------------------------------------------

namespace {

// A copy of a block; 0 for a bad handle or when memory runs out.
HGLOBAL CopyBlock(HGLOBAL src) {
  const size_t size = GlobalSize(src);
  const void* from = GlobalLock(src);
  if (!from) return 0;
  HGLOBAL dst = GlobalAlloc(GMEM_MOVEABLE, size);
  if (dst) {
    void* to = GlobalLock(dst);
    if (size) std::memcpy(to, from, size);
    GlobalUnlock(dst);
  }
  GlobalUnlock(src);
  return dst;
}

HGLOBAL BlockOf(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return 0;
  void* to = GlobalLock(h);
  if (size) std::memcpy(to, data, size);
  GlobalUnlock(h);
  return h;
}

}  // namespace

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  }
  *medium = STGMEDIUM{};
}

// ---- Data objects ----------------------------------------------------------------

namespace {

class TFormatEnumerator final : public TComObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
 public:
  explicit TFormatEnumerator(std::vector<FORMATETC> formats, size_t index = 0)
      : FFormats(std::move(formats)), FIndex(index) {}

  HRESULT Next(uint32_t count, FORMATETC* formats, uint32_t* fetched) override {
    if (!formats && count) return E_POINTER;
    uint32_t n = 0;
    while (n < count && FIndex < FFormats.size()) formats[n++] = FFormats[FIndex++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(uint32_t count) override {
    const size_t left = FFormats.size() - FIndex;
    FIndex += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    FIndex = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** clone) override {
    if (!clone) return E_POINTER;
    *clone = new TFormatEnumerator(FFormats, FIndex);
    return S_OK;
  }

 private:
  std::vector<FORMATETC> FFormats;
  size_t FIndex;
};

class TDataObject final : public TComObject<IDataObject, IID_IDataObject> {
 public:
  ~TDataObject() override {
    for (const TEntry& e : FEntries) GlobalFree(e.Data);
  }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    *medium = STGMEDIUM{};
    const HRESULT hr = QueryGetData(format);
    if (hr != S_OK) return hr;
    HGLOBAL copy = CopyBlock(Find(format->cfFormat)->Data);
    if (!copy) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    return S_OK;
  }
  HRESULT QueryGetData(const FORMATETC* format) override {
    if (!format) return E_POINTER;
    if (!Find(format->cfFormat) || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, bool release) override {
    if (!format || !medium) return E_POINTER;
    if (medium->tymed != TYMED_HGLOBAL || (format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    HGLOBAL data = release ? medium->hGlobal : CopyBlock(medium->hGlobal);
    if (!data) return release ? E_INVALIDARG : E_OUTOFMEMORY;
    if (release && medium->pUnkForRelease) {
      // The block stays owned by its releaser; keep a copy of our own.
      data = CopyBlock(medium->hGlobal);
      if (!data) return E_OUTOFMEMORY;
      ReleaseStgMedium(medium);
    } else if (release) {
      *medium = STGMEDIUM{};
    }
    if (TEntry* e = Find(format->cfFormat)) {
      GlobalFree(e->Data);
      e->Data = data;
    } else {
      FORMATETC f = *format;
      f.ptd = nullptr;
      f.tymed = TYMED_HGLOBAL;
      FEntries.push_back(TEntry{f, data});
    }
    return S_OK;
  }
  HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** formats) override {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    for (const TEntry& e : FEntries) list.push_back(e.Format);
    *formats = new TFormatEnumerator(std::move(list));
    return S_OK;
  }

 private:
  struct TEntry {
    FORMATETC Format;
    HGLOBAL Data;
  };
  std::vector<TEntry> FEntries;

  TEntry* Find(CLIPFORMAT format) {
    for (TEntry& e : FEntries)
      if (e.Format.cfFormat == format) return &e;
    return nullptr;
  }
};

}  // namespace

IDataObject* CreateDataObject() { return new TDataObject; }

// ---- File lists ----------------------------------------------------------------------

namespace {

// The names in the block's units, each ended by a zero, the list by an
// empty name: UTF-16 little-endian (written byte by byte so the layout does
// not depend on the host), or the bytes as they are.
String ListUnits(const std::vector<const String*>& names, bool wide) {
  String units;
  for (const String* name : names) {
    if (!wide) {
      units.append(*name).push_back('\0');
      continue;
    }
    for (char16_t c : UTF8ToUTF16(*name)) units.append({char(c & 0xFF), char(c >> 8)});
    units.append(2, '\0');
  }
  units.append(wide ? 2 : 1, '\0');
  return units;
}

}  // namespace

// A name that is not UTF-8 has no UTF-16 form: the whole list then goes
// 8-bit, so that every name still names its file.
HGLOBAL CreateDropFilesBlock(const std::vector<String>& paths, TPoint pt, bool nonClient) {
  std::vector<const String*> names;
  bool wide = true;
  for (const String& p : paths) {
    // The list cannot carry these: an empty name would end it, a zero
    // inside a name would split it in two.
    if (p.empty() || p.find('\0') != String::npos) continue;
    names.push_back(&p);
    wide = wide && IsValidUTF8(p);
  }
  DROPFILES head;
  head.pFiles = sizeof(DROPFILES);  // even, so every UTF-16 unit is aligned
  head.pt = pt;
  head.fNC = nonClient ? 1 : 0;
  head.fWide = wide ? 1 : 0;
  String bytes(reinterpret_cast<const char*>(&head), sizeof head);
  bytes += ListUnits(names, wide);
  return BlockOf(bytes.data(), bytes.size());
}

HGLOBAL CreateDropLeftOutBlock(const TDropLeftOut& LeftOut) {
  String bytes(12, '\0');
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  PutLE32(p, LeftOut.Why);
  PutLE32(p + 4, LeftOut.Count);
  PutLE32(p + 8, LeftOut.Before);
  bytes += LeftOut.Item;
  return BlockOf(bytes.data(), bytes.size());
}

TDropLeftOut ReadDropLeftOut(HGLOBAL Block) {
  TDropLeftOut out;
  const size_t size = GlobalSize(Block);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(Block));
  if (p == nullptr) return out;
  const uint32_t why = size >= 12 ? GetLE32(p) : 0;
  if (why <= TDropLeftOut::ZeroInName && why != TDropLeftOut::None) {
    out.Why = static_cast<TDropLeftOut::TWhy>(why);
    out.Count = GetLE32(p + 4);
    out.Before = GetLE32(p + 8);
    out.Item.assign(reinterpret_cast<const char*>(p + 12), size - 12);
  }
  GlobalUnlock(Block);
  return out;
}

namespace {

// Sets a block of the format on the data object; false when it could not.
bool SetBlock(IDataObject* data, CLIPFORMAT format, HGLOBAL block) {
  FORMATETC f;
  f.cfFormat = format;
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  if (m.hGlobal && data->SetData(&f, &m, true) == S_OK) return true;
  ReleaseStgMedium(&m);
  return false;
}

// A data object holding the files as a drop block whose point is Pt, and
// what was left out of them; null when it could not be made.
IDataObject* DropFilesDataObject(const std::vector<String>& paths, TPoint pt, const TDropLeftOut& leftOut) {
  IDataObject* data = CreateDataObject();
  const auto leftOutFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_DROPLEFTOUT));
  if (!SetBlock(data, CF_HDROP, CreateDropFilesBlock(paths, pt)) ||
      (leftOut.Any() && !SetBlock(data, leftOutFormat, CreateDropLeftOutBlock(leftOut)))) {
    data->Release();
    return nullptr;
  }
  return data;
}

}  // namespace

IDataObject* CreateFileListDataObject(const std::vector<String>& paths, uint32_t effect, const TDropLeftOut& leftOut) {
  IDataObject* data = DropFilesDataObject(paths, TPoint{}, leftOut);
  if (data == nullptr || effect == DROPEFFECT_NONE) return data;
  const uint8_t bytes[4] = {uint8_t(effect), uint8_t(effect >> 8), uint8_t(effect >> 16), uint8_t(effect >> 24)};
  if (SetBlock(data, static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT)),
               BlockOf(bytes, sizeof bytes)))
    return data;
  data->Release();
  return nullptr;
}

namespace {

// The header of a DROPFILES block and where its names lie.
struct TDropHead {
  bool Valid = false;
  bool Wide = false;
  TPoint Pt;
  bool NonClient = false;
  size_t Offset = 0;
};

TDropHead ReadDropHead(const uint8_t* p, size_t size) {
  TDropHead h;
  if (p == nullptr || size < sizeof(DROPFILES)) return h;
  h.Offset = GetLE32(p);
  h.Pt = TPoint{static_cast<int32_t>(GetLE32(p + 4)), static_cast<int32_t>(GetLE32(p + 8))};
  h.NonClient = GetLE32(p + 12) != 0;
  h.Wide = GetLE32(p + 16) != 0;
  h.Valid = true;
  return h;
}

std::atomic<uint64_t> gDropListWalks{0};

// Calls Name(start, units) for each name of the list in order until it
// answers false, and answers the names seen. A name runs to its terminator
// or to the end of the block; an empty name ends the list. A name past
// kMaxDropNames is counted, not given, and ends the walk: the answer then
// exceeds the limit. Nothing is copied: a walk to one name costs a scan.
template <class F>
size_t WalkDropNames(const uint8_t* p, size_t size, const TDropHead& h, F&& Name) {
  gDropListWalks.fetch_add(1, std::memory_order_relaxed);
  size_t count = 0, pos = h.Offset;
  const size_t unit = h.Wide ? 2 : 1;
  while (h.Offset <= size && pos + unit <= size && count <= kMaxDropNames) {
    const uint8_t* start = p + pos;
    size_t units = 0;
    if (h.Wide) {
      for (; pos + 2 <= size && (p[pos] | p[pos + 1]) != 0; pos += 2) ++units;
    } else {
      const void* nul = std::memchr(start, 0, size - pos);
      units = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start) : size - pos;
      pos += units;
    }
    if (units == 0) break;
    if (++count > kMaxDropNames || !Name(start, units)) break;
    pos += unit;  // past the terminator (or past the end: the walk ends)
  }
  return count;
}

WideString WideName(const uint8_t* start, size_t units, bool wide) {
  if (!wide) return UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(start), units));
  WideString name(units, u'\0');
  for (size_t i = 0; i < units; ++i) name[i] = static_cast<char16_t>(start[2 * i] | (start[2 * i + 1] << 8));
  return name;
}

String NarrowName(const uint8_t* start, size_t units, bool wide) {
  if (!wide) return String(reinterpret_cast<const char*>(start), units);
  return UTF16ToUTF8(WideName(start, units, true));
}

// The count (file 0xFFFFFFFF), or the name at the index made by Of; false
// for a bad block or index.
template <class S, class Convert>
bool QueryDropName(HDROP drop, uint32_t file, S& name, uint32_t& count, Convert&& Of) {
  const size_t size = GlobalSize(drop);
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(drop));
  const TDropHead h = ReadDropHead(p, size);
  bool found = false;
  if (h.Valid) {
    // On to the end of the list: a name of a list too long is no name.
    size_t i = 0;
    count = static_cast<uint32_t>(WalkDropNames(p, size, h, [&](const uint8_t* start, size_t units) {
      if (file != 0xFFFFFFFFu && i++ == file) {
        name = Of(start, units, h.Wide);
        found = true;
      }
      return true;
    }));
  }
  if (p) GlobalUnlock(drop);
  if (count > kMaxDropNames) count = 0, found = false;
  return h.Valid && (found || file == 0xFFFFFFFFu);
}

// Copies a name cut to size - 1 units (never inside a UTF-8 sequence or a
// surrogate pair) with a terminator; answers the units copied, or the full
// length without a buffer.
template <class Ch>
uint32_t CopyName(const std::basic_string<Ch>& name, Ch* buffer, uint32_t size) {
  const uint32_t len = static_cast<uint32_t>(name.size());
  if (!buffer) return len;
  if (size == 0) return 0;
  uint32_t n = len < size - 1 ? len : size - 1;
  if (n < len) {
    if constexpr (sizeof(Ch) == 1) {
      while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
    } else {
      if (n > 0 && (uint16_t(name[n]) & 0xFC00) == 0xDC00) --n;
    }
  }
  std::memcpy(buffer, name.data(), n * sizeof(Ch));
  buffer[n] = 0;
  return n;
}

}  // namespace

uint32_t DragQueryFile(HDROP drop, uint32_t file, char* buffer, uint32_t size) {
  String name;
  uint32_t count = 0;
  if (!QueryDropName(drop, file, name, count, NarrowName)) return 0;
  return file == 0xFFFFFFFFu ? count : CopyName(name, buffer, size);
}

uint32_t DragQueryFileW(HDROP drop, uint32_t file, char16_t* buffer, uint32_t size) {
  WideString name;
  uint32_t count = 0;
  if (!QueryDropName(drop, file, name, count, WideName)) return 0;
  return file == 0xFFFFFFFFu ? count : CopyName(name, buffer, size);
}

std::vector<String> DragQueryFiles(HDROP drop, bool* tooMany) {
  std::vector<String> names;
  const size_t size = GlobalSize(drop);
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(drop));
  const TDropHead h = ReadDropHead(p, size);
  size_t count = 0;
  if (h.Valid)
    count = WalkDropNames(p, size, h, [&](const uint8_t* start, size_t units) {
      names.push_back(NarrowName(start, units, h.Wide));
      return true;
    });
  if (p) GlobalUnlock(drop);
  if (tooMany) *tooMany = count > kMaxDropNames;
  if (count > kMaxDropNames) names = std::vector<String>();
  return names;
}

uint64_t DropListWalks() { return gDropListWalks.load(std::memory_order_relaxed); }

bool DragQueryPoint(HDROP drop, TPoint* pt) {
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(drop));
  const TDropHead h = ReadDropHead(p, GlobalSize(drop));
  if (p) GlobalUnlock(drop);
  if (!h.Valid) return false;
  if (pt) *pt = h.Pt;
  return !h.NonClient;
}

void DragFinish(HDROP drop) { GlobalFree(drop); }

// ---- Registration --------------------------------------------------------------------

namespace {

std::unordered_map<HWND, IDropTarget*>& Targets() {
  static auto* targets = new std::unordered_map<HWND, IDropTarget*>;
  return *targets;
}

// The registered target of the window under the point or its nearest
// ancestor; the window it belongs to in *owner.
IDropTarget* TargetAt(TPoint screen, HWND* owner) {
  *owner = nullptr;
  const HWND desktop = GetDesktopWindow();
  for (HWND h = WindowFromPoint(screen); h && h != desktop; h = GetAncestor(h, GA_PARENT)) {
    auto it = Targets().find(h);
    if (it != Targets().end()) {
      *owner = h;
      return it->second;
    }
  }
  return nullptr;
}

uint32_t KeyState() {
  uint32_t k = 0;
  if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) k |= MK_ALT;
  return k;
}

constexpr uint32_t kAllEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

const char* const kTrackerClass = "OleDragTracker";

LRESULT TrackerProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND CreateTracker() {
  WNDCLASS wc;
  wc.lpfnWndProc = TrackerProc;
  wc.lpszClassName = kTrackerClass;
  RegisterClass(wc);  // fails harmlessly once registered
  return CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kTrackerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                        nullptr, nullptr);
}

// The target currently under the drag, entered or not.
struct TDragOver {
  IDataObject* Data = nullptr;
  uint32_t Ok = 0;
  HWND Wnd = nullptr;             // window whose registration is under the pointer
  IDropTarget* Target = nullptr;  // entered target (a reference held), nullptr when none
  uint32_t Effect = DROPEFFECT_NONE;

  void Leave() {
    if (Target) {
      Target->DragLeave();
      Target->Release();
    }
    Target = nullptr;
    Wnd = nullptr;
    Effect = DROPEFFECT_NONE;
  }

  void Move(TPoint pt, uint32_t keys) {
    HWND wnd;
    IDropTarget* t = TargetAt(pt, &wnd);
    const POINTL p{pt.X, pt.Y};
    if (wnd != Wnd || (t && t != Target && Target)) {
      Leave();
      Wnd = wnd;
      if (t) {
        uint32_t e = Ok;
        t->AddRef();
        if (t->DragEnter(Data, keys, p, &e) == S_OK) {
          Target = t;
          Effect = e & (Ok | DROPEFFECT_SCROLL);
        } else {
          t->Release();  // refused: not entered, no DragLeave
        }
      }
    } else if (Target) {
      uint32_t e = Ok;
      Target->DragOver(keys, p, &e);
      Effect = e & (Ok | DROPEFFECT_SCROLL);
    }
  }
};

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!WinFind(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (Targets().count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  Targets()[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  auto it = Targets().find(hwnd);
  if (it == Targets().end()) return WinFind(hwnd) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
  IDropTarget* t = it->second;
  Targets().erase(it);
  t->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t okEffects, uint32_t* effect) {
  WinAssertMainThread("DoDragDrop");
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  const HWND tracker = CreateTracker();
  if (!tracker) return E_OUTOFMEMORY;
  data->AddRef();
  SetCapture(tracker);
  TDragOver over;
  over.Data = data;
  over.Ok = okEffects;
  TPoint pt;
  GetCursorPos(&pt);
  uint32_t keys = KeyState();
  over.Move(pt, keys);
  source->GiveFeedback(over.Effect);
  HRESULT result = DRAGDROP_S_CANCEL;
  {
    TWinLoopScope scope("DoDragDrop");
    TMSG m;
    while (true) {
      if (GetCapture() != tracker) break;  // capture taken away: cancel
      const int32_t r = GetMessage(&m, nullptr, 0, 0);
      if (r == 0) {
        PostQuitMessage(static_cast<int32_t>(m.wParam));
        break;
      }
      if (r < 0) break;
      const bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                         (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK);
      const bool key = m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST;
      if (!mouse && !key) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        continue;
      }
      if (mouse) pt = m.pt;
      const bool escape = key && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == VK_ESCAPE;
      keys = KeyState();
      const HRESULT hr = source->QueryContinueDrag(escape, keys);
      if (hr == DRAGDROP_S_DROP) {
        if (over.Target && (over.Effect & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE) {
          uint32_t e = okEffects;
          IDropTarget* t = over.Target;
          over.Target = nullptr;
          const HRESULT d = t->Drop(data, keys, POINTL{pt.X, pt.Y}, &e);
          t->Release();
          *effect = SUCCEEDED(d) ? (e & okEffects) : DROPEFFECT_NONE;
        } else {
          over.Leave();
        }
        result = DRAGDROP_S_DROP;
        break;
      }
      if (hr != S_OK) {
        result = DRAGDROP_S_CANCEL;
        break;
      }
      over.Move(pt, keys);
      source->GiveFeedback(over.Effect);
    }
  }
  over.Leave();
  if (GetCapture() == tracker) ReleaseCapture();
  DestroyWindow(tracker);
  data->Release();
  return result;
}

// ---- Drops from outside ---------------------------------------------------------------

bool WinOleDropFiles(const std::vector<String>& files, TPoint screen, uint32_t keys, const TDropLeftOut& leftOut) {
  HWND wnd;
  IDropTarget* t = TargetAt(screen, &wnd);
  if (!t || (files.empty() && !leftOut.Any())) return false;
  TPoint client = screen;
  ScreenToClient(wnd, &client);
  IDataObject* data = DropFilesDataObject(files, client, leftOut);
  if (data == nullptr) return false;
  const POINTL p{screen.X, screen.Y};
  bool dropped = false;
  t->AddRef();
  uint32_t e = kAllEffects;
  if (t->DragEnter(data, keys, p, &e) == S_OK) {
    e = kAllEffects;
    t->DragOver(keys, p, &e);
    if ((e & kAllEffects) != DROPEFFECT_NONE) {
      e = kAllEffects;
      dropped = SUCCEEDED(t->Drop(data, keys, p, &e)) && (e & kAllEffects) != DROPEFFECT_NONE;
    } else {
      t->DragLeave();
    }
  }
  t->Release();
  data->Release();
  return dropped;
}

// ---- Drags from outside ---------------------------------------------------------------

namespace {

// A drag of another program's files over our windows, entered into the
// targets as a drag of our own is (TDragOver), until it leaves or drops.
struct TOutsideDrag {
  std::vector<String> Files;
  TDropLeftOut LeftOut;
  IDataObject* Data = nullptr;
  TDragOver Over;
  TPoint Last;

  void End() {
    Over.Leave();
    if (Data) Data->Release();
    Data = nullptr;
    Files.clear();
    LeftOut = TDropLeftOut{};
  }
};

TOutsideDrag& Outside() {
  static TOutsideDrag d;
  return d;
}

}  // namespace

uint32_t WinOleDragFiles(const std::vector<String>& files, TPoint screen, uint32_t keys, uint32_t effects,
                         const TDropLeftOut& leftOut) {
  TOutsideDrag& d = Outside();
  if (d.Data == nullptr || d.Files != files || d.LeftOut != leftOut) {
    d.End();
    if (files.empty() && !leftOut.Any()) return DROPEFFECT_NONE;
    d.Data = CreateFileListDataObject(files, DROPEFFECT_NONE, leftOut);
    if (d.Data == nullptr) return DROPEFFECT_NONE;
    d.Files = files;
    d.LeftOut = leftOut;
    d.Over.Data = d.Data;
  }
  d.Over.Ok = effects & kAllEffects;
  d.Last = screen;
  d.Over.Move(screen, keys);
  return d.Over.Effect & kAllEffects;
}

void WinOleDragLeave() { Outside().End(); }

// The target that answered the last move takes the drop there, with the
// block's point in its client coordinates.
uint32_t WinOleDropDragged(uint32_t keys) {
  TOutsideDrag& d = Outside();
  uint32_t done = DROPEFFECT_NONE;
  if (d.Over.Target != nullptr && (d.Over.Effect & kAllEffects) != DROPEFFECT_NONE) {
    IDropTarget* t = d.Over.Target;
    d.Over.Target = nullptr;
    TPoint client = d.Last;
    ScreenToClient(d.Over.Wnd, &client);
    if (IDataObject* data = DropFilesDataObject(d.Files, client, d.LeftOut)) {
      uint32_t e = d.Over.Ok;
      if (SUCCEEDED(t->Drop(data, keys, POINTL{d.Last.X, d.Last.Y}, &e))) done = e & d.Over.Ok;
      data->Release();
    } else {
      t->DragLeave();
    }
    t->Release();
  }
  d.End();
  return done;
}

void WinOleWindowGone(HWND hwnd) {
  auto it = Targets().find(hwnd);
  if (it == Targets().end()) return;
  IDropTarget* t = it->second;
  Targets().erase(it);
  t->Release();
}

void WinOleReset() {
  Outside().End();
  std::vector<IDropTarget*> all;
  for (auto& [h, t] : Targets()) all.push_back(t);
  Targets().clear();
  for (IDropTarget* t : all) t->Release();
}
