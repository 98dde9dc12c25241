// The property another client answers a selection request with, read on an
// X connection: the clipboard's text and a dropped file list come this way.
// Only the X11 parts of the backend include it (Xlib's names stay out of the
// window system's).
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

enum class TX11PropertyRead : uint8_t { Failed, TooLarge, Whole, Increments };

// Reads Property of W and deletes it (which asks an owner sending increments
// for the next part). Its bytes are appended to Out when it holds 8-bit data
// of one of the Accepted types (any type when none are given) and Out stays
// within Max bytes: Whole, with its type in Type. Increments when its type is
// Incr (the owner sends the data in parts); TooLarge when it would take Out
// past Max (the rest is deleted unread); Failed when it is missing or holds
// something else.
TX11PropertyRead ReadX11Property(Display* D, Window W, Atom Property, Atom Incr, size_t Max,
                                 std::initializer_list<Atom> Accepted, std::string& Out, Atom* Type = nullptr);
