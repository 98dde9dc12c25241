// One HTTP GET into memory, the transport under TImgIO.LoadFromURL. The
// request is what a browser of old sent: user agent "Mozilla/4.*", HTTP/1.1,
// no cache, keep-alive, through a proxy when one is set; redirects are
// followed (at most 10, to http only). Only plain http is spoken. Only an
// answer of 2xx with content is the resource: any other status at the end of
// the redirects (an error page, 204 or 304, a redirect without a Location,
// 399) brings none.
//
// The body is handed on in pieces: at most 65536 bytes when the server gave
// a content length (with the progress after each piece), at most 1024 bytes
// otherwise; the abort flag is tested between pieces and, while the transfer
// waits for bytes, about once a second. A load always ends: a connection not
// made, or an answer that stops coming, ends it after IEHttpTimeouts().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/rtl/types.h"

class TMemoryStream;

struct TIEHttpSettings {
  String ProxyAddress;  // empty: direct
  String ProxyUser;     // sent as proxy credentials (Basic)
  String ProxyPassword;
};

enum class TIEHttpOutcome {
  NotHttp,   // the name does not start with "http://": nothing was sent
  Failed,    // no connection, or the transfer failed before any body
  Aborted,   // the abort flag stopped the download
  TooLarge,  // the body would pass 2^31 - 1 bytes
  TimedOut,  // no connection, or no bytes for a while, within IEHttpTimeouts()
  Status,    // the final answer's status brings no resource: no body is kept
  Done,      // Body holds what arrived (also after the server ended it mid-body)
};

// How long a load waits for its connection, and, once connected, for the
// next bytes of the answer. Process-wide; tests shorten them.
struct TIEHttpTimeouts {
  std::atomic<int32_t> ConnectMs{30000};
  std::atomic<int32_t> StallMs{30000};
};
TIEHttpTimeouts& IEHttpTimeouts();

// The parts of an "http://host[:port][/path][?query][#fragment]" name. Port
// 80 when none is given or it is not a number; the path keeps its leading
// "/" and the query, is "/" when the name has none, and never holds the
// fragment.
struct TIEHttpTarget {
  String Host;
  int32_t Port = 80;
  String Path;
};
TIEHttpOutcome IEParseHttpURL(const String& URL, TIEHttpTarget& Target);

// What a Done load's answer said of its body.
struct TIEHttpAnswer {
  // The media type without its parameters ("text/html"); empty when none
  // was sent. Server text: shown with its control characters removed and its
  // length bounded.
  String ContentType;
  // The length the answer announced, -1 when none.
  int64_t Length = -1;
  // The body ended before its announced end (the length, or the last
  // chunk), or its connection broke: Body holds only what arrived.
  bool CutShort = false;
};

// Progress receives Trunc(size × 100 / L) clamped to 0..100, L the content
// length, and is called only when L is known. Reason (when given) receives
// why a load other than Done ended, in words for the user
// ("HTTP 404 Not Found", "cannot connect to example.org:80: Connection
// refused"; a status's reason phrase shown as ContentType is); it is emptied
// otherwise. Answer (when given) is filled when the load is Done.
TIEHttpOutcome IEHttpGet(const String& URL, const TIEHttpSettings& Settings, TMemoryStream& Body,
                         std::atomic<bool>& AbortFlag, const std::function<void(int32_t Percent)>& Progress,
                         String* Reason = nullptr, TIEHttpAnswer* Answer = nullptr);
