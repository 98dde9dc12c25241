/*
 * Reads one property of a window in a single request, deleting it as it reads, and sorts what it
 * found into text appended to Out, a notice that parts follow, too much, or nothing usable; Out
 * and Type change only on Whole.
 */
#include "platform/gui/backends/sdl_x11_property.h"

#include <algorithm>

TX11PropertyRead ReadX11Property(Display* D, Window W, Atom Property, Atom Incr, size_t Max,
                                 std::initializer_list<Atom> Accepted, std::string& Out, Atom* Type) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // In 32-bit units, one more than fits: a longer property leaves some after.
  const long room = long((Max - std::min(Out.size(), Max)) / 4 + 1);
  if (XGetWindowProperty(D, W, Property, 0, room, True, AnyPropertyType, &type, &format, &count, &after, &data) !=
      Success)
    return TX11PropertyRead::Failed;
  // An empty Accepted list takes any type.
  const bool accepted = Accepted.size() == 0 || std::find(Accepted.begin(), Accepted.end(), type) != Accepted.end();
  TX11PropertyRead read = TX11PropertyRead::Failed;
  if (type != None && type == Incr)
    read = TX11PropertyRead::Increments;
  else if (type != None && format == 8 && accepted)
    read = after == 0 && Out.size() + count <= Max ? TX11PropertyRead::Whole : TX11PropertyRead::TooLarge;
  if (read == TX11PropertyRead::Whole) {
    if (data != nullptr) Out.append(reinterpret_cast<const char*>(data), count);
    if (Type != nullptr) *Type = type;
  }
  if (data != nullptr) XFree(data);
  // XGetWindowProperty deletes only when nothing is left after the part read, so a cut-off
  // property is removed here; with Max 8 and Out empty, room is 3 units, and a 13-byte property
  // leaves one byte after.
  if (after != 0) XDeleteProperty(D, W, Property);
  return read;
}
