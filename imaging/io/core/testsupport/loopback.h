// A loopback HTTP server for tests of downloads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/io/core/iehttp.h"
#include "platform/rtl/patience_testing.h"

// A one-thread HTTP server on 127.0.0.1 for a bounded number of requests:
// each request is recorded and answered by Respond (the raw response bytes);
// the connection is closed after it, or, with Hold, kept open without a
// further byte until the client closes it (a server that stalls), or with a
// Trickle of bytes too, sending that many more bytes every 10 ms (a slow
// server). Ends with the object, or when a test that hangs leaves it idle
// (or trickling) past the ceiling of a wait.
class TLoopbackServer {
 public:
  explicit TLoopbackServer(std::function<std::string(const std::string& Request, int Index)> Respond, int Requests = 1,
                           bool Hold = false, size_t Trickle = 0)
      : FRespond(std::move(Respond)), FHold(Hold), FTrickle(Trickle) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    listen(FSocket, 4);
    if (pipe(FStop) != 0) FStop[0] = FStop[1] = -1;
    FThread = std::thread([this, Requests] { Serve(Requests); });
  }
  ~TLoopbackServer() {
    Finish();
    if (FStop[0] >= 0) close(FStop[0]);
    close(FSocket);
  }
  // Ends the server and waits for it.
  void Finish() {
    if (FStop[1] >= 0) close(FStop[1]);  // wakes the wait for a connection
    FStop[1] = -1;
    if (FThread.joinable()) FThread.join();
  }
  // Held connections the client closed (the others the server ended).
  int ClosedByClient() const { return FClosedByClient; }
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(FPort) + Path; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
  }

 private:
  void Serve(int Count) {
    const int ceiling = int(HangCeilingMs());
    for (int i = 0; i < Count; ++i) {
      pollfd p[2] = {{FSocket, POLLIN, 0}, {FStop[0], POLLIN, 0}};
      if (poll(p, 2, ceiling) <= 0 || p[1].revents != 0) return;
      const int c = accept(FSocket, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, ceiling) <= 0) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      {
        std::lock_guard<std::mutex> lock(FLock);
        FRequests.push_back(request);
      }
      const std::string response = FRespond(request, i);
      for (size_t at = 0; at < response.size();) {
        const ssize_t n = send(c, response.data() + at, response.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += size_t(n);
      }
      if (FHold) Stall(c, ceiling);
      shutdown(c, SHUT_WR);
      close(c);
    }
  }

  // Sends nothing more (or only the trickle) until the client closes the
  // connection or the server ends.
  void Stall(int Connection, int Ceiling) {
    char buf[4096];
    const std::string piece(FTrickle, 't');
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      pollfd p[2] = {{Connection, POLLIN, 0}, {FStop[0], POLLIN, 0}};
      const int ready = poll(p, 2, FTrickle > 0 ? 10 : Ceiling);
      if (ready < 0) return;
      if (ready == 0) {
        if (FTrickle == 0 || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(Ceiling)) return;
        if (send(Connection, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0) {
          ++FClosedByClient;
          return;
        }
        continue;
      }
      if (p[0].revents != 0 && recv(Connection, buf, sizeof buf, 0) <= 0) {
        ++FClosedByClient;
        return;
      }
      if (p[1].revents != 0) return;
    }
  }

  std::function<std::string(const std::string&, int)> FRespond;
  bool FHold = false;
  size_t FTrickle = 0;
  std::atomic<int> FClosedByClient{0};
  int FSocket = -1;
  int FStop[2] = {-1, -1};  // closed to end the server
  int FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  std::vector<std::string> FRequests;
};

// A 200 response that closes the connection, with or without a length.
inline std::string HttpOkResponse(const std::string& Body, bool WithLength = true) {
  return "HTTP/1.1 200 OK\r\n" + (WithLength ? "Content-Length: " + std::to_string(Body.size()) + "\r\n" : "") +
         "Connection: close\r\n\r\n" + Body;
}

// A response that announces Body whole and sends its first Sent bytes.
inline std::string HttpPartResponse(const std::string& Body, size_t Sent) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body.substr(0, Sent);
}

// An answer that brings no picture, what the transport ends it as, and the
// reason its load fails with.
struct THttpNoPicture {
  const char* Name;
  std::string Response;
  TIEHttpOutcome Outcome;
  size_t Received;  // bytes the transport hands on
  std::string Failure;
};

// A 4,000-byte reason phrase of escape sequences, bells, DELs and tabs, and
// what a user is shown of it.
inline std::string HostileReasonPhrase() {
  std::string phrase;
  while (phrase.size() < 4000) phrase += "\x1b[1mBusy\x1b[0m, try\x07 later\x7f;\t";
  return phrase.substr(0, 4000);
}
inline std::string ShownHostileReasonPhrase() {
  std::string shown;
  while (shown.size() < 100) shown += "[1mBusy[0m, try later; ";
  return shown.substr(0, 100) + "...";
}

// Every kind of answer without a (whole) picture; Picture (at least 40
// bytes, of a format whose reader names no reason of its own) is the body of
// those whose status keeps it from being the resource, and cut or damaged
// the body of whole answers; Jpeg is a JPEG sent cut inside its scan.
inline std::vector<THttpNoPicture> HttpAnswersWithoutAPicture(const std::string& Picture, const std::string& Jpeg) {
  const std::string page = "<html><body><form>Sign in to the network</form></body></html>";
  // A placeable metafile's head: its key, then a header of type 1 and size 9.
  std::string metafile("\xD7\xCD\xC6\x9A", 4);
  metafile += std::string(18, '\0') + std::string("\x01\0\x09\0\0\x03", 6) + std::string(12, '\0');
  const std::string length = "Content-Length: " + std::to_string(Picture.size()) + "\r\n";
  return {
      {"200 with a sign-in page",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nConnection: close\r\n\r\n" + page,
       TIEHttpOutcome::Done, page.size(), "the answer is not a picture (text/html)"},
      {"200 empty", HttpOkResponse(""), TIEHttpOutcome::Done, 0, "the answer is empty"},
      {"200 with a metafile", HttpOkResponse(metafile), TIEHttpOutcome::Done, metafile.size(),
       "the answer (Windows Metafile) loads only from a file"},
      {"204", "HTTP/1.1 204 No Content\r\n\r\n", TIEHttpOutcome::Status, 0, "HTTP 204 No Content"},
      {"304", "HTTP/1.1 304 Not Modified\r\n\r\n", TIEHttpOutcome::Status, 0, "HTTP 304 Not Modified"},
      {"301 without a Location", "HTTP/1.1 301 Moved Permanently\r\n" + length + "Connection: close\r\n\r\n" + Picture,
       TIEHttpOutcome::Status, 0, "a redirect without a Location"},
      {"302 without a Location, HTTP/1.0", "HTTP/1.0 302 Found\r\n\r\n" + Picture, TIEHttpOutcome::Status, 0,
       "a redirect without a Location"},
      {"301 with an empty Location",
       "HTTP/1.1 301 Moved Permanently\r\nLocation:\r\n" + length + "Connection: close\r\n\r\n" + Picture,
       TIEHttpOutcome::Status, 0, "a redirect without a Location"},
      {"302 with a blank Location",
       "HTTP/1.1 302 Found\r\nLocation: \t  \r\n" + length + "Connection: close\r\n\r\n" + Picture,
       TIEHttpOutcome::Status, 0, "a redirect without a Location"},
      {"200 with a JPEG cut inside its scan", HttpOkResponse(Jpeg.substr(0, Jpeg.size() * 2 / 3)), TIEHttpOutcome::Done,
       Jpeg.size() * 2 / 3, "the picture was cut short"},
      {"200 with a picture cut short", HttpOkResponse(Picture.substr(0, 30)), TIEHttpOutcome::Done, 30,
       "the picture is damaged or cut short"},
      {"200 with a damaged picture", HttpOkResponse(Picture.substr(0, 4) + std::string(2, '\0') + Picture.substr(6)),
       TIEHttpOutcome::Done, Picture.size(), "the picture is damaged or cut short"},
      {"399", "HTTP/1.1 399 Unheard Of\r\n" + length + "Connection: close\r\n\r\n" + Picture, TIEHttpOutcome::Status, 0,
       "HTTP 399 Unheard Of"},
      {"200 cut after 40 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 61254\r\n\r\n" + Picture.substr(0, 40),
       TIEHttpOutcome::Done, 40, "the answer was cut short after 40 of 61,254 bytes"},
      {"200 chunked, cut after a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + Picture.substr(0, 40) + "\r\n",
       TIEHttpOutcome::Done, 40, "the answer was cut short after 40 bytes"},
      {"a 4,000-byte reason with escape characters",
       "HTTP/1.1 503 " + HostileReasonPhrase() + "\r\nContent-Length: 0\r\n\r\n", TIEHttpOutcome::Status, 0,
       "HTTP 503 " + ShownHostileReasonPhrase()},
  };
}

// The loads of a scope give up on an answer after Ms without a byte.
class THttpStallScope {
 public:
  explicit THttpStallScope(int32_t Ms) : FWas(IEHttpTimeouts().StallMs.exchange(Ms)) {}
  ~THttpStallScope() { IEHttpTimeouts().StallMs = FWas; }

 private:
  int32_t FWas;
};
