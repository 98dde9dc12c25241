#include "platform/gui/backends/sdl_x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/gui/backends/sdl_x11_property.h"

struct TX11ClipboardReader::TAtoms {
  Atom Clipboard, Utf8, Incr, Property, Stamp;
};

namespace {

// The owner's answers are waited for in real time: the program's own clock
// may be held still by a test, the X server's answers are not.
using TClock = std::chrono::steady_clock;

TClock::time_point WaitEnd() { return TClock::now() + std::chrono::milliseconds(TX11ClipboardReader::kWaitMs); }

// Reads the connection until an event Wanted takes comes (true, in Out) or
// End passes; other events are dropped (this connection has no other use).
bool NextWanted(Display* D, TClock::time_point End, const std::function<bool(const XEvent&)>& Wanted, XEvent& Out) {
  for (;;) {
    while (XPending(D) > 0) {
      XNextEvent(D, &Out);
      if (Wanted(Out)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(D), POLLIN, 0};
    poll(&p, 1, int(std::min<long long>(left, TX11ClipboardReader::kWaitMs)));
  }
}

// The server's time now, learnt from a change of a property of W: a
// request made with it is told from the late answers to earlier ones.
Time ServerTime(Display* D, Window W, Atom Stamp) {
  const unsigned char nothing = 0;
  XChangeProperty(D, W, Stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
  XEvent e;
  const auto changed = [&](const XEvent& E) {
    return E.type == PropertyNotify && E.xproperty.window == W && E.xproperty.atom == Stamp;
  };
  return NextWanted(D, WaitEnd(), changed, e) ? e.xproperty.time : CurrentTime;
}

enum class TAnswer : uint8_t { Text, Refused, Silent, TooLarge };

// A part of the owner's text: a property of UTF8_STRING or STRING, within
// the bound together with what came before.
TX11PropertyRead ReadPart(Display* D, Window W, Atom Property, const TX11ClipboardReader::TAtoms& A, std::string& Out,
                          Atom& Type) {
  return ReadX11Property(D, W, Property, A.Incr, TX11ClipboardReader::kMaxBytes, {A.Utf8, XA_STRING}, Out, &Type);
}

// Each part is read (which asks for the next) until an empty one ends the
// text.
TAnswer Increments(Display* D, Window W, const TX11ClipboardReader::TAtoms& A, std::string& Out, Atom& Type) {
  const auto newPart = [&](const XEvent& E) {
    return E.type == PropertyNotify && E.xproperty.window == W && E.xproperty.atom == A.Property &&
           E.xproperty.state == PropertyNewValue;
  };
  for (;;) {
    XEvent e;
    if (!NextWanted(D, WaitEnd(), newPart, e)) return TAnswer::Silent;
    const size_t before = Out.size();
    const TX11PropertyRead part = ReadPart(D, W, A.Property, A, Out, Type);
    if (part == TX11PropertyRead::TooLarge) return TAnswer::TooLarge;
    if (part != TX11PropertyRead::Whole) return TAnswer::Silent;  // an owner that broke off: ask nothing more
    if (Out.size() == before) return TAnswer::Text;
  }
}

// One request for the selection as Target, answered within the wait.
TAnswer Convert(Display* D, Window W, const TX11ClipboardReader::TAtoms& A, Atom Target, Time When, std::string& Out,
                Atom& Type) {
  XDeleteProperty(D, W, A.Property);
  XConvertSelection(D, A.Clipboard, Target, A.Property, W, When);
  // Owners that do not keep the request's time answer with none.
  const auto answer = [&](const XEvent& E) {
    return E.type == SelectionNotify && E.xselection.requestor == W && E.xselection.selection == A.Clipboard &&
           E.xselection.target == Target && (E.xselection.time == When || E.xselection.time == CurrentTime);
  };
  XEvent e;
  if (!NextWanted(D, WaitEnd(), answer, e)) return TAnswer::Silent;
  if (e.xselection.property == None) return TAnswer::Refused;
  switch (ReadPart(D, W, e.xselection.property, A, Out, Type)) {
    case TX11PropertyRead::Whole: return TAnswer::Text;
    case TX11PropertyRead::TooLarge: return TAnswer::TooLarge;
    case TX11PropertyRead::Increments: return Increments(D, W, A, Out, Type);
    case TX11PropertyRead::Failed: break;
  }
  return TAnswer::Refused;
}

std::string Latin1ToUtf8(const std::string& S) {
  std::string out;
  out.reserve(S.size());
  for (const char c : S) {
    const auto u = uint8_t(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace

TX11ClipboardReader::TX11ClipboardReader(void* SdlConnection) {
  auto* sdl = static_cast<Display*>(SdlConnection);
  Display* d = sdl != nullptr ? XOpenDisplay(DisplayString(sdl)) : nullptr;
  if (d == nullptr) return;
  fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  FWindow = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWEventMask, &attributes);
  const char* names[] = {"CLIPBOARD", "UTF8_STRING", "INCR", "PICTOVAL_CLIPBOARD", "PICTOVAL_CLIPBOARD_TIME"};
  Atom atoms[5] = {};
  XInternAtoms(d, const_cast<char**>(names), 5, False, atoms);
  FAtoms = new TAtoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
  XSync(d, False);
  FDisplay = d;
}

TX11ClipboardReader::~TX11ClipboardReader() {
  if (FDisplay == nullptr) return;
  auto* d = static_cast<Display*>(FDisplay);
  XDestroyWindow(d, FWindow);
  XCloseDisplay(d);
  delete FAtoms;
}

unsigned long TX11ClipboardReader::Owner() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FDisplay == nullptr) return 0;
  return XGetSelectionOwner(static_cast<Display*>(FDisplay), FAtoms->Clipboard);
}

bool TX11ClipboardReader::ReadText(std::string& Text) {
  std::lock_guard<std::mutex> lock(FLock);
  Text.clear();
  auto* d = static_cast<Display*>(FDisplay);
  if (d == nullptr || XGetSelectionOwner(d, FAtoms->Clipboard) == None) return false;
  const Time when = ServerTime(d, FWindow, FAtoms->Stamp);
  // STRING only where UTF8_STRING is refused: an owner that keeps quiet is
  // asked nothing more, so a read waits for it once.
  for (const Atom target : {FAtoms->Utf8, Atom(XA_STRING)}) {
    Atom type = 0;
    const TAnswer answer = Convert(d, FWindow, *FAtoms, target, when, Text, type);
    if (answer == TAnswer::Text) {
      if (type == XA_STRING) Text = Latin1ToUtf8(Text);
      return true;
    }
    Text.clear();
    if (answer != TAnswer::Refused) return false;
  }
  return false;
}
