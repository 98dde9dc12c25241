/*
 * Tests IEParseHttpURL and IEHttpGet against loopback servers that answer with scripted raw HTTP
 * and keep each request they receive. Each test checks the outcome, the bytes left in the memory
 * stream, and, where it matters, the progress calls or the request lines the server saw.
 */
#include "imaging/io/core/iehttp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/core/testsupport/loopback.h"
#include "platform/rtl/streams.h"

namespace {

// Copies exactly Size() bytes from the start of the stream's memory, whatever its position, so a
// Done load's body can be compared as a string.
std::string BodyOf(TMemoryStream& S) { return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// Case by case: the scheme matches in any letter case while the host keeps its own; ":abc" falls
// back to port 80; a query with no path gets "/" in front; the fragment is dropped; an empty host
// still parses.
TEST(HttpGet, UrlParts) {
  const struct {
    const char* Url;
    TIEHttpOutcome Outcome;
    const char* Host;
    int32_t Port;
    const char* Path;
  } cases[] = {
      {"HTTP://Example.org/a/b.jpg", TIEHttpOutcome::Done, "Example.org", 80, "/a/b.jpg"},
      {"http://h:8080/x?y=1", TIEHttpOutcome::Done, "h", 8080, "/x?y=1"},
      {"http://h:abc/", TIEHttpOutcome::Done, "h", 80, "/"},
      {"http://h", TIEHttpOutcome::Done, "h", 80, "/"},
      {"http://h?x=/a", TIEHttpOutcome::Done, "h", 80, "/?x=/a"},
      {"http://h:81#f/g", TIEHttpOutcome::Done, "h", 81, "/"},
      {"http://h/p.jpg?q#f", TIEHttpOutcome::Done, "h", 80, "/p.jpg?q"},
      {"http://#f", TIEHttpOutcome::Done, "", 80, "/"},
      {"https://h/", TIEHttpOutcome::NotHttp, "", 0, ""},
      {"http:/", TIEHttpOutcome::NotHttp, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    TIEHttpTarget t;
    ASSERT_EQ(IEParseHttpURL(c.Url, t), c.Outcome);
    // The Host, Port and Path columns of the NotHttp rows are never read.
    if (c.Outcome != TIEHttpOutcome::Done) continue;
    EXPECT_EQ(t.Host, c.Host);
    EXPECT_EQ(t.Port, c.Port);
    EXPECT_EQ(t.Path, c.Path);
  }
}

TEST(HttpGet, KnownLengthArrivesInPiecesWithRisingProgress) {
  // 150000 bytes is more than two 65536-byte pieces (131072), so at least three progress calls
  // must come. The i*7 pattern makes a misplaced or repeated piece show in the comparison.
  std::string body(150000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
  TLoopbackServer server([&](const std::string&, int) { return HttpOkResponse(body); });
  TMemoryStream s;
  std::atomic<bool> abort{false};
  std::vector<int32_t> percents;
  std::vector<int64_t> sizes;
  // The callback records the stream size at each call, so the size difference between calls bounds
  // each piece.
  const auto outcome = IEHttpGet(server.Url("/big.png"), TIEHttpSettings(), s, abort, [&](int32_t P) {
    percents.push_back(P);
    sizes.push_back(s.Size());
  });
  ASSERT_EQ(outcome, TIEHttpOutcome::Done);
  EXPECT_EQ(BodyOf(s), body);
  // A Done load leaves the body stream rewound to its start.
  EXPECT_EQ(s.Position(), 0);
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.back(), 100);
  for (size_t i = 1; i < percents.size(); ++i) {
    EXPECT_GE(percents[i], percents[i - 1]);
    EXPECT_LE(sizes[i] - sizes[i - 1], 65536);
  }
  EXPECT_LE(sizes[0], 65536);
  const std::string request = server.Requests().at(0);
  for (const char* line : {"GET /big.png HTTP/1.1\r\n", "User-Agent: Mozilla/4.*\r\n", "Cache-Control: no-cache\r\n",
                           "Pragma: no-cache\r\n", "Connection: Keep-Alive\r\n"})
    EXPECT_NE(request.find(line), std::string::npos) << line << " in\n" << request;
}

// The test expects no progress call at all, which the header allows only for an answer that gives
// no content length.
TEST(HttpGet, UnknownLengthHasNoProgress) {
  const std::string body(5000, 'x');
  TLoopbackServer server([&](const std::string&, int) { return HttpOkResponse(body, false); });
  TMemoryStream s;
  std::atomic<bool> abort{false};
  int calls = 0;
  ASSERT_EQ(IEHttpGet(server.Url("/"), TIEHttpSettings(), s, abort, [&](int32_t) { ++calls; }), TIEHttpOutcome::Done);
  EXPECT_EQ(BodyOf(s), body);
  EXPECT_EQ(calls, 0);
}

// The flag is raised at the first progress call, which comes after the first piece of at most
// 65536 bytes; the 200000-byte body would need more pieces.
TEST(HttpGet, AbortFromProgressStopsTheDownload) {
  const std::string body(200000, 'y');
  TLoopbackServer server([&](const std::string&, int) { return HttpOkResponse(body); });
  TMemoryStream s;
  std::atomic<bool> abort{false};
  EXPECT_EQ(IEHttpGet(server.Url("/"), TIEHttpSettings(), s, abort, [&](int32_t) { abort = true; }),
            TIEHttpOutcome::Aborted);
  EXPECT_LE(s.Size(), 65536);
  EXPECT_TRUE(abort.load());
}

TEST(HttpGet, HostileAndFailingServers) {
  // A refused port: nothing listens on a port just closed.
  int port = 0;
  {
    // A server is started and destroyed only to learn a port number. The load made against it is
    // not checked.
    TLoopbackServer probe([](const std::string&, int) { return HttpOkResponse("x"); });
    port = probe.Port();
    TMemoryStream s;
    std::atomic<bool> abort{false};
    IEHttpGet(probe.Url("/"), TIEHttpSettings(), s, abort, nullptr);
  }
  {
    TMemoryStream s;
    std::atomic<bool> abort{false};
    // With nothing listening any more, the connection is refused at once, which gives Failed
    // rather than TimedOut.
    EXPECT_EQ(IEHttpGet("http://127.0.0.1:" + std::to_string(port) + "/", TIEHttpSettings(), s, abort, nullptr),
              TIEHttpOutcome::Failed);
  }
  {
    // A length no memory body may hold.
    TLoopbackServer server([](const std::string&, int) {
      // 3000000000 is above 2^31 - 1, so the announced length alone gives TooLarge, even though
      // only 100 bytes follow.
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n") + std::string(100, 'z');
    });
    TMemoryStream s;
    std::atomic<bool> abort{false};
    EXPECT_EQ(IEHttpGet(server.Url("/"), TIEHttpSettings(), s, abort, nullptr), TIEHttpOutcome::TooLarge);
  }
  {
    // Closed early: what arrived is kept.
    TLoopbackServer server([](const std::string&, int) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") + std::string(500, 'q');
    });
    TMemoryStream s;
    std::atomic<bool> abort{false};
    // The header announces 1000 bytes, but only 500 come before the server closes. The load still
    // ends Done, with the 500 bytes.
    EXPECT_EQ(IEHttpGet(server.Url("/"), TIEHttpSettings(), s, abort, nullptr), TIEHttpOutcome::Done);
    EXPECT_EQ(s.Size(), 500);
  }
  {
    // An error page is no resource: none of it is kept, whatever its size.
    TLoopbackServer server([](const std::string&, int) {
      // The announced length would be TooLarge for a 2xx answer; for a 404 the status decides
      // first and no body is kept.
      return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\nnope");
    });
    TMemoryStream s;
    std::atomic<bool> abort{false};
    String reason;
    EXPECT_EQ(IEHttpGet(server.Url("/"), TIEHttpSettings(), s, abort, nullptr, &reason), TIEHttpOutcome::Status);
    EXPECT_EQ(BodyOf(s), "");
    EXPECT_EQ(reason, "HTTP 404 Not Found");
  }
}

TEST(HttpGet, FollowsRedirectsToHttp) {
  int port = 0;
  TLoopbackServer server(
      [&](const std::string&, int Index) {
        // Index 0 is the first request. The Location is built from port, which is captured by
        // reference and set below once the server has one.
        if (Index == 0)
          return "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port) +
                 "/final\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return HttpOkResponse("final body");
      },
      2);
  port = server.Port();
  TMemoryStream s;
  std::atomic<bool> abort{false};
  ASSERT_EQ(IEHttpGet(server.Url("/start"), TIEHttpSettings(), s, abort, nullptr), TIEHttpOutcome::Done);
  EXPECT_EQ(BodyOf(s), "final body");
  ASSERT_EQ(server.Requests().size(), 2u);
  // The second request must go to the path named by the redirect.
  EXPECT_EQ(server.Requests()[1].rfind("GET /final HTTP/1.1", 0), 0u);
}

TEST(HttpGet, ProxyGetsTheAbsoluteUriAndCredentials) {
  TLoopbackServer proxy([](const std::string&, int) { return HttpOkResponse("via proxy"); });
  TIEHttpSettings settings;
  settings.ProxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
  settings.ProxyUser = "user";
  settings.ProxyPassword = "secret";
  TMemoryStream s;
  std::atomic<bool> abort{false};
  // The ".invalid" host is only named in the request line; the connection goes to the proxy.
  ASSERT_EQ(IEHttpGet("http://images.invalid/p.png", settings, s, abort, nullptr), TIEHttpOutcome::Done);
  EXPECT_EQ(BodyOf(s), "via proxy");
  const std::string request = proxy.Requests().at(0);
  EXPECT_EQ(request.rfind("GET http://images.invalid/p.png HTTP/1.1\r\n", 0), 0u) << request;
  // The proxy must receive the Basic credentials built from ProxyUser and ProxyPassword.
  EXPECT_NE(request.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << request;
}

}  // namespace
