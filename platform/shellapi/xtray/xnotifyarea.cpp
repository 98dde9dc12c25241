#include "platform/shellapi/xtray/xnotifyarea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gui/backend.h"
#include "platform/gui/backends/sdl_pixels.h"
#include "platform/gui/backends/sdl_x11.h"
#include "platform/gui/graphics.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/windows.h"

namespace {

constexpr long kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr unsigned kXEmbedMapped = 1;
constexpr long kXEmbedEmbeddedNotify = 0;
constexpr int kDefaultIconSize = 22;
constexpr long kIconEvents = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                             PointerMotionMask | EnterWindowMask | LeaveWindowMask;

// The tip as shown: 0x00RRGGBB pixels, top-down.
struct TTipImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Rgb;
};

// Drawn by the window system's text on the main thread, in the colours and
// font of the desktop's hints.
TTipImage RenderTip(const String& Text) {
  TTipImage t;
  if (Text.empty()) return t;
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf32bit);
  TCanvas* c = b.Canvas();
  c->Font()->SetName("Tahoma");
  c->Font()->SetHeight(-11);
  c->Font()->SetColor(clInfoText);
  const TSize extent = c->TextExtent(Text);
  b.SetSize(extent.cx + 8, extent.cy + 4);
  c->Brush()->SetColor(clInfoBk);
  c->FillRect(TRect{0, 0, b.Width(), b.Height()});
  c->Brush()->SetColor(clInfoText);
  c->FrameRect(TRect{0, 0, b.Width(), b.Height()});
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->TextOut(4, 2, Text);
  t.Width = b.Width();
  t.Height = b.Height();
  t.Rgb.resize(size_t(t.Width) * size_t(t.Height));
  for (int32_t y = 0; y < t.Height; ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < t.Width; ++x)
      t.Rgb[size_t(y) * size_t(t.Width) + size_t(x)] =
          uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4];
  }
  return t;
}

// A true-colour visual's pixel values from and to 0xRRGGBB.
struct TChannels {
  struct TChannel {
    unsigned long Mask = 0;
    int Shift = 0;
    int Bits = 0;
  } R, G, B;
  explicit TChannels(const Visual* V) {
    for (auto [c, m] : {std::pair{&R, V->red_mask}, std::pair{&G, V->green_mask}, std::pair{&B, V->blue_mask}}) {
      c->Mask = m;
      c->Shift = m != 0 ? std::countr_zero(m) : 0;
      c->Bits = std::min(std::popcount(m), 8);
    }
  }
  bool Usable() const { return R.Bits > 0 && G.Bits > 0 && B.Bits > 0; }
  static unsigned long To(const TChannel& c, uint32_t v8) { return (v8 >> (8 - c.Bits)) << c.Shift & c.Mask; }
  static uint32_t From(const TChannel& c, unsigned long p) {
    const uint32_t v = uint32_t((p & c.Mask) >> c.Shift) << (8 - c.Bits);
    return v | v >> c.Bits;  // the low bits repeat the high ones
  }
  unsigned long Pixel(uint32_t rgb) const {
    return To(R, rgb >> 16 & 0xFF) | To(G, rgb >> 8 & 0xFF) | To(B, rgb & 0xFF);
  }
  uint32_t Rgb(unsigned long p) const { return From(R, p) << 16 | From(G, p) << 8 | From(B, p); }
};

uint32_t Over(uint32_t Argb, uint32_t Under) {
  const uint32_t a = Argb >> 24;
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    const uint32_t f = Argb >> s & 0xFF, b = Under >> s & 0xFF;
    out |= ((f * a + b * (255 - a) + 127) / 255) << s;
  }
  return out;
}

}  // namespace

// ---- Clicks and pixels -----------------------------------------------------------------------

uint32_t TTrayClicks::Press(unsigned Button, uint32_t Time) {
  static constexpr uint32_t kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr uint32_t kDouble[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  if (Button < 1 || Button > 3) return 0;
  // Server time wraps around; the difference does not.
  if (Button == FLastButton && Time - FLastTime <= FDoubleClickMs) {
    FLastButton = 0;
    return kDouble[Button - 1];
  }
  FLastButton = Button;
  FLastTime = Time;
  return kDown[Button - 1];
}

uint32_t TTrayClicks::Release(unsigned Button) const {
  static constexpr uint32_t kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  return Button >= 1 && Button <= 3 ? kUp[Button - 1] : 0;
}

std::vector<uint32_t> FitTrayIcon(const std::vector<uint32_t>& Argb, int32_t Width, int32_t Height, int32_t Size) {
  std::vector<uint32_t> out(size_t(std::max(Size, 0)) * size_t(std::max(Size, 0)), 0);
  if (Width <= 0 || Height <= 0 || Size <= 0 || Argb.size() < size_t(Width) * size_t(Height)) return out;
  // The icon keeps its proportions, centred; it grows only by a whole
  // factor, so its pixels stay sharp.
  const int32_t side = std::max(Width, Height);
  const int64_t num = side <= Size ? Size / side : Size, den = side <= Size ? 1 : side;
  const int32_t w = std::max<int32_t>(1, int32_t(Width * num / den));
  const int32_t h = std::max<int32_t>(1, int32_t(Height * num / den));
  const int32_t ox = (Size - w) / 2, oy = (Size - h) / 2;
  for (int32_t ty = 0; ty < h; ++ty) {
    const int32_t y0 = int32_t(int64_t(ty) * Height / h), y1 = std::max(y0 + 1, int32_t(int64_t(ty + 1) * Height / h));
    for (int32_t tx = 0; tx < w; ++tx) {
      const int32_t x0 = int32_t(int64_t(tx) * Width / w), x1 = std::max(x0 + 1, int32_t(int64_t(tx + 1) * Width / w));
      // Colours weighted by their alpha, so transparent pixels lend none.
      uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++n) {
          const uint32_t p = Argb[size_t(y) * size_t(Width) + size_t(x)], pa = p >> 24;
          a += pa;
          r += (p >> 16 & 0xFF) * pa;
          g += (p >> 8 & 0xFF) * pa;
          b += (p & 0xFF) * pa;
        }
      if (a == 0) continue;
      const uint32_t pixel = uint32_t((a + n / 2) / n) << 24 | uint32_t((r + a / 2) / a) << 16 |
                             uint32_t((g + a / 2) / a) << 8 | uint32_t((b + a / 2) / a);
      out[size_t(oy + ty) * size_t(Size) + size_t(ox + tx)] = pixel;
    }
  }
  return out;
}

// ---- The area --------------------------------------------------------------------------------

namespace {

struct TAreaIcon {
  HWND Wnd = nullptr;
  uint32_t Id = 0;
  uint32_t Callback = 0;
  TSdlImage Image;
  String Tip;
  TTipImage TipImage;
  Window X = 0;
  bool Embedded = false;  // the tray took the window into its own
  uint32_t Serial = 0;
  TTrayClicks Clicks;
  explicit TAreaIcon(uint32_t DoubleClickMs) : Clicks(DoubleClickMs) {}
};

// What a call brings of the icon, made ready before the area is locked.
struct TIconData {
  bool HasIcon = false;
  TSdlImage Image;
  bool HasTip = false;
  String Tip;
  TTipImage TipImage;
};

TIconData Prepare(const NOTIFYICONDATA& d) {
  TIconData p;
  if ((d.uFlags & NIF_ICON) != 0) {
    p.HasIcon = true;
    if (d.hIcon != nullptr && !SdlIconImage(d.hIcon, p.Image)) p.Image = TSdlImage();
  }
  if ((d.uFlags & NIF_TIP) != 0) {
    p.HasTip = true;
    p.Tip = String(d.szTip, strnlen(d.szTip, sizeof d.szTip));
    p.TipImage = RenderTip(p.Tip);
  }
  return p;
}

}  // namespace

struct TX11NotifyArea::TState {
  mutable std::mutex Lock;
  // Told each time an icon leaves the area.
  mutable std::condition_variable Left;
  Display* D = nullptr;
  bool Opened = false;  // the display was asked for (D stays null when it failed)
  bool ErrorLog = false;
  int ScreenNo = 0;
  Window Root = 0;
  Atom Selection = 0, Opcode = 0, Manager = 0, XEmbedInfo = 0, XEmbed = 0;
  Window Tray = 0;  // the selection's owner as last seen
  std::vector<std::unique_ptr<TAreaIcon>> Icons;
  Window Tip = 0;
  TAreaIcon* TipOf = nullptr;
  GC Gc = nullptr;
  uint32_t TaskbarCreated = 0;
  uint32_t AreaGone = 0;
  uint32_t IconShown = 0;
  uint32_t IconGone = 0;
  uint32_t DoubleClickMs = 500;
  uint32_t LastSerial = 0;
  int WakeFd = -1;
  std::mutex HookLock;
  std::function<void(const char*, int)> ServeHook;
  std::atomic<bool> Stop{false};
  std::thread Worker;

  // ---- Either thread, with Lock held ----
  bool Open();
  void Close();
  void Wake() const;
  Window CurrentTray();
  void WatchTray(Window Owner);
  TAreaIcon* Find(HWND Wnd, uint32_t Id);
  TAreaIcon* FindX(Window X);
  bool Add(const NOTIFYICONDATA& d, TIconData& p);
  bool Modify(const NOTIFYICONDATA& d, TIconData& p);
  bool Delete(const NOTIFYICONDATA& d);
  void Take(TAreaIcon& Icon, const NOTIFYICONDATA& d, TIconData& p);
  void Destroy(TAreaIcon& Icon);
  void ForgetAll();
  void Paint(TAreaIcon& Icon);
  void ShowTip(TAreaIcon& Icon);
  void HideTip();
  void PaintTip();
  void Post(TAreaIcon& Icon, uint32_t Mouse, int X, int Y);

  // ---- The worker ----
  void Serve();
  bool Drain();
  void AtStep(const char* Step);
  void Handle(XEvent& E);
  void Pointer(TAreaIcon& Icon, XEvent& E);
  void Embedded(TAreaIcon& Icon);
  void LetGo(TAreaIcon& Icon);
};

bool TX11NotifyArea::TState::Open() {
  if (Opened) return D != nullptr;
  Opened = true;
  D = XOpenDisplay(nullptr);
  if (D == nullptr) return false;
  // A request against a window gone meanwhile (a tray that ended) is
  // logged, never fatal.
  InstallXErrorLog();
  ErrorLog = true;
  ScreenNo = DefaultScreen(D);
  Root = RootWindow(D, ScreenNo);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNo);
  Selection = XInternAtom(D, selection.c_str(), False);
  Opcode = XInternAtom(D, "_NET_SYSTEM_TRAY_OPCODE", False);
  Manager = XInternAtom(D, "MANAGER", False);
  XEmbedInfo = XInternAtom(D, "_XEMBED_INFO", False);
  XEmbed = XInternAtom(D, "_XEMBED", False);
  Gc = XCreateGC(D, Root, 0, nullptr);
  // A tray that starts tells the root window.
  XSelectInput(D, Root, StructureNotifyMask);
  WatchTray(XGetSelectionOwner(D, Selection));
  XFlush(D);
  WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (WakeFd < 0) {
    Close();
    return false;
  }
  Worker = std::thread([this] { Serve(); });
  return true;
}

void TX11NotifyArea::TState::Close() {
  if (D == nullptr) return;
  HideTip();
  for (auto& i : Icons) Destroy(*i);
  Icons.clear();
  if (Gc != nullptr) XFreeGC(D, Gc);
  XCloseDisplay(D);
  D = nullptr;
  if (ErrorLog) RemoveXErrorLog();
  ErrorLog = false;
  if (WakeFd >= 0) close(WakeFd);
  WakeFd = -1;
}

void TX11NotifyArea::TState::Wake() const {
  const uint64_t one = 1;
  if (WakeFd >= 0) (void)!write(WakeFd, &one, sizeof one);
}

// Asked of the server: a tray may have ended or started unseen yet.
Window TX11NotifyArea::TState::CurrentTray() {
  const Window owner = XGetSelectionOwner(D, Selection);
  if (owner != Tray) WatchTray(owner);
  return owner;
}

// The tray's end is seen as its window's destruction.
void TX11NotifyArea::TState::WatchTray(Window Owner) {
  Tray = Owner;
  if (Owner != 0) XSelectInput(D, Owner, StructureNotifyMask);
}

TAreaIcon* TX11NotifyArea::TState::Find(HWND Wnd, uint32_t Id) {
  for (auto& i : Icons)
    if (i->Wnd == Wnd && i->Id == Id) return i.get();
  return nullptr;
}

TAreaIcon* TX11NotifyArea::TState::FindX(Window X) {
  for (auto& i : Icons)
    if (i->X == X) return i.get();
  return nullptr;
}

void TX11NotifyArea::TState::Take(TAreaIcon& Icon, const NOTIFYICONDATA& d, TIconData& p) {
  if ((d.uFlags & NIF_MESSAGE) != 0) Icon.Callback = d.uCallbackMessage;
  if (p.HasIcon) Icon.Image = std::move(p.Image);
  if (p.HasTip) {
    Icon.Tip = std::move(p.Tip);
    Icon.TipImage = std::move(p.TipImage);
  }
}

// The icon's window asks the tray to embed it; the tray maps it
// (XEMBED_MAPPED) and sizes it.
bool TX11NotifyArea::TState::Add(const NOTIFYICONDATA& d, TIconData& p) {
  if (d.hWnd == nullptr || Find(d.hWnd, d.uID) != nullptr) return false;
  const Window tray = CurrentTray();
  if (tray == 0) return false;
  auto icon = std::make_unique<TAreaIcon>(DoubleClickMs);
  icon->Wnd = d.hWnd;
  icon->Id = d.uID;
  icon->Serial = ++LastSerial;
  Take(*icon, d, p);
  XSetWindowAttributes a{};
  a.background_pixmap = ParentRelative;  // the tray's own background shows around the icon
  a.event_mask = kIconEvents;
  icon->X = XCreateWindow(D, Root, 0, 0, kDefaultIconSize, kDefaultIconSize, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixmap | CWEventMask, &a);
  // The size the tray gives the icon's place when it asks (trays that scale
  // their icons resize it).
  XSizeHints hints{};
  hints.flags = PMinSize | PBaseSize;
  hints.min_width = hints.base_width = kDefaultIconSize;
  hints.min_height = hints.base_height = kDefaultIconSize;
  XSetWMNormalHints(D, icon->X, &hints);
  const long info[2] = {0, kXEmbedMapped};  // protocol version 0
  XChangeProperty(D, icon->X, XEmbedInfo, XEmbedInfo, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(info),
                  2);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = tray;
  e.xclient.message_type = Opcode;
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = kRequestDock;
  e.xclient.data.l[2] = long(icon->X);
  XSendEvent(D, tray, False, NoEventMask, &e);
  XFlush(D);
  Icons.push_back(std::move(icon));
  return true;
}

bool TX11NotifyArea::TState::Modify(const NOTIFYICONDATA& d, TIconData& p) {
  TAreaIcon* icon = Find(d.hWnd, d.uID);
  if (icon == nullptr) return false;
  Take(*icon, d, p);
  if (p.HasIcon) XClearArea(D, icon->X, 0, 0, 0, 0, True);  // repainted at the exposure
  if (p.HasTip && TipOf == icon) {
    HideTip();
    ShowTip(*icon);
  }
  XFlush(D);
  return true;
}

bool TX11NotifyArea::TState::Delete(const NOTIFYICONDATA& d) {
  TAreaIcon* icon = Find(d.hWnd, d.uID);
  if (icon == nullptr) return false;
  Destroy(*icon);
  Icons.erase(std::find_if(Icons.begin(), Icons.end(), [&](const auto& i) { return i.get() == icon; }));
  Left.notify_all();
  XFlush(D);
  return true;
}

// The tray sees the window go and frees its place.
void TX11NotifyArea::TState::Destroy(TAreaIcon& Icon) {
  if (TipOf == &Icon) HideTip();
  if (Icon.X != 0) XDestroyWindow(D, Icon.X);
  Icon.X = 0;
}

// The tray ended or another took its place: its icons are gone, as on a
// task bar that restarted.
void TX11NotifyArea::TState::ForgetAll() {
  for (auto& i : Icons) Destroy(*i);
  Icons.clear();
}

// The icon over what the tray shows behind it: the window is cleared to
// its parent's background, read back and the icon blended over it.
void TX11NotifyArea::TState::Paint(TAreaIcon& Icon) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(D, Icon.X, &wa) || wa.map_state != IsViewable) return;
  const TChannels ch(wa.visual);
  if (!ch.Usable() || wa.width <= 0 || wa.height <= 0) return;
  // Only a window wholly on the screen can be read back; a tray still moving
  // into place exposes the rest when it gets there.
  Window child = 0;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(D, Icon.X, Root, 0, 0, &x, &y, &child) || x < 0 || y < 0 ||
      x + wa.width > DisplayWidth(D, ScreenNo) || y + wa.height > DisplayHeight(D, ScreenNo))
    return;
  XClearWindow(D, Icon.X);
  XImage* img = XGetImage(D, Icon.X, 0, 0, unsigned(wa.width), unsigned(wa.height), AllPlanes, ZPixmap);
  if (img == nullptr) return;
  const int32_t size = std::min(wa.width, wa.height);
  const std::vector<uint32_t> px = FitTrayIcon(Icon.Image.Argb, Icon.Image.Width, Icon.Image.Height, size);
  const int32_t ox = (wa.width - size) / 2, oy = (wa.height - size) / 2;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const uint32_t p = px[size_t(y) * size_t(size) + size_t(x)];
      if (p >> 24 == 0) continue;
      const unsigned long under = XGetPixel(img, ox + x, oy + y);
      XPutPixel(img, ox + x, oy + y, ch.Pixel(Over(p, ch.Rgb(under))));
    }
  XPutImage(D, Icon.X, Gc, img, 0, 0, 0, 0, unsigned(wa.width), unsigned(wa.height));
  XDestroyImage(img);
}

// Below the icon, or above it where the screen ends first (a tray at the
// bottom), kept on the screen.
void TX11NotifyArea::TState::ShowTip(TAreaIcon& Icon) {
  if (Icon.TipImage.Width == 0 || Tip != 0) return;
  XWindowAttributes wa;
  Window child = 0;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(D, Icon.X, &wa) || !XTranslateCoordinates(D, Icon.X, Root, 0, 0, &x, &y, &child)) return;
  const int sw = DisplayWidth(D, ScreenNo), sh = DisplayHeight(D, ScreenNo);
  const int tw = Icon.TipImage.Width, th = Icon.TipImage.Height;
  int ty = y + wa.height + 2;
  if (ty + th > sh) ty = y - th - 2;
  const int tx = std::clamp(x, 0, std::max(0, sw - tw));
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = ExposureMask;
  Tip = XCreateWindow(D, Root, tx, std::max(0, ty), unsigned(tw), unsigned(th), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
  TipOf = &Icon;
  XMapRaised(D, Tip);
}

void TX11NotifyArea::TState::HideTip() {
  if (Tip != 0) XDestroyWindow(D, Tip);
  Tip = 0;
  TipOf = nullptr;
}

void TX11NotifyArea::TState::PaintTip() {
  if (Tip == 0 || TipOf == nullptr) return;
  const TTipImage& t = TipOf->TipImage;
  Visual* visual = DefaultVisual(D, ScreenNo);
  const TChannels ch(visual);
  if (!ch.Usable()) return;
  XImage* img = XCreateImage(D, visual, unsigned(DefaultDepth(D, ScreenNo)), ZPixmap, 0, nullptr, unsigned(t.Width),
                             unsigned(t.Height), 32, 0);
  if (img == nullptr) return;
  img->data = static_cast<char*>(std::calloc(size_t(img->bytes_per_line) * size_t(t.Height), 1));
  if (img->data != nullptr) {
    for (int32_t y = 0; y < t.Height; ++y)
      for (int32_t x = 0; x < t.Width; ++x)
        XPutPixel(img, x, y, ch.Pixel(t.Rgb[size_t(y) * size_t(t.Width) + size_t(x)]));
    XPutImage(D, Tip, Gc, img, 0, 0, 0, 0, unsigned(t.Width), unsigned(t.Height));
  }
  XDestroyImage(img);  // frees the data too
}

// The pointer's place goes first, as the icon's owner asks for it.
void TX11NotifyArea::TState::Post(TAreaIcon& Icon, uint32_t Mouse, int X, int Y) {
  if (Icon.Callback == 0 || Mouse == 0) return;
  WinNotePointer(TPoint{X, Y});
  PostMessage(Icon.Wnd, Icon.Callback, WPARAM(Icon.Id), LPARAM(Mouse));
}

// The socket is waited on only with Xlib's queue empty: events read in
// while others were handled (a round trip of a paint, a flush) sit in the
// queue, where poll does not see them. The main thread wakes the wait after
// its own calls, which may queue events too.
void TX11NotifyArea::TState::Serve() {
  for (;;) {
    if (Stop.load()) return;
    if (Drain()) continue;
    AtStep("wait");
    pollfd fds[2] = {{ConnectionNumber(D), POLLIN, 0}, {WakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    uint64_t n = 0;
    if ((fds[1].revents & POLLIN) != 0) (void)!read(WakeFd, &n, sizeof n);
  }
}

// Handles what came; true when more is queued already.
bool TX11NotifyArea::TState::Drain() {
  std::lock_guard<std::mutex> hold(Lock);
  while (XPending(D) > 0) {
    XEvent e;
    XNextEvent(D, &e);
    Handle(e);
  }
  AtStep("flush");
  XFlush(D);
  return XEventsQueued(D, QueuedAlready) > 0;
}

void TX11NotifyArea::TState::AtStep(const char* Step) {
  std::function<void(const char*, int)> hook;
  {
    std::lock_guard<std::mutex> hold(HookLock);
    hook = ServeHook;
  }
  if (hook) hook(Step, ConnectionNumber(D));
}

void TX11NotifyArea::TState::Handle(XEvent& E) {
  if (E.type == ClientMessage && E.xclient.window == Root && E.xclient.message_type == Manager &&
      Atom(E.xclient.data.l[1]) == Selection) {
    WatchTray(Window(E.xclient.data.l[2]));
    ForgetAll();
    PostMessage(HWND_BROADCAST, TaskbarCreated, 0, 0);
    return;
  }
  if (E.type == DestroyNotify && Tray != 0 && E.xdestroywindow.window == Tray) {
    Tray = 0;
    ForgetAll();
    PostMessage(HWND_BROADCAST, AreaGone, 0, 0);
    return;
  }
  if (Tip != 0 && E.xany.window == Tip) {
    if (E.type == Expose && E.xexpose.count == 0) PaintTip();
    return;
  }
  TAreaIcon* icon = FindX(E.xany.window);
  if (icon == nullptr) return;
  switch (E.type) {
    case Expose:
      if (E.xexpose.count == 0) Paint(*icon);
      break;
    case ReparentNotify:
      if (E.xreparent.parent == Root)
        LetGo(*icon);
      else
        Embedded(*icon);
      break;
    case ClientMessage:
      if (E.xclient.message_type == XEmbed && E.xclient.data.l[1] == kXEmbedEmbeddedNotify) Embedded(*icon);
      break;
    default: Pointer(*icon, E); break;
  }
}

// Docked: the tray took the icon's window into its own (it tells so too,
// by XEmbed's notice); a tray that owns its selection and never gets to the
// request (a stopped one) shows nothing.
void TX11NotifyArea::TState::Embedded(TAreaIcon& Icon) {
  if (Icon.Embedded) return;
  Icon.Embedded = true;
  PostMessage(Icon.Wnd, IconShown, WPARAM(Icon.Id), 0);
}

// Handed back to the root by its tray: one that ends hands over all its
// windows so, one that goes on gives the icon up. The icon is forgotten
// (never shown on the desktop itself) and its window hears it; a new
// NIM_ADD asks a tray to dock it again.
void TX11NotifyArea::TState::LetGo(TAreaIcon& Icon) {
  const HWND wnd = Icon.Wnd;
  const uint32_t id = Icon.Id, serial = Icon.Serial;
  Destroy(Icon);
  Icons.erase(std::find_if(Icons.begin(), Icons.end(), [&](const auto& i) { return i.get() == &Icon; }));
  Left.notify_all();
  PostMessage(wnd, IconGone, WPARAM(id), LPARAM(serial));
}

void TX11NotifyArea::TState::Pointer(TAreaIcon& Icon, XEvent& E) {
  switch (E.type) {
    case ButtonPress:
      HideTip();
      Post(Icon, Icon.Clicks.Press(E.xbutton.button, uint32_t(E.xbutton.time)), E.xbutton.x_root, E.xbutton.y_root);
      break;
    case ButtonRelease: Post(Icon, Icon.Clicks.Release(E.xbutton.button), E.xbutton.x_root, E.xbutton.y_root); break;
    case MotionNotify:
      while (XCheckTypedWindowEvent(D, Icon.X, MotionNotify, &E)) {
      }
      Post(Icon, WM_MOUSEMOVE, E.xmotion.x_root, E.xmotion.y_root);
      break;
    case EnterNotify: ShowTip(Icon); break;
    case LeaveNotify:
      if (TipOf == &Icon) HideTip();
      break;
    default: break;
  }
}

TX11NotifyArea::TX11NotifyArea() : F(std::make_unique<TState>()) {
  F->TaskbarCreated = RegisterWindowMessage("TaskbarCreated");
  F->AreaGone = RegisterWindowMessage(kNotifyAreaGone);
  F->IconShown = RegisterWindowMessage(kNotifyIconShown);
  F->IconGone = RegisterWindowMessage(kNotifyIconGone);
  F->DoubleClickMs = GetDoubleClickTime();
}

TX11NotifyArea::~TX11NotifyArea() {
  if (F->Worker.joinable()) {
    F->Stop.store(true);
    F->Wake();
    F->Worker.join();
  }
  std::lock_guard<std::mutex> hold(F->Lock);
  F->Close();
}

bool TX11NotifyArea::NotifyIcon(uint32_t message, const NOTIFYICONDATA& data, uint32_t* serial) {
  if (message != NIM_ADD && message != NIM_MODIFY && message != NIM_DELETE) return false;
  TIconData prepared = message == NIM_DELETE ? TIconData() : Prepare(data);
  std::lock_guard<std::mutex> hold(F->Lock);
  if (!F->Open()) return false;
  bool done = false;
  switch (message) {
    case NIM_ADD: done = F->Add(data, prepared); break;
    case NIM_MODIFY: done = F->Modify(data, prepared); break;
    default: done = F->Delete(data); break;
  }
  // Under the lock the worker, which lets go of icons handed back, waits.
  if (serial != nullptr) {
    const TAreaIcon* icon = F->Find(data.hWnd, data.uID);
    *serial = icon != nullptr ? icon->Serial : 0;
  }
  // Events read meanwhile wait in Xlib's queue, where the worker's poll
  // does not see them.
  F->Wake();
  return done;
}

uint32_t TX11NotifyArea::IconSerial(HWND wnd, uint32_t id) {
  std::lock_guard<std::mutex> hold(F->Lock);
  TAreaIcon* icon = F->Find(wnd, id);
  return icon != nullptr ? icon->Serial : 0;
}

bool TX11NotifyArea::IconShown(HWND wnd, uint32_t id) {
  std::lock_guard<std::mutex> hold(F->Lock);
  TAreaIcon* icon = F->Find(wnd, id);
  return icon != nullptr && icon->Embedded;
}

unsigned long TX11NotifyArea::IconWindow(HWND wnd, uint32_t id) const {
  std::lock_guard<std::mutex> hold(F->Lock);
  TAreaIcon* icon = F->Find(wnd, id);
  return icon != nullptr ? icon->X : 0;
}

bool TX11NotifyArea::WaitIconGone(HWND wnd, uint32_t id, uint32_t CeilingMs) const {
  std::unique_lock<std::mutex> hold(F->Lock);
  return F->Left.wait_for(hold, std::chrono::milliseconds(CeilingMs), [&] { return F->Find(wnd, id) == nullptr; });
}

void TX11NotifyArea::SetServeHook(std::function<void(const char* Step, int Connection)> Hook) {
  std::lock_guard<std::mutex> hold(F->HookLock);
  F->ServeHook = std::move(Hook);
}

unsigned long TX11NotifyArea::TipWindow() const {
  std::lock_guard<std::mutex> hold(F->Lock);
  return F->Tip;
}
