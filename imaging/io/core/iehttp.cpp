#include "imaging/io/core/iehttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace {

constexpr int64_t kMaxBody = 2147483647;
constexpr size_t kKnownPiece = 65536;
constexpr size_t kUnknownPiece = 1024;

// curl's global state is set up once for the process and torn down at exit.
struct TCurlGlobal {
  TCurlGlobal() { Ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }
  ~TCurlGlobal() {
    if (Ok) curl_global_cleanup();
  }
  bool Ok = false;
};

bool CurlReady() {
  static TCurlGlobal global;
  return global.Ok;
}

using TClock = std::chrono::steady_clock;

struct TTransfer {
  CURL* Curl = nullptr;
  TMemoryStream* Body = nullptr;
  std::atomic<bool>* AbortFlag = nullptr;
  const std::function<void(int32_t)>* Progress = nullptr;
  int64_t Length = -2;  // -2: not asked yet; -1: unknown
  bool Aborted = false;
  bool TooLarge = false;
  bool Received = false;
  bool Stalled = false;
  bool ErrorStatus = false;  // the answer's status brings no resource
  // The status line of the answer read last ("HTTP/1.1 404 Not Found"), and
  // whether that answer named a Location.
  String StatusLine;
  bool HadLocation = false;
  // Since the connection was made or bytes last came; unset before.
  std::optional<TClock::time_point> LastBytes;
  TClock::duration Stall{};
};

// The connection is made, the request about to go: the answer is awaited
// from now on.
int Connected(void* User, char*, char*, int, int) {
  static_cast<TTransfer*>(User)->LastBytes = TClock::now();
  return CURL_PREREQFUNC_OK;
}

size_t Header(char* Data, size_t Size, size_t Count, void* User) {
  auto* t = static_cast<TTransfer*>(User);
  t->LastBytes = TClock::now();
  const size_t total = Size * Count;
  try {
    std::string_view line(Data, total);
    if (line.substr(0, 5) == "HTTP/") {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      t->StatusLine = String(line);
      t->HadLocation = false;
    } else if (LowerCase(line.substr(0, 9)) == "location:") {
      // An empty or blank Location names nowhere: the client follows none.
      t->HadLocation = !Trim(String(line.substr(9))).empty();
    }
  } catch (...) {
    return 0;
  }
  return total;
}

long ResponseStatus(CURL* Curl) {
  long status = 0;
  if (curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  return status;
}

bool IsRedirect(long Status) {
  return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// The answer, final or not, is not the resource: only 2xx with content is.
// A redirect with a Location is followed (or fails as such); 0 is no answer.
bool BringsNoResource(long Status, bool HadLocation) {
  if (Status == 0 || (IsRedirect(Status) && HadLocation)) return false;
  return Status < 200 || Status > 299 || Status == 204 || Status == 205;
}

// Called while the transfer runs, also about once a second while no bytes
// come: a raised abort flag or an answer stalled too long ends it.
int Waiting(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(User);
  if (t->AbortFlag->load()) {
    t->Aborted = true;
    return 1;
  }
  t->Stalled = t->LastBytes && TClock::now() - *t->LastBytes >= t->Stall;
  return t->Stalled ? 1 : 0;
}

// Hands the body on in the pieces the download rule sets. Never throws:
// answering less than the size given ends the transfer.
size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto* t = static_cast<TTransfer*>(User);
  const size_t total = Size * Count;
  try {
    // An error page, or a redirect that leads nowhere, is not the
    // resource: nothing of it is kept.
    if (BringsNoResource(ResponseStatus(t->Curl), t->HadLocation)) {
      t->ErrorStatus = true;
      return 0;
    }
    if (t->Length == -2) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
      t->Length = length > 0 ? int64_t(length) : -1;
      if (t->Length > kMaxBody) {
        t->TooLarge = true;
        return 0;
      }
    }
    const size_t piece = t->Length > 0 ? kKnownPiece : kUnknownPiece;
    for (size_t at = 0; at < total; at += piece) {
      if (t->AbortFlag->load()) {
        t->Aborted = true;
        return 0;
      }
      const size_t n = std::min(piece, total - at);
      if (t->Body->Size() + int64_t(n) > kMaxBody) {
        t->TooLarge = true;
        return 0;
      }
      t->Body->WriteBuffer(Data + at, int64_t(n));
      t->Received = true;
      t->LastBytes = TClock::now();
      if (t->Length > 0 && *t->Progress) {
        const int64_t percent = t->Body->Size() * 100 / t->Length;
        (*t->Progress)(int32_t(std::clamp<int64_t>(percent, 0, 100)));
      }
    }
    if (t->AbortFlag->load()) {
      t->Aborted = true;
      return 0;
    }
    return total;
  } catch (...) {
    t->Aborted = true;
    return 0;
  }
}

}  // namespace

TIEHttpTimeouts& IEHttpTimeouts() {
  static TIEHttpTimeouts timeouts;
  return timeouts;
}

TIEHttpOutcome IEParseHttpURL(const String& URL, TIEHttpTarget& Target) {
  if (URL.size() < 7 || LowerCase(std::string_view(URL).substr(0, 7)) != "http://") return TIEHttpOutcome::NotHttp;
  // The fragment is the client's own and never sent; the host ends where
  // the path or the query begins, and a request without a path asks for "/".
  const size_t fragment = URL.find('#', 7);
  const String rest = URL.substr(7, fragment == String::npos ? String::npos : fragment - 7);
  const size_t end = rest.find_first_of("/?");
  Target.Host = rest.substr(0, end);
  Target.Path = end == String::npos ? String("/") : rest.substr(end);
  if (Target.Path[0] == '?') Target.Path.insert(0, "/");
  Target.Port = 80;
  const size_t colon = Target.Host.find(':');
  if (colon != String::npos) {
    Target.Port = StrToIntDef(std::string_view(Target.Host).substr(colon + 1), 80);
    Target.Host = Target.Host.substr(0, colon);
  }
  return TIEHttpOutcome::Done;
}

namespace {

void SetOptions(CURL* Curl, const String& Url, const TIEHttpSettings& Settings, curl_slist* Headers, TTransfer& T,
                char* ErrorText) {
  curl_easy_setopt(Curl, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(Curl, CURLOPT_USERAGENT, "Mozilla/4.*");
  curl_easy_setopt(Curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, Headers);
  curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, ErrorText);
  curl_easy_setopt(Curl, CURLOPT_BUFFERSIZE, long(kKnownPiece));
  curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &T);
  curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(Curl, CURLOPT_HEADERDATA, &T);
  curl_easy_setopt(Curl, CURLOPT_PREREQFUNCTION, Connected);
  curl_easy_setopt(Curl, CURLOPT_PREREQDATA, &T);
  curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, Waiting);
  curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &T);
  curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(IEHttpTimeouts().ConnectMs.load(), 1)));
  curl_easy_setopt(Curl, CURLOPT_PROXY, Settings.ProxyAddress.c_str());  // "" means no proxy
  if (!Settings.ProxyAddress.empty() && (!Settings.ProxyUser.empty() || !Settings.ProxyPassword.empty())) {
    curl_easy_setopt(Curl, CURLOPT_PROXYUSERNAME, Settings.ProxyUser.c_str());
    curl_easy_setopt(Curl, CURLOPT_PROXYPASSWORD, Settings.ProxyPassword.c_str());
    curl_easy_setopt(Curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
  }
}

String Duration(int32_t Ms) { return Ms % 1000 == 0 ? IntToStr(Ms / 1000) + " s" : IntToStr(Ms) + " ms"; }

// Server text to show a user: read as UTF-8 (else Windows-1252), a tab made
// a blank, every other control character (C0, DEL, C1) removed, blanks
// trimmed, and at most MaxChars characters, "..." after a cut.
String ShownText(std::string_view Raw, size_t MaxChars) {
  const String text = DisplayText(String(Raw));
  String clean;
  for (size_t i = 0; i < text.size();) {
    const auto b = uint8_t(text[i]);
    const size_t len = std::min<size_t>(b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2, text.size() - i);
    const bool c1 = b == 0xC2 && len == 2 && uint8_t(text[i + 1]) < 0xA0;
    if (b == '\t')
      clean += ' ';
    else if (b >= 0x20 && b != 0x7F && !c1)
      clean.append(text, i, len);
    i += len;
  }
  clean = Trim(clean);
  size_t chars = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    if ((uint8_t(clean[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (chars++ == MaxChars) return clean.substr(0, i) + "...";
  }
  return clean;
}

// Characters of a reason phrase or media type shown at most.
constexpr size_t kMaxShown = 100;

// "HTTP 404 Not Found" of "HTTP/1.1 404 Not Found"; a redirect that names
// no Location says so.
String StatusReason(const String& StatusLine, long Status, bool HadLocation) {
  if (IsRedirect(Status) && !HadLocation) return "a redirect without a Location";
  const String code = IntToStr(int64_t(Status));
  const size_t space = StatusLine.find(' ');
  const size_t phrase = space == String::npos ? String::npos : StatusLine.find(' ', space + 1);
  if (phrase == String::npos) return "HTTP " + code;
  const String shown = ShownText(std::string_view(StatusLine).substr(phrase + 1), kMaxShown);
  return shown.empty() ? "HTTP " + code : "HTTP " + code + " " + shown;
}

// The media type of a Content-Type value, without its parameters.
String MediaType(const char* ContentType) {
  if (ContentType == nullptr) return String();
  const std::string_view value(ContentType);
  return ShownText(value.substr(0, value.find(';')), kMaxShown);
}

// What a transfer that ended ends as, and why.
struct TEnd {
  TIEHttpOutcome Outcome;
  String Reason;
};

TEnd Conclude(CURL* Curl, const TTransfer& T, CURLcode Result, const String& Where, const char* ErrorText,
              bool Aborted) {
  if (T.TooLarge) return {TIEHttpOutcome::TooLarge, "the answer is larger than 2,147,483,647 bytes"};
  if (Aborted) return {TIEHttpOutcome::Aborted, "the download was stopped"};
  const long status = ResponseStatus(Curl);
  if (T.ErrorStatus || BringsNoResource(status, T.HadLocation))
    return {TIEHttpOutcome::Status, StatusReason(T.StatusLine, status, T.HadLocation)};
  // A stalled answer is no end the server chose: what came of it is not
  // the resource.
  if (T.Stalled || Result == CURLE_OPERATION_TIMEDOUT) {
    if (!T.LastBytes)
      return {TIEHttpOutcome::TimedOut,
              "no connection to " + Where + " within " + Duration(IEHttpTimeouts().ConnectMs.load())};
    const auto stall = std::chrono::duration_cast<std::chrono::milliseconds>(T.Stall).count();
    return {TIEHttpOutcome::TimedOut, "the server sent nothing for " + Duration(int32_t(stall))};
  }
  if (Result == CURLE_OK || T.Received) return {TIEHttpOutcome::Done, String()};
  long error = 0;
  if (curl_easy_getinfo(Curl, CURLINFO_OS_ERRNO, &error) != CURLE_OK) error = 0;
  char text[256] = {};
  const String system = error != 0 ? String(": ") + strerror_r(int(error), text, sizeof text) : String();
  switch (Result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return {TIEHttpOutcome::Failed, "cannot find the server " + Where};
    case CURLE_COULDNT_CONNECT: return {TIEHttpOutcome::Failed, "cannot connect to " + Where + system};
    default:
      return {TIEHttpOutcome::Failed,
              "the download failed: " + String(ErrorText[0] != '\0' ? ErrorText : curl_easy_strerror(Result))};
  }
}

}  // namespace

TIEHttpOutcome IEHttpGet(const String& URL, const TIEHttpSettings& Settings, TMemoryStream& Body,
                         std::atomic<bool>& AbortFlag, const std::function<void(int32_t)>& Progress, String* Reason,
                         TIEHttpAnswer* Answer) {
  String ignored;
  String& reason = Reason != nullptr ? *Reason : ignored;
  reason.clear();
  TIEHttpTarget target;
  const TIEHttpOutcome parsed = IEParseHttpURL(URL, target);
  if (parsed == TIEHttpOutcome::NotHttp) reason = "the address does not begin with http://";
  if (parsed != TIEHttpOutcome::Done) return parsed;
  const String where =
      Settings.ProxyAddress.empty() ? target.Host + ":" + IntToStr(target.Port) : "the proxy " + Settings.ProxyAddress;
  if (target.Host.empty()) {
    reason = "the address names no server";
    return TIEHttpOutcome::Failed;
  }
  if (target.Port <= 0 || target.Port > 65535) {
    reason = "the port of " + target.Host + " is out of range";
    return TIEHttpOutcome::Failed;
  }
  CURL* curl = CurlReady() ? curl_easy_init() : nullptr;
  if (curl == nullptr) {
    reason = "the HTTP client cannot be started";
    return TIEHttpOutcome::Failed;
  }
  TTransfer t;
  t.Curl = curl;
  t.Body = &Body;
  t.AbortFlag = &AbortFlag;
  t.Progress = &Progress;
  t.Stall = std::chrono::milliseconds(std::max(IEHttpTimeouts().StallMs.load(), 1));
  const String url = "http://" + target.Host + ":" + IntToStr(target.Port) + target.Path;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  headers = curl_slist_append(headers, "Connection: Keep-Alive");
  char errorText[CURL_ERROR_SIZE] = {};
  SetOptions(curl, url, Settings, headers, t, errorText);
  const CURLcode result = curl_easy_perform(curl);
  const TEnd end = Conclude(curl, t, result, where, errorText, t.Aborted || AbortFlag.load());
  if (Answer != nullptr && end.Outcome == TIEHttpOutcome::Done) {
    const char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK) type = nullptr;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    Answer->ContentType = MediaType(type);
    Answer->Length = length >= 0 ? int64_t(length) : -1;
    // Done with an error: bytes came, then the connection closed before the
    // announced length or the last chunk, or broke.
    Answer->CutShort = result != CURLE_OK;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Body.SetPosition(0);
  reason = end.Reason;
  return end.Outcome;
}
